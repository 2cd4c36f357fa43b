/*
 * Names the journal event kinds and picks the command word out of a control line.
 */
#include "JournalEvent.h"

#include <array>

#include "protocol/Splitters.h"

namespace orvik {

namespace {

// The names stand in the order of the Kind values: kindName indexes by the value and kindFromName
// casts the found index back, so the two must stay in step.
constexpr std::array<const char*, 6> kindNames = {"line", "ack", "reply", "open", "close",
                                                  "datagram"};

}  // namespace

// The word is what comes before the first comma, trimmed of blanks at both ends, so " go , 1"
// gives "go". A line without a comma is returned whole and untrimmed.
std::string_view commandWord(std::string_view line) {
    const auto comma = line.find(',');
    if (comma == std::string_view::npos) return line;
    std::string_view word = line.substr(0, comma);
    while (!word.empty() && isBlank(word.front())) word.remove_prefix(1);
    while (!word.empty() && isBlank(word.back())) word.remove_suffix(1);
    return word;
}

const char* kindName(JournalEvent::Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

bool kindFromName(std::string_view name, JournalEvent::Kind& kind) {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == kindNames[i]) {
            kind = static_cast<JournalEvent::Kind>(i);
            return true;
        }
    }
    return false;
}

}  // namespace orvik
