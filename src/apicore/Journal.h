#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DiagnosticTable.h"
#include "JournalEvent.h"
#include "JournalFilter.h"
#include "hosts/TrafficObserver.h"

namespace orvik {

// The traffic of one device in one contiguous byte ring, bounded in events and
// in bytes; the oldest events go first. Recording copies the bytes behind a
// small fixed header, so it never slows the control path; a listener (the
// streaming outputs) is told of each event as it is recorded. Events come back
// as views into the ring, valid until the next recording.
class Journal : public TrafficObserver {
public:
    using Clock = std::function<std::int64_t()>;  // microseconds, monotonic
    using Listener = std::function<void(const JournalEvent&)>;

    static constexpr std::size_t defaultByteCapacity = std::size_t{64} << 20;
    // The smallest byte bound taken; an event larger than the bound keeps the
    // start of its text.
    static constexpr std::size_t minByteCapacity = 1024;

    explicit Journal(std::size_t capacity, Clock clock = steadyMicroseconds,
                     std::size_t byteCapacity = defaultByteCapacity);
    ~Journal() override;

    // Microseconds since the program started.
    static std::int64_t steadyMicroseconds();

    void setListener(Listener listener) { listener_ = std::move(listener); }

    std::vector<JournalEvent> select(const JournalFilter& filter) const;
    std::size_t count(const JournalFilter& filter) const;
    void clear();

    std::uint64_t lastSeq() const { return nextSeq_ - 1; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t linesReceived() const { return linesReceived_; }
    std::int64_t lastActivityUs() const { return lastActivityUs_; }
    std::size_t size() const { return offsets_.size(); }
    std::size_t capacity() const { return capacity_; }
    std::size_t byteCapacity() const { return byteCapacity_; }
    // Bytes the kept events take in the ring, headers included.
    std::size_t bytesUsed() const { return bytesUsed_; }

    // TrafficObserver
    void burstStarted() override;
    void burstEnded() override { burstUs_ = -1; }
    void connectionOpened(int connection, const std::string& peer) override;
    void connectionClosed(int connection, const std::string& reason) override;
    void lineReceived(int connection, std::string_view line) override;
    void acknowledgementSent(int connection, std::string_view ack, std::uint8_t changes) override;
    void replySent(int connection, std::string_view reply, std::uint8_t changes) override;
    void datagramReceived(int localPort, const std::string& peer, std::string_view payload) override;
    void datagramSent(int localPort, const std::string& peer, std::string_view payload) override;
    // Counts every mistake; journals the first of its code per connection.
    void diagnosed(int connection, std::string_view peer, Diagnostic diagnostic,
                   std::string_view detail) override;
    const DiagnosticTable& diagnostics() const { return diagnostics_; }
    // A reset of everything starts the counts over; deleting the journal keeps them.
    void clearDiagnostics() { diagnostics_.clear(); }

    // What happened to the device rather than crossed its endpoints.
    // connection: JournalEvent::noConnection for faults on datagrams.
    void faultFired(int faultId, std::uint8_t faultKind, int connection, std::string_view subject);
    void deviceDown(std::string_view reason);
    void deviceUp();

private:
    struct Header;
    struct Slot {
        std::size_t offset;
        std::size_t size;
    };

    void record(JournalEvent& event);
    std::size_t place(std::size_t recordSize);
    bool fitsAt(std::size_t at, std::size_t recordSize) const;
    void grow(std::size_t needed);
    void dropOldest();
    JournalEvent eventAt(std::size_t index) const;  // 0: the oldest kept
    std::size_t firstAfter(std::uint64_t seq) const;

    std::size_t capacity_;
    std::size_t byteCapacity_;
    Clock clock_;
    Listener listener_;
    DiagnosticTable diagnostics_;
    std::unique_ptr<char[]> ring_;
    std::size_t allocated_ = 0;
    std::size_t end_ = 0;       // where the next record goes
    std::size_t wrapAt_ = 0;    // while wrapped: the end of the records before the wrap
    bool wrapped_ = false;      // the newest records start again at 0
    std::deque<Slot> offsets_;  // of each kept record, oldest first
    std::size_t bytesUsed_ = 0;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t dropped_ = 0;
    std::uint64_t linesReceived_ = 0;
    std::int64_t lastActivityUs_ = 0;
    std::int64_t burstUs_ = -1;  // the time of the burst being served, if any
};

}  // namespace orvik
