#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "JournalEvent.h"
#include "JournalFilter.h"
#include "hosts/TrafficObserver.h"

namespace orvik {

// A bounded ring of the traffic of one device. Recording only copies bytes
// into reused slots, so it never slows the control path; a listener (the
// streaming outputs) is told of each event as it is recorded.
class Journal : public TrafficObserver {
public:
    using Clock = std::function<std::int64_t()>;  // microseconds, monotonic
    using Listener = std::function<void(const JournalEvent&)>;

    explicit Journal(std::size_t capacity, Clock clock = steadyMicroseconds);

    static std::int64_t steadyMicroseconds();

    void setListener(Listener listener) { listener_ = std::move(listener); }

    std::vector<const JournalEvent*> select(const JournalFilter& filter) const;
    std::size_t count(const JournalFilter& filter) const;
    void clear();

    std::uint64_t lastSeq() const { return nextSeq_ - 1; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t linesReceived() const { return linesReceived_; }
    std::int64_t lastActivityUs() const { return lastActivityUs_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // TrafficObserver
    void burstStarted() override;
    void burstEnded() override { burstUs_ = -1; }
    void connectionOpened(int connection, const std::string& peer) override;
    void connectionClosed(int connection, const std::string& reason) override;
    void lineReceived(int connection, std::string_view line) override;
    void acknowledgementSent(int connection, std::string_view ack) override;
    void replySent(int connection, std::string_view reply) override;
    void datagramReceived(int localPort, const std::string& peer, std::string_view payload) override;
    void datagramSent(int localPort, const std::string& peer, std::string_view payload) override;

private:
    void record(JournalEvent::Kind kind, JournalEvent::Direction direction, int connection,
                int port, std::string_view text, std::string_view peer);
    JournalEvent& nextSlot();
    const JournalEvent& at(std::size_t age) const;  // 0: the oldest kept
    std::size_t firstAfter(std::uint64_t seq) const;

    std::size_t capacity_;
    Clock clock_;
    Listener listener_;
    std::vector<JournalEvent> ring_;
    std::size_t head_ = 0;  // slot of the oldest event once the ring is full
    std::size_t size_ = 0;
    std::uint64_t nextSeq_ = 1;
    std::uint64_t dropped_ = 0;
    std::uint64_t linesReceived_ = 0;
    std::int64_t lastActivityUs_ = 0;
    std::int64_t burstUs_ = -1;  // the time of the burst being served, if any
    JournalEvent scratch_;  // with no capacity, events still reach the listener
};

}  // namespace orvik
