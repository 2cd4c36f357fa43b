/*
 * Implements the non-blocking output of JournalWriter: write appends lines to one string, and
 * start_ marks how much of it the file has taken. Data leaves on a 100 ms timer, at once when 64
 * KiB is pending, and, while some is left over, whenever the socket notifier finds the descriptor
 * writable. Pipes, sockets and terminals are polled and written in pieces of PIPE_BUF bytes, while
 * regular files are written whole. After the first failed write, failed_ stops everything.
 */
#include "JournalWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

constexpr int flushMilliseconds = 100;
// Written at once rather than at the next flush.
constexpr std::size_t eagerBytes = 64 * 1024;
// A pipe with room takes at least this much without blocking.
constexpr std::size_t chunkBytes = PIPE_BUF;
constexpr int lastFlushMs = 1000;

}  // namespace

std::unique_ptr<JournalWriter> JournalWriter::open(const QString& path, QString& error) {
    // A reader that goes away must not end the program: writes then fail with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const bool toStdout = path == "-";
    // Flushing first puts anything stdio still holds for standard output ahead of the raw writes
    // that follow.
    if (toStdout) std::fflush(stdout);
    const int fd = toStdout ? STDOUT_FILENO
                            : ::open(path.toLocal8Bit().constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // An empty write fails where every write would, on a full device say.
    if (fd < 0 || ::write(fd, "", 0) < 0) {
        error = "--journal-out: cannot write " + (toStdout ? QStringLiteral("standard output") : path) +
                ": " + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0 && !toStdout) ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<JournalWriter>(
        new JournalWriter(fd, !toStdout, toStdout ? QStringLiteral("standard output") : path));
}

JournalWriter::JournalWriter(int fd, bool ownsFd, QString name)
    : fd_(fd), ownsFd_(ownsFd), name_(std::move(name)) {
    struct stat info {};
    chunked_ = ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode);
    flushTimer_.setInterval(flushMilliseconds);
    connect(&flushTimer_, &QTimer::timeout, this, &JournalWriter::writeOut);
    flushTimer_.start();
    ready_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    ready_->setEnabled(false);
    connect(ready_, &QSocketNotifier::activated, this, &JournalWriter::writeOut);
}

// What is still buffered gets a short while to leave; a stalled reader does
// not hold up the end of the program.
JournalWriter::~JournalWriter() {
    if (!failed_) writeUntilBlocked(lastFlushMs);
    if (ownsFd_) ::close(fd_);
}

void JournalWriter::write(std::string_view line) {
    if (failed_) return;
    const std::size_t pending = buffer_.size() - start_;
    // Only the unwritten part counts against the limit, not the written space before start_; a
    // line that would pass 8 MiB is dropped whole and counted.
    if (pending + line.size() > bufferLimit) {
        ++skipped_;
        ++unreported_;
        return;
    }
    if (unreported_ > 0) {
        // The skipped marker goes in ahead of the accepted line and is not counted against the
        // limit.
        buffer_ += "{\"skipped\":" + std::to_string(unreported_) + "}\n";
        unreported_ = 0;
    }
    buffer_.append(line);
    if (pending + line.size() >= eagerBytes) writeOut();
}

void JournalWriter::writeOut() {
    if (failed_) return;
    writeUntilBlocked(0);
    if (failed_) return;
    // The notifier stays on only while something is left, so an idle writer is not woken each time
    // the descriptor is writable.
    ready_->setEnabled(start_ < buffer_.size());
}

void JournalWriter::writeUntilBlocked(int waitMs) {
    while (start_ < buffer_.size() && writable(waitMs)) {
        std::size_t size = buffer_.size() - start_;
        if (chunked_) size = std::min(size, chunkBytes);
        const ssize_t n = ::write(fd_, buffer_.data() + start_, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A write that takes nothing is treated as an I/O error, as the loop would otherwise spin.
        if (n <= 0) return giveUp(n < 0 ? errno : EIO);
        start_ += static_cast<std::size_t>(n);
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= eagerBytes && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

bool JournalWriter::writable(int waitMs) const {
    if (!chunked_) return true;
    pollfd probe{fd_, POLLOUT, 0};
    const int ready = ::poll(&probe, 1, waitMs);
    // POLLERR and POLLHUP count as writable so that the next write reports the error and the
    // writer gives up instead of waiting.
    return ready > 0 && (probe.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
}

void JournalWriter::giveUp(int error) {
    failed_ = true;
    std::fprintf(stderr,
                 "orvik-emulator: --journal-out: cannot write %s: %s; the journal output stops\n",
                 qPrintable(name_), std::strerror(error));
    flushTimer_.stop();
    if (ready_) ready_->setEnabled(false);
    // Swapping with an empty string frees the buffer's memory, which clear alone need not do.
    std::string().swap(buffer_);
    start_ = 0;
}

}  // namespace orvik
