/*
 * Serves one accepted TCP connection. Each received block goes through the LineFramer; each
 * completed line is dispatched through the ConnectionHost, and the acknowledgements for one block
 * are written back together. A tail without its carriage return waits tailWaitMs on a single-shot
 * timer. If no more bytes arrive in that time, or the peer disconnects, the tail is served as a
 * line of its own. attach must come before any reading, since every slot uses socket_.
 */
#include "ClientSocket.h"

#include <QTcpSocket>

#include "ConnectionHost.h"
#include "SocketErrorCode.h"
#include "protocol/Acknowledgement.h"

namespace orvik {

ClientSocket::ClientSocket(int number, ConnectionHost& host, QObject* parent)
    : QObject(parent), mNum_(number), host_(host) {
    // Single-shot, so an idle tail is flushed once and not on every interval.
    tailTimer_.setSingleShot(true);
    tailTimer_.setInterval(tailWaitMs);
    connect(&tailTimer_, &QTimer::timeout, this, &ClientSocket::endTail);
}

bool ClientSocket::isConnected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void ClientSocket::attach(QTcpSocket* socket) {
    socket_ = socket;
    // The socket becomes a child of this object and is deleted with it.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &ClientSocket::DataAvailable);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ClientSocket::Error);
    connect(socket_, &QTcpSocket::disconnected, this, &ClientSocket::disconnected);
    host_.addmessage("Socket " + std::to_string(mNum_) + " connected");
    // Bytes that arrived before readyRead was connected would otherwise wait for the next block.
    if (socket_->bytesAvailable() > 0) DataAvailable();
}

void ClientSocket::close() {
    if (socket_) socket_->close();
}

void ClientSocket::writeReply(const std::string& text) {
    if (isConnected()) socket_->write(text.data(), static_cast<qint64>(text.size()));
}

std::string ClientSocket::serve(const std::vector<std::string>& lines) {
    std::string reply;
    for (const std::string& line : lines) {
        const bool handled = host_.handleLine(line, this);
        // A line whose handler threw is still acknowledged, with the failure flag set.
        reply += acknowledgement(line, !handled);
    }
    return reply;
}

void ClientSocket::DataAvailable() {
    const QByteArray block = socket_->readAll();
    if (block.isEmpty()) return;
    const std::string reply = serve(framer_.feed(std::string_view(block.constData(), block.size())));
    writeReply(reply);
    // Each block with a leftover tail restarts the wait; a block that completes the tail cancels
    // it.
    if (framer_.hasTail()) {
        tailTimer_.start();
    } else {
        tailTimer_.stop();
    }
}

void ClientSocket::endTail() {
    // flushTail empties the tail, so a second call, as from disconnected after a timeout, writes
    // nothing.
    if (auto line = framer_.flushTail()) writeReply(serve({*line}));
}

void ClientSocket::Error(QAbstractSocket::SocketError error) {
    host_.addmessage("Socket " + std::to_string(mNum_) +
                     ": (Error) = " + std::to_string(socketErrorCode(error)));
}

void ClientSocket::disconnected() {
    tailTimer_.stop();
    endTail();  // a last line without its carriage return still takes effect
    // Emitted after the last reply, so the server may delete this object only once everything is
    // written.
    emit finished(this);
}

}  // namespace orvik
