/*
 * Builds the reply line that acknowledges one received command line, either as a new string or
 * appended to an existing buffer. Example: "%sadmute,M1,3,1" gives ":sadmute,0,M1,3,1" followed by
 * CR.
 */
#include "Acknowledgement.h"

#include "Splitters.h"
#include "grid/ShortCopy.h"

namespace orvik {

std::string acknowledgement(std::string line, bool failed) {
    std::string ack;
    appendAcknowledgement(ack, line, failed);
    return ack;
}

void appendAcknowledgement(std::string& out, std::string_view line, bool failed) {
    const auto comma = line.find(',');
    const std::string_view word = commandWordBefore(line, comma);
    // An empty word stays empty, so substr(1) never runs past its end.
    const std::string_view stem = word.empty() ? word : word.substr(1);
    // A line without a comma gives empty arguments, so the reply ends ",0," and then CR.
    const std::string_view args =
        comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    const std::string_view status = failed ? ",1," : ",0,";
    // One growth of out, then the pieces copied into place.
    std::size_t at = out.size();
    // One byte for ':' and one for the closing CR surround the three pieces.
    out.resize(at + 1 + stem.size() + status.size() + args.size() + 1);
    char* to = out.data();
    to[at++] = ':';
    for (const std::string_view piece : {stem, status, args}) {
        copyShortText(to + at, piece);
        at += piece.size();
    }
    to[at] = '\r';
}

}  // namespace orvik
