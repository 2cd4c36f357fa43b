#include "JournalOutput.h"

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

bool JournalOutput::open(const QString& path) {
    if (path == "-") {
        file_ = stdout;
    } else {
        file_ = std::fopen(path.toLocal8Bit().constData(), "w");
        if (!file_) return false;
    }
    flushTimer_.start(flushMilliseconds);
    return true;
}

void JournalOutput::write(int device, const std::string& eventJson) {
    const std::string line =
        "{\"device\":" + std::to_string(device) + "," + eventJson.substr(1) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
}

}  // namespace orvik
