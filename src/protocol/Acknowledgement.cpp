/*
 * Builds the acknowledgement for one command line: a colon, the line's first word without its
 * first character, a failure flag, the rest of the line and a carriage return.
 */
#include "Acknowledgement.h"

#include "Splitters.h"

namespace orvik {

std::string acknowledgement(std::string line, bool failed) {
    const std::string word = splitcoma(line);
    std::string ack;
    ack.reserve(word.size() + line.size() + 5);
    ack += ':';
    // An empty word adds nothing here, so the acknowledgement starts ":,0,".
    if (!word.empty()) ack.append(word, 1);
    ack += failed ? ",1," : ",0,";
    ack += line;
    ack += '\r';
    return ack;
}

}  // namespace orvik
