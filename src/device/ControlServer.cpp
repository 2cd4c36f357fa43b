#include "ControlServer.h"

#include <poll.h>
#include <unistd.h>

#include "ClientSocket.h"

namespace orvik {

// Hands the accepted descriptors on as they are, without a QTcpSocket.
class ControlServer::Listener : public QTcpServer {
public:
    explicit Listener(ControlServer& owner) : owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { owner_.accept(descriptor); }

private:
    ControlServer& owner_;
};

ControlServer::ControlServer(std::function<ClientSocket*()> addSocket, QObject* parent)
    : QObject(parent), addSocket_(std::move(addSocket)) {
    backlogTimer_.setInterval(backlogCheckMs);
    connect(&backlogTimer_, &QTimer::timeout, this, &ControlServer::checkBacklog);
}

ControlServer::~ControlServer() {
    for (qintptr descriptor : queued_) ::close(static_cast<int>(descriptor));
}

std::unique_ptr<ControlServer::Listener> ControlServer::makeListener(const QHostAddress& address) {
    auto listener = std::make_unique<Listener>(*this);
    if (!listener->listen(address, port)) {
        lastError_ = listener->serverError();
        return nullptr;
    }
    return listener;
}

bool ControlServer::listen(const QHostAddress& address) {
    listener_.reset();
    listener_ = makeListener(address);
    if (!listener_) return false;
    fillPool();
    if (active_.size() >= maxConnections) pause();
    return true;
}

bool ControlServer::moveTo(const QHostAddress& address) {
    if (listener_ && listener_->serverAddress() == address) return true;
    if (auto replacement = makeListener(address)) {
        listener_ = std::move(replacement);
    } else if (listener_ && lastError_ == QAbstractSocket::AddressInUseError) {
        // The old listener may be what holds the port (the any-address and one
        // of its own addresses overlap): give it up only if the new one takes it.
        const QHostAddress old = listener_->serverAddress();
        listener_.reset();
        listener_ = makeListener(address);
        if (!listener_) {
            const auto error = lastError_;
            listener_ = makeListener(old);
            lastError_ = error;
            return false;
        }
    } else {
        return false;
    }
    fillPool();
    if (active_.size() >= maxConnections) pause();
    return true;
}

void ControlServer::stopListening() {
    listener_.reset();
    backlogTimer_.stop();
    for (qintptr descriptor : queued_) ::close(static_cast<int>(descriptor));
    queued_.clear();
}

bool ControlServer::isListening() const { return listener_ && listener_->isListening(); }

QHostAddress ControlServer::address() const {
    return listener_ ? listener_->serverAddress() : QHostAddress();
}

void ControlServer::fillPool() {
    while (waiting_.size() < minimumWaiting) {
        ClientSocket* socket = addSocket_();
        socket->setParent(this);
        connect(socket, &ClientSocket::finished, this, &ControlServer::connectionFinished);
        waiting_.append(socket);
    }
}

// The listener may accept a few more peers in one go than there is room for;
// those wait, unread, like the ones still in the backlog.
void ControlServer::accept(qintptr descriptor) {
    if (active_.size() >= maxConnections) {
        queued_.append(descriptor);
        pause();
        emit peerWaiting();
        return;
    }
    ClientSocket* socket = waiting_.takeFirst();
    active_.append(socket);
    socket->attach(descriptor);
    fillPool();
    if (active_.size() >= maxConnections) pause();
    emit connectionsChanged();
}

void ControlServer::connectionFinished(ClientSocket* socket) {
    active_.removeOne(socket);
    socket->deleteLater();
    if (!queued_.isEmpty()) {
        accept(queued_.takeFirst());
    } else if (listener_) {
        backlogTimer_.stop();
        listener_->resumeAccepting();
    }
    emit connectionsChanged();
}

void ControlServer::pause() {
    if (!listener_) return;
    listener_->pauseAccepting();
    if (!backlogTimer_.isActive()) backlogTimer_.start();
}

// Peers in the backlog stay there, unaccepted; a look at the listening socket
// tells whether one waits.
void ControlServer::checkBacklog() {
    if (!listener_) return backlogTimer_.stop();
    pollfd listening{static_cast<int>(listener_->socketDescriptor()), POLLIN, 0};
    if (::poll(&listening, 1, 0) <= 0 || !(listening.revents & POLLIN)) return;
    backlogTimer_.stop();
    emit peerWaiting();
}

void ControlServer::closeAll() {
    for (ClientSocket* socket : QList<ClientSocket*>(active_)) socket->close();
}

void ControlServer::resetAll() {
    for (ClientSocket* socket : QList<ClientSocket*>(active_)) socket->reset();
}

}  // namespace orvik
