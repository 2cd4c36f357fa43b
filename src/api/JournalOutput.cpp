/*
 * Prefixes each event's JSON with its device number and hands the line to a JournalWriter.
 */
#include "JournalOutput.h"

namespace orvik {

QString JournalOutput::open(const QString& path) {
    QString error;
    writer_ = JournalWriter::open(path, error);
    return error;
}

void JournalOutput::write(int device, const std::string& eventJson) {
    // substr(1) drops the event's opening brace, so {"seq":5} from device 2 becomes
    // {"device":2,"seq":5}.
    writer_->write("{\"device\":" + std::to_string(device) + "," + eventJson.substr(1) + "\n");
    if (writer_->hasFailed()) writer_.reset();
}

}  // namespace orvik
