#include "Acknowledgement.h"

#include "Splitters.h"

namespace orvik {

std::string acknowledgement(std::string line, bool failed) {
    std::string ack;
    appendAcknowledgement(ack, line, failed);
    return ack;
}

void appendAcknowledgement(std::string& out, std::string_view line, bool failed) {
    const auto comma = line.find(',');
    const std::string_view word = commandWord(line);
    const std::string_view args =
        comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    out += ':';
    if (!word.empty()) out.append(word.substr(1));
    out.append(failed ? ",1," : ",0,");
    out.append(args);
    out += '\r';
}

}  // namespace orvik
