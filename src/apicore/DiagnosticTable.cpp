/*
 * Counts diagnostics per connection and code and keeps the journal seq of each first occurrence.
 * Connections live in a deque bounded by maxConnections, searched newest first. Diagnostics that
 * belong to no connection go to one separate device-wide entry.
 */
#include "DiagnosticTable.h"

#include "hosts/TrafficObserver.h"

namespace orvik {

bool DiagnosticTable::note(int connection, std::string_view peer, Diagnostic diagnostic,
                           std::uint64_t seq) {
    Entry& entry = entryOf(connection, peer);
    Count& count = entry.counts[static_cast<std::size_t>(diagnostic)];
    // Post-increment: only a count that was 0 records seq and returns true. Later occurrences only
    // count.
    if (count.count++ > 0) return false;
    count.firstSeq = seq;
    return true;
}

void DiagnosticTable::clear() {
    connections_.clear();
    deviceWide_ = Entry{};
}

// A connection number may come again after a reboot; the peer tells them apart.
DiagnosticTable::Entry& DiagnosticTable::entryOf(int connection, std::string_view peer) {
    // The device-wide entry is never evicted. Its peer follows the latest non-empty sender.
    if (connection == TrafficObserver::deviceWide) {
        deviceWide_.connection = connection;
        if (!peer.empty()) deviceWide_.peer.assign(peer);
        return deviceWide_;
    }
    // The search runs newest first. The same number with a different peer gets a new entry.
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
        if (it->connection == connection && it->peer == peer) return *it;
    }
    // Once full, the oldest entry is evicted with its counts, so a later mistake from it counts as
    // a first again.
    if (connections_.size() >= maxConnections) connections_.pop_front();
    Entry& entry = connections_.emplace_back();
    entry.connection = connection;
    entry.peer.assign(peer);
    return entry;
}

}  // namespace orvik
