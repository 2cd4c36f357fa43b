/*
 * Accepts control connections on the fixed port and hands each one to a ClientSocket taken from a
 * pool. The pool is refilled through addSocket_ until it holds minimumWaiting sockets. Accepting
 * pauses while maxConnections are active and resumes when one of them finishes.
 */
#include "ControlServer.h"

#include <QTcpSocket>

#include "ClientSocket.h"

namespace orvik {

ControlServer::ControlServer(std::function<ClientSocket*()> addSocket, QObject* parent)
    : QObject(parent), addSocket_(std::move(addSocket)) {
    connect(&server_, &QTcpServer::newConnection, this, &ControlServer::acceptConnections);
}

bool ControlServer::listen(const QHostAddress& address) {
    // Closing first lets a second listen move the server to another address.
    server_.close();
    const bool listening = server_.listen(address, port);
    if (listening) fillPool();
    return listening;
}

void ControlServer::fillPool() {
    while (waiting_.size() < minimumWaiting) {
        ClientSocket* socket = addSocket_();
        socket->setParent(this);
        connect(socket, &ClientSocket::finished, this, &ControlServer::connectionFinished);
        waiting_.append(socket);
    }
}

void ControlServer::acceptConnections() {
    // Pending connections beyond the limit stay queued in QTcpServer until a slot frees.
    while (active_.size() < maxConnections && server_.hasPendingConnections()) {
        ClientSocket* socket = waiting_.takeFirst();
        active_.append(socket);
        socket->attach(server_.nextPendingConnection());
        // Refilling after each take keeps waiting_ non-empty for the next takeFirst.
        fillPool();
    }
    if (active_.size() >= maxConnections) server_.pauseAccepting();
}

void ControlServer::connectionFinished(ClientSocket* socket) {
    active_.removeOne(socket);
    // Deferred, because finished is emitted from inside the socket's own slot.
    socket->deleteLater();
    server_.resumeAccepting();
    acceptConnections();
}

void ControlServer::closeAll() {
    // Iterates a copy, so removals from active_ during close cannot disturb the loop.
    for (ClientSocket* socket : QList<ClientSocket*>(active_)) socket->close();
}

}  // namespace orvik
