#include "ClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "hosts/ConnectionHost.h"
#include "hosts/TrafficObserver.h"
#include "protocol/SocketErrorText.h"

namespace orvik {

namespace {

constexpr std::size_t readChunk = ClientSocket::passBytes;
// Unread input is thrown away before a close, so that the peer sees an
// orderly end rather than a reset; this bounds the effort.
constexpr int discardReads = 16;
// A timer runs at most this long; a longer idle limit is checked in steps.
constexpr qint64 longestTimerMs = 86400 * 1000;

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

int timerMs(qint64 ms) { return static_cast<int>(std::clamp<qint64>(ms, 0, longestTimerMs)); }

}  // namespace

ClientSocket::ClientSocket(int number, ConnectionHost& host, QObject* parent)
    : QObject(parent),
      mNum_(number),
      host_(host),
      replies_(number, [this] { return static_cast<std::int64_t>(clock_.elapsed()); }) {
    clock_.start();
    tailTimer_.setSingleShot(true);
    tailTimer_.setInterval(tailWaitMs);
    connect(&tailTimer_, &QTimer::timeout, this, &ClientSocket::endTail);
    heldTimer_.setSingleShot(true);
    heldTimer_.setTimerType(Qt::PreciseTimer);
    connect(&heldTimer_, &QTimer::timeout, this, &ClientSocket::releaseHeld);
    nextPassTimer_.setSingleShot(true);
    nextPassTimer_.setInterval(0);
    connect(&nextPassTimer_, &QTimer::timeout, this, &ClientSocket::DataAvailable);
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
    const qint64 idleMs = qint64{host_.idleTimeoutSeconds()} * 1000;
    if (idleMs > 0) idleTimer_.start(timerMs(idleMs));
}

// One pass: what was left over from the last pass first, then new bytes, up
// to the pass's budget.
void ClientSocket::DataAvailable() {
    if (finished_ || !mayServe()) return;
    Budget budget;
    serving_ = true;
    if (!input_.empty()) {
        const std::string left = std::move(input_);
        input_.clear();
        feed(left, budget);
    }
    const long long before = bytesIn_;
    bool failed = false;
    while (input_.empty() && budget.bytes > 0 && budget.lines > 0 && mayRead()) {
        if (!readInto(budget)) {
            failed = fd_ < 0 || finished_;
            break;
        }
    }
    serving_ = false;
    if (failed) return;
    if (peerGone_ && input_.empty()) return peerClosed();
    // The rest of a line waits while bytes keep coming.
    if (bytesIn_ != before && framer_.hasTail()) tailTimer_.start();
    queueChanged();
}

// False when there is nothing more to read now.
bool ClientSocket::readInto(Budget& budget) {
    std::array<char, readChunk> buffer;
    const std::size_t wanted = std::min(buffer.size(), budget.bytes);
    const ssize_t n = ::recv(fd_, buffer.data(), wanted, 0);
    if (n > 0) {
        const auto got = static_cast<std::size_t>(n);
        budget.bytes -= got;
        bytesIn_ += n;
        lastInputMs_ = clock_.elapsed();
        // Once the connection is to end, later lines are not served.
        if (replies_.servesLines()) feed(std::string_view(buffer.data(), got), budget);
        return got == wanted;
    }
    if (n == 0) {
        peerGone_ = true;
        return false;
    }
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) fail(errorCode(errno));
    return false;
}

void ClientSocket::discardInput() {
    std::array<char, readChunk> buffer;
    for (int i = 0; i < discardReads; ++i) {
        if (::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT) <= 0) return;
    }
}

// Serves the lines of bytes up to the budget; the rest waits for the next pass.
void ClientSocket::feed(std::string_view bytes, Budget& budget) {
    std::size_t cut = bytes.size();
    int lines = 0;
    for (auto cr = bytes.find('\r'); cr != std::string_view::npos; cr = bytes.find('\r', cr + 1)) {
        if (++lines == budget.lines) {
            cut = cr + 1;
            break;
        }
    }
    budget.lines -= lines;
    receive(bytes.substr(0, cut));
    if (cut < bytes.size() && replies_.servesLines()) input_.append(bytes.substr(cut));
}

void ClientSocket::receive(std::string_view bytes) {
    TrafficObserver* traffic = host_.traffic();
    if (traffic) {
        traffic->burstStarted();
        noticeBareLineFeeds(bytes);
    }
    framer_.feed(bytes, [this](std::string_view line) { return serveLine(line); });
    if (traffic) traffic->burstEnded();
}

bool ClientSocket::serveLine(std::string_view line) {
    ++linesIn_;
    TrafficObserver* traffic = host_.traffic();
    if (traffic) {
        traffic->lineReceived(mNum_, line);
        if (line.size() >= LineFramer::maxTail) {
            diagnose(Diagnostic::longLine,
                     "a line of " + std::to_string(line.size()) +
                         " bytes without a carriage return, cut at the limit");
        }
    }
    FaultHooks* faults = host_.faults();
    const LineFate fate = faults ? faults->lineArrived(mNum_, line) : LineFate{};
    replies_.beginLine(fate);
    const bool handled = !fate.apply || host_.handleLine(line, this);
    replies_.endLine(line, !handled, faults, traffic);
    if (!fate.dropAck) ++linesOut_;
    return replies_.servesLines();
}

// A reply written while this connection's line is served belongs to that line;
// any other leaves after what this connection already holds.
void ClientSocket::writeReply(const std::string& text) {
    if (fd_ < 0 || finished_) return;
    ++linesOut_;
    replies_.addReply(text, host_.traffic());
    if (!serving_) queueChanged();
}

void ClientSocket::releaseHeld() {
    replies_.release(host_.traffic());
    queueChanged();
}

