#include "ClientSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <fcntl.h>

#include "hosts/ConnectionHost.h"
#include "hosts/TrafficObserver.h"
#include "protocol/Acknowledgement.h"
#include "protocol/SocketErrorText.h"

namespace orvik {

namespace {

constexpr std::size_t readChunk = 64 * 1024;
// Bytes taken from one connection per event, so that no peer starves the others.
constexpr std::size_t readBudget = 1024 * 1024;
constexpr int splitPauseMs = 1;

std::string peerText(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4.sin_port));
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6.sin6_port));
}

std::int32_t errorCode(int error) {
    return error == ENOMEM || error == ENOBUFS ? SocketError::OutOfMemory : SocketError::LostConnection;
}

bool isPlain(const LineFate& fate) {
    return !fate.dropAck && !fate.garbleAck && !fate.splitAck && fate.delayMs <= 0 &&
           fate.after == LineFate::After::nothing;
}

}  // namespace

ClientSocket::ClientSocket(int number, ConnectionHost& host, QObject* parent)
    : QObject(parent), mNum_(number), host_(host) {
    tailTimer_.setSingleShot(true);
    tailTimer_.setInterval(tailWaitMs);
    connect(&tailTimer_, &QTimer::timeout, this, &ClientSocket::endTail);
    heldTimer_.setSingleShot(true);
    heldTimer_.setTimerType(Qt::PreciseTimer);
    connect(&heldTimer_, &QTimer::timeout, this, &ClientSocket::releaseHeld);
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, &ClientSocket::checkIdle);
}

ClientSocket::~ClientSocket() {
    if (fd_ >= 0) ::close(fd_);
}

void ClientSocket::attach(qintptr descriptor) {
    fd_ = static_cast<int>(descriptor);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    peer_ = peerText(fd_);
    clock_.start();
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &ClientSocket::DataAvailable);
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &ClientSocket::flush);
    host_.addmessage("Socket " + std::to_string(mNum_) + " connected");
    if (TrafficObserver* traffic = host_.traffic()) traffic->connectionOpened(mNum_, peer_);
    if (host_.idleTimeoutSeconds() > 0) idleTimer_.start(host_.idleTimeoutSeconds() * 1000);
}

void ClientSocket::DataAvailable() {
    std::array<char, readChunk> buffer;
    std::size_t taken = 0;
    serving_ = true;
    while (!closing_ && unsent() <= maxUnsentBytes && taken < readBudget) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            bytesIn_ += n;
            lastInputMs_ = clock_.elapsed();
            receive(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) < buffer.size()) break;
            continue;
        }
        if (n == 0) {
            peerGone_ = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            serving_ = false;
            fail(errorCode(errno));
            return;
        }
        break;
    }
    serving_ = false;
    if (framer_.hasTail() && !peerGone_) {
        tailTimer_.start();
    } else {
        tailTimer_.stop();
    }
    if (peerGone_) {
        peerClosed();
        return;
    }
    flush();
}

void ClientSocket::receive(std::string_view bytes) {
    TrafficObserver* traffic = host_.traffic();
    if (traffic) traffic->burstStarted();
    framer_.feed(bytes, [this](std::string_view line) { return serveLine(line); });
    if (traffic) traffic->burstEnded();
}

bool ClientSocket::serveLine(std::string_view line) {
    ++linesIn_;
    TrafficObserver* traffic = host_.traffic();
    if (traffic) traffic->lineReceived(mNum_, line);
    FaultHooks* faults = host_.faults();
    const LineFate fate = faults ? faults->lineArrived(mNum_, commandWord(line)) : LineFate{};
    const bool handled = !fate.apply || host_.handleLine(line, this);
    const bool failed = !handled || fate.status1;
    if (isPlain(fate) && held_.empty()) {
        const std::size_t at = out_.size();
        appendAcknowledgement(out_, line, failed);
        ++linesOut_;
        if (traffic) traffic->acknowledgementSent(mNum_, std::string_view(out_).substr(at));
        return true;
    }
    if (fate.dropAck) return fate.after == LineFate::After::nothing;
    std::string ack;
    appendAcknowledgement(ack, line, failed);
    if (fate.garbleAck && faults) faults->garble(ack);
    queue(std::move(ack), fate);
    return fate.after == LineFate::After::nothing;
}

// An acknowledgement that a fault delays, splits or follows with a close.
void ClientSocket::queue(std::string bytes, const LineFate& fate) {
    const qint64 now = clock_.elapsed();
    const qint64 releaseAt = std::max(now + std::max(fate.delayMs, 0),
                                      held_.empty() ? now : held_.back().releaseAtMs);
    if (TrafficObserver* traffic = host_.traffic()) traffic->acknowledgementSent(mNum_, bytes);
    ++linesOut_;
    if (fate.splitAck && bytes.size() > 1) {
        const std::size_t half = bytes.size() / 2;
        held_.push_back({releaseAt, bytes.substr(0, half), LineFate::After::nothing});
        held_.push_back({releaseAt + splitPauseMs, bytes.substr(half), fate.after});
        heldBytes_ += bytes.size();
    } else {
        heldBytes_ += bytes.size();
        held_.push_back({releaseAt, std::move(bytes), fate.after});
    }
    releaseHeld();
}

