#include "JournalOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvik {

namespace {

constexpr int flushMilliseconds = 200;

}  // namespace

JournalOutput::JournalOutput() {
    QObject::connect(&flushTimer_, &QTimer::timeout, &flushTimer_, [this] { std::fflush(file_); });
}

JournalOutput::~JournalOutput() {
    if (!file_) return;
    std::fflush(file_);
    if (file_ != stdout) std::fclose(file_);
}

QString JournalOutput::open(const QString& path) {
    const bool toStdout = path == "-";
    file_ = toStdout ? stdout : std::fopen(path.toLocal8Bit().constData(), "w");
    // An empty write fails where every write would, on a full device say.
    if (!file_ || ::write(::fileno(file_), "", 0) < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (file_ && !toStdout) std::fclose(file_);
        file_ = nullptr;
        return (toStdout ? QStringLiteral("standard output") : path) + ": " + reason;
    }
    flushTimer_.start(flushMilliseconds);
    return {};
}

void JournalOutput::write(int device, const std::string& eventJson) {
    const std::string line =
        "{\"device\":" + std::to_string(device) + "," + eventJson.substr(1) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
}

}  // namespace orvik