// Hands over what is due and waits for what is not.
void ClientSocket::queueChanged() {
    if (finished_) return;
    if (const auto wait = replies_.untilNextRelease()) {
        heldTimer_.start(timerMs(*wait));
    } else {
        heldTimer_.stop();
    }
    if (!serving_) flush();
}

void ClientSocket::flush() {
    if (fd_ < 0 || finished_) return;
    for (std::string_view out = replies_.ready(); !out.empty(); out = replies_.ready()) {
        const ssize_t n = ::send(fd_, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            replies_.taken(static_cast<std::size_t>(n));
            bytesOut_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errorCode(errno));
        break;
    }
    const bool drained = replies_.ready().empty();
    writeNotifier_->setEnabled(!drained);
    if (drained) {
        switch (replies_.dueEnd()) {
            case ReplyQueue::End::reset:
                return reset();
            case ReplyQueue::End::close:
                discardInput();
                return finish("closed");
            case ReplyQueue::End::none:
                break;
        }
        if (closing_ && replies_.isEmpty()) {
            if (peerGone_) {
                host_.addmessage("Socket " + std::to_string(mNum_) +
                                 ": (Error) = " + std::to_string(SocketError::LostConnection));
            }
            return finish(peerGone_ ? "peer closed" : "closed");
        }
    }
    updateReading();
}

// Once the connection is to end, what still comes is read and thrown away;
// until then, lines are served while the peer takes its replies.
bool ClientSocket::mayServe() const {
    return !closing_ && (!replies_.servesLines() || replies_.unsent() <= maxUnsentBytes);
}

bool ClientSocket::mayRead() const { return mayServe() && !peerGone_; }

// While reading waits for the peer to take its replies, the rest of a split
// line may already be here: the quiet time only runs while we read.
void ClientSocket::updateReading() {
    const bool reading = mayRead();
    const bool paused = !closing_ && replies_.servesLines() && replies_.unsent() > maxUnsentBytes;
    if (paused && !readingPaused_ && host_.traffic()) {
        diagnose(Diagnostic::notReading,
                 "reading paused: " + std::to_string(replies_.unsent()) +
                     " bytes of replies wait for the controller to read them");
    }
    readingPaused_ = paused;
    if (readNotifier_) readNotifier_->setEnabled(reading && input_.empty());
    if (mayServe() && !input_.empty() && !nextPassTimer_.isActive()) nextPassTimer_.start();
    if (!reading || !input_.empty() || !replies_.servesLines()) {
        tailTimer_.stop();
    } else if (framer_.hasTail() && !tailTimer_.isActive()) {
        tailTimer_.start();
    }
}

void ClientSocket::endTail() {
    if (!replies_.servesLines()) return;
    serveTail("by the quiet time");
    queueChanged();
}

// A line the controller did not end with a carriage return.
void ClientSocket::serveTail(std::string_view how) {
    const auto line = framer_.flushTail();
    if (!line) return;
    serving_ = true;
    serveLine(*line);
    serving_ = false;
    if (host_.traffic()) {
        diagnose(Diagnostic::noCr,
                 "a line completed " + std::string(how) + ", without a carriage return");
    }
}

// The peer has sent everything it will: its last line still takes effect, and
// every reply and acknowledgement, delayed or not, reaches it before this side
// closes.
void ClientSocket::peerClosed() {
    tailTimer_.stop();
    closing_ = true;
    if (readNotifier_) readNotifier_->setEnabled(false);
    if (replies_.servesLines()) serveTail("by the end of the connection");
    queueChanged();
}

void ClientSocket::close() {
    if (fd_ < 0 || closing_) return;
    closing_ = true;
    replies_.releaseAll(host_.traffic());
    queueChanged();
}

void ClientSocket::reset() {
    if (fd_ < 0 || finished_) return;
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    finish("reset");
}

// A peer whose connection is not read because it does not take its replies
// is not silent: its bytes wait unread.
void ClientSocket::checkIdle() {
    const qint64 limitMs = qint64{host_.idleTimeoutSeconds()} * 1000;
    if (replies_.unsent() > maxUnsentBytes) lastInputMs_ = clock_.elapsed();
    const qint64 quietMs = clock_.elapsed() - lastInputMs_;
    if (quietMs < limitMs) {
        idleTimer_.start(timerMs(limitMs - quietMs));
        return;
    }
    flush();
    if (fd_ < 0 || finished_) return;
    host_.addmessage("Socket " + std::to_string(mNum_) + ": (Error) = " +
                     std::to_string(SocketError::LostConnection));
    if (host_.traffic()) {
        diagnose(Diagnostic::idleClosed,
                 "nothing received for " + std::to_string(host_.idleTimeoutSeconds()) + " s");
    }
    finish("idle");
}

// Counted per line feed: a controller that ends its lines with line feeds
// only has its lines completed by the quiet time, or joined.
void ClientSocket::noticeBareLineFeeds(std::string_view bytes) {
    for (auto lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
        const bool afterCr = lf > 0 ? bytes[lf - 1] == '\r' : lastByteCr_;
        if (!afterCr) {
            diagnose(Diagnostic::lfOnly, "a line feed without a carriage return before it");
        }
    }
    if (!bytes.empty()) lastByteCr_ = bytes.back() == '\r';
}

void ClientSocket::diagnose(Diagnostic diagnostic, std::string_view detail) {
    if (TrafficObserver* traffic = host_.traffic()) {
        traffic->diagnosed(mNum_, peer_, diagnostic, detail);
    }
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
    nextPassTimer_.stop();
    idleTimer_.stop();
    ::close(fd_);
    fd_ = -1;
    if (TrafficObserver* traffic = host_.traffic()) traffic->connectionClosed(mNum_, reason);
    emit finished(this);
}

}  // namespace orvik
