#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JournalEvent.h"

namespace re2 {
class RE2;
}

namespace orvik {

// Which journal events a reader wants; every given criterion must hold.
struct JournalFilter {
    std::uint64_t since = 0;  // only events with a greater sequence number
    std::optional<JournalEvent::Direction> direction = std::nullopt;
    std::optional<std::string> word = std::nullopt;  // compared ignoring letter case
    bool anyForm = false;                            // a word of "%" or "&" matches both forms
    std::optional<std::int32_t> connection = std::nullopt;
    std::optional<JournalEvent::Kind> kind = std::nullopt;
    std::optional<int> status = std::nullopt;           // acknowledgements with this status
    std::optional<std::string> text = std::nullopt;     // a part of the text, ignoring letter case
    std::shared_ptr<const re2::RE2> pattern = nullptr;  // found in the text's bytes
    // Events of this peer ("address:port"): its datagrams, and its connections'
    // events once their open event or the caller has named them.
    std::optional<std::string> peer = std::nullopt;
    std::vector<std::int32_t> peerConnections = {};
    std::size_t limit = std::numeric_limits<std::size_t>::max();

    bool matches(const JournalEvent& event) const;
    // A filter that follows new events learns the peer's connections from them.
    void follow(const JournalEvent& event);
};

// A pattern for JournalFilter::pattern; it runs in time linear in the text, so
// no pattern can make a reader hang. Null, with the reason, when it is invalid.
std::shared_ptr<const re2::RE2> compilePattern(const std::string& pattern, std::string& error);

// The status field of an acknowledgement, if it has one.
std::optional<int> acknowledgementStatus(std::string_view ack);

}  // namespace orvik
