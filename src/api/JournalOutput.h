#pragma once

#include <QString>
#include <QTimer>
#include <cstdio>
#include <string>

namespace orvik {

// --journal-out: every journal event of every device, one JSON object per
// line, flushed a few times a second.
class JournalOutput {
public:
    JournalOutput();
    ~JournalOutput();
    JournalOutput(const JournalOutput&) = delete;
    JournalOutput& operator=(const JournalOutput&) = delete;

    // "-" is standard output; false when the file cannot be written.
    // Empty on success, otherwise why the file cannot be written.
    QString open(const QString& path);
    bool isOpen() const { return file_ != nullptr; }
    // One event's JSON, given the device it happened on.
    void write(int device, const std::string& eventJson);

private:
    std::FILE* file_ = nullptr;
    QTimer flushTimer_;
};

}  // namespace orvik
