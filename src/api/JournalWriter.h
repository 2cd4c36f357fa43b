#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace orvik {

// Writes journal lines to a file or a pipe without ever making the devices
// wait: lines gather in a bounded buffer that is written as the file takes
// it. While the reader lags too far, events are left out and counted, and the
// count is written ({"skipped":N}) as soon as there is room again. A failed
// write is told once on standard error with its reason, and the file is then
// given up; the devices serve on.
class JournalWriter : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t bufferLimit = std::size_t{8} << 20;

    // path "-" is standard output. On failure: nothing, and error says why.
    static std::unique_ptr<JournalWriter> open(const QString& path, QString& error);
    ~JournalWriter() override;

    // One line, its line end included.
    void write(std::string_view line);
    bool hasFailed() const { return failed_; }
    std::uint64_t skipped() const { return skipped_; }

private:
    JournalWriter(int fd, bool ownsFd, QString name);

    void writeOut();
    void writeUntilBlocked(int waitMs);
    bool writable(int waitMs) const;
    void giveUp(int error);

    int fd_;
    bool ownsFd_;
    bool chunked_;  // a pipe, socket or terminal: writes small enough never to block
    QString name_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t unreported_ = 0;  // skipped events not yet told in the output
    bool failed_ = false;
    QTimer flushTimer_;
    QSocketNotifier* ready_ = nullptr;
};

}  // namespace orvik
