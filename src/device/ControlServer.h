#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

namespace orvik {

class ClientSocket;

// The listening control server: keeps a pool of numbered sockets waiting for
// connections, asks for a new one whenever the pool runs short, and serves at
// most maxConnections connections at a time; further peers wait in the
// system's backlog until one ends.
class ControlServer : public QObject {
    Q_OBJECT

public:
    static constexpr int port = 10003;
    static constexpr int minimumWaiting = 2;
    static constexpr int maxConnections = 10;
    static constexpr int backlogCheckMs = 500;

    // addSocket makes the next waiting socket (the AddSocket event).
    ControlServer(std::function<ClientSocket*()> addSocket, QObject* parent = nullptr);
    ~ControlServer() override;

    bool listen(const QHostAddress& address);
    // Listens on address instead; on failure the old listener stays.
    bool moveTo(const QHostAddress& address);
    void stopListening();
    bool isListening() const;
    QHostAddress address() const;
    QAbstractSocket::SocketError serverError() const { return lastError_; }

    // Active connections, oldest first.
    const QList<ClientSocket*>& active() const { return active_; }
    void closeAll();
    void resetAll();

signals:
    void connectionsChanged();
    // A peer waits because all connections are taken; told once until one ends.
    void peerWaiting();

private:
    class Listener;

    std::unique_ptr<Listener> makeListener(const QHostAddress& address);
    void fillPool();
    void accept(qintptr descriptor);
    void acceptWaiting();
    void connectionFinished(ClientSocket* socket);
    void pause();
    void checkBacklog();

    std::function<ClientSocket*()> addSocket_;
    std::unique_ptr<Listener> listener_;
    QAbstractSocket::SocketError lastError_ = QAbstractSocket::UnknownSocketError;
    QList<ClientSocket*> waiting_;
    QList<ClientSocket*> active_;
    QList<qintptr> queued_;  // accepted while all connections were taken
    QTimer backlogTimer_;    // while paused: looks for a peer in the backlog
};

}  // namespace orvik
