#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "JournalEvent.h"

namespace orvik {

// Which journal events a reader wants; every given criterion must hold.
struct JournalFilter {
    std::uint64_t since = 0;  // only events with a greater sequence number
    std::optional<JournalEvent::Direction> direction = std::nullopt;
    std::optional<std::string> word = std::nullopt;  // compared ignoring letter case
    std::optional<std::int32_t> connection = std::nullopt;
    std::optional<JournalEvent::Kind> kind = std::nullopt;
    std::size_t limit = std::numeric_limits<std::size_t>::max();

    bool matches(const JournalEvent& event) const;
};

}  // namespace orvik
