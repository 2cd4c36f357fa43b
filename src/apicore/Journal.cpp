#include "Journal.h"

#include <chrono>

namespace orvik {

using Kind = JournalEvent::Kind;
using Direction = JournalEvent::Direction;

Journal::Journal(std::size_t capacity, Clock clock)
    : capacity_(capacity), clock_(std::move(clock)) {}

std::int64_t Journal::steadyMicroseconds() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<microseconds>(steady_clock::now() - start).count();
}

void Journal::connectionOpened(int connection, const std::string& peer) {
    record(Kind::open, Direction::in, connection, 0, {}, peer);
}

void Journal::connectionClosed(int connection, const std::string& reason) {
    record(Kind::close, Direction::in, connection, 0, reason, {});
}

void Journal::lineReceived(int connection, std::string_view line) {
    ++linesReceived_;
    record(Kind::line, Direction::in, connection, 0, line, {});
}

void Journal::acknowledgementSent(int connection, std::string_view ack) {
    record(Kind::ack, Direction::out, connection, 0, ack, {});
}

void Journal::replySent(int connection, std::string_view reply) {
    record(Kind::reply, Direction::out, connection, 0, reply, {});
}

void Journal::datagramReceived(int localPort, const std::string& peer, std::string_view payload) {
    record(Kind::datagram, Direction::in, 0, localPort, payload, peer);
}

void Journal::datagramSent(int localPort, const std::string& peer, std::string_view payload) {
    record(Kind::datagram, Direction::out, 0, localPort, payload, peer);
}

// Reading the clock costs as much as recording an event; one reading serves
// a burst of lines and their acknowledgements.
void Journal::burstStarted() { burstUs_ = clock_(); }

void Journal::record(Kind kind, Direction direction, int connection, int port,
                     std::string_view text, std::string_view peer) {
    JournalEvent& event = nextSlot();
    event.seq = nextSeq_++;
    event.tUs = burstUs_ >= 0 ? burstUs_ : clock_();
    event.kind = kind;
    event.direction = direction;
    event.connection = connection;
    event.port = static_cast<std::uint16_t>(port);
    event.text.assign(text);
    event.peer.assign(peer);
    lastActivityUs_ = event.tUs;
    if (listener_) listener_(event);
}

JournalEvent& Journal::nextSlot() {
    if (capacity_ == 0) return scratch_;
    if (ring_.size() < capacity_) {
        ++size_;
        return ring_.emplace_back();
    }
    JournalEvent& slot = ring_[head_];
    head_ = (head_ + 1) % capacity_;
    ++dropped_;
    return slot;
}

const JournalEvent& Journal::at(std::size_t age) const {
    return ring_[(head_ + age) % ring_.size()];
}

// Sequence numbers in the ring are consecutive, so the start is computed.
std::size_t Journal::firstAfter(std::uint64_t seq) const {
    if (size_ == 0) return 0;
    const std::uint64_t oldest = at(0).seq;
    if (seq < oldest) return 0;
    const std::uint64_t skip = seq - oldest + 1;
    return skip >= size_ ? size_ : static_cast<std::size_t>(skip);
}

std::vector<const JournalEvent*> Journal::select(const JournalFilter& filter) const {
    std::vector<const JournalEvent*> found;
    for (std::size_t age = firstAfter(filter.since); age < size_ && found.size() < filter.limit;
         ++age) {
        const JournalEvent& event = at(age);
        if (filter.matches(event)) found.push_back(&event);
    }
    return found;
}

std::size_t Journal::count(const JournalFilter& filter) const {
    std::size_t n = 0;
    for (std::size_t age = firstAfter(filter.since); age < size_; ++age) {
        if (filter.matches(at(age))) ++n;
    }
    return n;
}

void Journal::clear() {
    ring_.clear();
    head_ = 0;
    size_ = 0;
}

}  // namespace orvik
