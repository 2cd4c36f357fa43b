#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "hosts/Diagnostic.h"

namespace orvik {

// The controllers' mistakes of one device, counted per connection and code,
// with the journal sequence number of each first occurrence. Bounded: the
// connections that made mistakes longest ago go first.
class DiagnosticTable {
public:
    static constexpr std::size_t maxConnections = 256;

    struct Count {
        std::uint64_t count = 0;
        std::uint64_t firstSeq = 0;
    };
    struct Entry {
        int connection = 0;
        std::string peer;
        std::array<Count, diagnosticCodes.size()> counts{};
    };

    // Counts one occurrence; true when it is the first of its code for the
    // connection (device-wide: for the device), then seq is kept as its first.
    bool note(int connection, std::string_view peer, Diagnostic diagnostic, std::uint64_t seq);
    void clear();

    // Oldest first.
    const std::deque<Entry>& connections() const { return connections_; }
    // What belongs to no connection; peer: the latest sender.
    const Entry& deviceWide() const { return deviceWide_; }

private:
    Entry& entryOf(int connection, std::string_view peer);

    std::deque<Entry> connections_;
    Entry deviceWide_;
};

}  // namespace orvik