void ClientSocket::releaseHeld() {
    const qint64 now = clock_.elapsed();
    bool released = false;
    while (!held_.empty() && held_.front().releaseAtMs <= now) {
        HeldOutput& next = held_.front();
        out_ += next.bytes;
        heldBytes_ -= next.bytes.size();
        if (next.after != LineFate::After::nothing) afterOut_ = next.after;
        held_.pop_front();
        released = true;
        if (afterOut_ != LineFate::After::nothing) break;
    }
    if (!held_.empty()) heldTimer_.start(static_cast<int>(std::max<qint64>(held_.front().releaseAtMs - now, 0)));
    if (released && !serving_) flush();
}

void ClientSocket::writeReply(const std::string& text) {
    if (!isConnected()) return;
    if (TrafficObserver* traffic = host_.traffic()) traffic->replySent(mNum_, text);
    ++linesOut_;
    if (!held_.empty()) {
        held_.push_back({held_.back().releaseAtMs, text, LineFate::After::nothing});
        heldBytes_ += text.size();
        return;
    }
    out_ += text;
    if (!serving_) flush();
}

void ClientSocket::flush() {
    if (fd_ < 0) return;
    while (outStart_ < out_.size()) {
        const ssize_t n = ::send(fd_, out_.data() + outStart_, out_.size() - outStart_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            outStart_ += static_cast<std::size_t>(n);
            bytesOut_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(errorCode(errno));
            return;
        }
        break;
    }
    if (outStart_ == out_.size()) {
        out_.clear();
        outStart_ = 0;
    } else if (outStart_ >= readChunk && outStart_ * 2 >= out_.size()) {
        out_.erase(0, outStart_);
        outStart_ = 0;
    }
    const bool drained = out_.empty();
    writeNotifier_->setEnabled(!drained);
    if (drained && afterOut_ == LineFate::After::reset) return reset();
    if (drained && afterOut_ == LineFate::After::close) return finish("closed");
    if (drained && held_.empty() && closing_) {
        if (peerGone_) host_.addmessage("Socket " + std::to_string(mNum_) + ": (Error) = " +
                                        std::to_string(SocketError::LostConnection));
        return finish(peerGone_ ? "peer closed" : "closed");
    }
    updateReading();
}

// While reading waits for the peer to take its replies, the rest of a split
// line may already be here: the quiet time only runs while we read.
void ClientSocket::updateReading() {
    const bool reading = !closing_ && unsent() <= maxUnsentBytes;
    if (readNotifier_) readNotifier_->setEnabled(reading);
    if (!reading) {
        tailTimer_.stop();
    } else if (framer_.hasTail() && !tailTimer_.isActive()) {
        tailTimer_.start();
    }
}

std::size_t ClientSocket::unsent() const { return out_.size() - outStart_ + heldBytes_; }

void ClientSocket::endTail() {
    if (auto line = framer_.flushTail()) {
        serving_ = true;
        serveLine(*line);
        serving_ = false;
    }
    flush();
}

// The peer has sent everything it will: its last line still takes effect, and
// every acknowledgement reaches it before this side closes.
void ClientSocket::peerClosed() {
    tailTimer_.stop();
    closing_ = true;
    if (auto line = framer_.flushTail()) serveLine(*line);
    flush();
}

void ClientSocket::close() {
    if (fd_ < 0 || closing_) return;
    closing_ = true;
    for (HeldOutput& next : held_) out_ += next.bytes;
    held_.clear();
    heldBytes_ = 0;
    flush();
}

void ClientSocket::reset() {
    if (fd_ < 0) return;
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    finish("reset");
}

// A peer whose connection is not read because it does not take its replies
// is not silent: its bytes wait unread.
void ClientSocket::checkIdle() {
    const qint64 limitMs = qint64{host_.idleTimeoutSeconds()} * 1000;
    if (unsent() > maxUnsentBytes) lastInputMs_ = clock_.elapsed();
    const qint64 quietMs = clock_.elapsed() - lastInputMs_;
    if (quietMs < limitMs) {
        idleTimer_.start(static_cast<int>(limitMs - quietMs));
        return;
    }
    flush();
    if (fd_ < 0) return;
    host_.addmessage("Socket " + std::to_string(mNum_) + ": (Error) = " +
                     std::to_string(SocketError::LostConnection));
    finish("idle");
}

void ClientSocket::fail(int code) {
    if (finished_) return;
    host_.addmessage("Socket " + std::to_string(mNum_) + ": (Error) = " + std::to_string(code));
    finish("error " + std::to_string(code));
}

void ClientSocket::finish(const std::string& reason) {
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (writeNotifier_) writeNotifier_->setEnabled(false);
    tailTimer_.stop();
    heldTimer_.stop();
    idleTimer_.stop();
    ::close(fd_);
    fd_ = -1;
    if (TrafficObserver* traffic = host_.traffic()) traffic->connectionClosed(mNum_, reason);
    emit finished(this);
}

}  // namespace orvik
