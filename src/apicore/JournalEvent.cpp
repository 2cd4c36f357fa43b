/*
 * Converts journal event kinds to and from their API names through one array indexed by the Kind
 * value, whose order must match Kind's declaration.
 */
#include "JournalEvent.h"

#include <array>

namespace orvik {

namespace {

constexpr std::array<const char*, 10> kindNames = {
    "line", "ack", "reply", "open", "close", "datagram", "fault", "down", "up", "diagnostic"};

}  // namespace

const char* kindName(JournalEvent::Kind kind) {
    return kindNames[static_cast<std::size_t>(kind)];
}

// Exact, case-sensitive match; on failure it returns false and leaves kind unchanged.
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
