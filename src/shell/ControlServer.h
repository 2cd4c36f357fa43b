#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <string>

namespace orvik {

class ClientSocket;

// The listening control server: keeps a pool of numbered sockets waiting for
// connections, asks for a new one whenever the pool runs short, and serves at
// most maxConnections connections at a time.
class ControlServer : public QObject {
    Q_OBJECT

public:
    static constexpr int port = 10003;
    static constexpr int minimumWaiting = 2;
    static constexpr int maxConnections = 10;

    // addSocket makes the next waiting socket (the AddSocket event).
    ControlServer(std::function<ClientSocket*()> addSocket, QObject* parent = nullptr);

    bool listen(const QHostAddress& address);
    bool isListening() const { return server_.isListening(); }
    QHostAddress address() const { return server_.serverAddress(); }
    QAbstractSocket::SocketError serverError() const { return server_.serverError(); }

    // Active connections, oldest first.
    const QList<ClientSocket*>& active() const { return active_; }
    void closeAll();

private:
    void fillPool();
    void acceptConnections();
    void connectionFinished(ClientSocket* socket);

    std::function<ClientSocket*()> addSocket_;
    QTcpServer server_;
    QList<ClientSocket*> waiting_;
    QList<ClientSocket*> active_;
};

}  // namespace orvik
