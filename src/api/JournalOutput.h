#pragma once

#include <QString>
#include <memory>
#include <string>

#include "JournalWriter.h"

namespace orvik {

// --journal-out: every journal event of every device, one JSON object per
// line, written as the file takes it (JournalWriter); given up after a
// failed write.
class JournalOutput {
public:
    // "-" is standard output. Empty on success, otherwise why the file cannot
    // be written.
    QString open(const QString& path);
    bool isOpen() const { return writer_ != nullptr; }
    // One event's JSON, given the device it happened on.
    void write(int device, const std::string& eventJson);

private:
    std::unique_ptr<JournalWriter> writer_;
};

}  // namespace orvik
