#include "UdpEndpoints.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>

namespace orvik {

namespace {

constexpr int routerHops = 24;

// Router hops: the TTL of what the socket sends; nothing it sends comes back to it.
void setRouterHops(QUdpSocket& socket) {
    socket.setSocketOption(QAbstractSocket::MulticastTtlOption, routerHops);
    socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    const int hops = routerHops;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &hops,
                 sizeof hops);
}

}  // namespace

UdpEndpoints::UdpEndpoints(QObject* parent) : QObject(parent) {
    connect(&discovery_, &QUdpSocket::readyRead, this, [this] { receive(discovery_, true); });
    connect(&meters_, &QUdpSocket::readyRead, this, [this] { receive(meters_, false); });
    // Queued, so that a failed bind is reported after its log row, as an event.
    connect(
        &discovery_, &QUdpSocket::errorOccurred, this, [this] { emit failed(true); },
        Qt::QueuedConnection);
    connect(
        &meters_, &QUdpSocket::errorOccurred, this, [this] { emit failed(false); },
        Qt::QueuedConnection);
}

bool UdpEndpoints::bind(QUdpSocket& socket, const QHostAddress& address, quint16 port) {
    address_ = address;
    if (!socket.bind(address, port)) return false;
    setRouterHops(socket);
    return true;
}

bool UdpEndpoints::isBound(const QUdpSocket& socket) {
    return socket.state() == QAbstractSocket::BoundState;
}

void UdpEndpoints::close() {
    discovery_.close();
    meters_.close();
}

void UdpEndpoints::write(QUdpSocket& socket, const QHostAddress& address, quint16 port,
                         const QByteArray& payload) {
    socket.writeDatagram(payload, address, port);
}

void UdpEndpoints::receive(QUdpSocket& socket, bool onDiscovery) {
    while (socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        const QHostAddress sender = datagram.senderAddress();
        const auto senderPort = static_cast<quint16>(datagram.senderPort());
        if (isOwnDatagram(sender, senderPort)) continue;
        emit received(onDiscovery, sender, senderPort, datagram.data());
    }
}

// Only what one of our own two sockets sent is ours: with a bound address, that
// address and the socket's port; on the any-address, a local address on our
// port, which no other program can hold.
bool UdpEndpoints::isOwnDatagram(const QHostAddress& sender, quint16 senderPort) const {
    for (const QUdpSocket* socket : {&discovery_, &meters_}) {
        if (senderPort != socket->localPort()) continue;
        if (!address_.isEqual(QHostAddress::AnyIPv4) && !address_.isEqual(QHostAddress::Any)) {
            if (sender.isEqual(socket->localAddress(), QHostAddress::TolerantConversion))
                return true;
            continue;
        }
        for (const QHostAddress& local : QNetworkInterface::allAddresses()) {
            if (sender.isEqual(local, QHostAddress::TolerantConversion)) return true;
        }
    }
    return false;
}

}  // namespace orvik
