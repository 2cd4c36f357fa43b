#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace orvik {

// A device's two UDP sockets, discovery and meters: binds them, reads every
// datagram that is not one of their own and writes datagrams. What the
// datagrams mean is the device's business.
class UdpEndpoints : public QObject {
    Q_OBJECT

public:
    explicit UdpEndpoints(QObject* parent = nullptr);

    QUdpSocket& discovery() { return discovery_; }
    QUdpSocket& meters() { return meters_; }
    const QUdpSocket& discovery() const { return discovery_; }
    const QUdpSocket& meters() const { return meters_; }

    // Binds socket (one of the two) with the device's router hops; a failure
    // is also signalled by failed(), after the caller's log row.
    bool bind(QUdpSocket& socket, const QHostAddress& address, quint16 port);
    static bool isBound(const QUdpSocket& socket);
    void close();
    void write(QUdpSocket& socket, const QHostAddress& address, quint16 port,
               const QByteArray& payload);

signals:
    void received(bool onDiscovery, const QHostAddress& sender, quint16 senderPort,
                  const QByteArray& payload);
    void failed(bool onDiscovery);

private:
    void receive(QUdpSocket& socket, bool onDiscovery);
    bool isOwnDatagram(const QHostAddress& sender, quint16 senderPort) const;

    QUdpSocket discovery_;
    QUdpSocket meters_;
    QHostAddress address_;  // as the sockets were bound
};

}  // namespace orvik
