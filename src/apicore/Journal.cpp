/*
 * Keeps a device's traffic in one byte ring bounded both by event count and by bytes. Each
 * observer callback builds a JournalEvent and hands it to record(). record() stamps a sequence
 * number and time, trims the peer and text to fit the byte bound, enforces the event bound, asks
 * place() for an offset, and writes a Header followed by the text and peer bytes. place() appends,
 * wraps to offset 0, grows the allocation through grow(), or drops the oldest records. Readers
 * decode records with eventAt(); select() and count() use the consecutive sequence numbers to jump
 * to the first record after filter.since. With a capacity of zero nothing is stored, but events
 * are still numbered, timed and passed to the listener.
 */
#include "Journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "grid/ShortCopy.h"

namespace orvik {

using Kind = JournalEvent::Kind;
using Direction = JournalEvent::Direction;

namespace {

// Read before main() runs, so that times count from the program's start.
const auto programStart = std::chrono::steady_clock::now();

// The smallest ring grow() allocates: 64 KiB, or more when the first record needs it.
constexpr std::size_t firstAllocation = std::size_t{64} << 10;
// Record sizes are rounded up to this, so every header in the ring starts at a multiple of 8.
constexpr std::size_t recordAlignment = 8;
constexpr std::size_t maxPeerSize = 255;

// Rounds up to a multiple of 8: 45 becomes 48, and 48 stays 48.
std::size_t aligned(std::size_t size) {
    return (size + recordAlignment - 1) / recordAlignment * recordAlignment;
}

JournalEvent event(Kind kind, Direction direction, int connection, std::string_view text) {
    JournalEvent e;
    e.kind = kind;
    e.direction = direction;
    e.connection = connection;
    e.text = text;
    return e;
}

}  // namespace

// What a record holds before its text and peer bytes.
struct Journal::Header {
    std::uint64_t seq;
    std::int64_t tUs;
    std::uint32_t textSize;
    std::int32_t connection;
    std::int32_t faultId;
    std::uint16_t port;
    Kind kind;
    Direction direction;
    std::uint8_t changes;
    std::uint8_t faultKind;
    std::uint8_t peerSize;
    bool cut;
};

// The byte bound is raised to at least 1024. That keeps the room computed in record(), the bound
// minus the header minus up to 255 peer bytes, from going below zero. The ring itself is allocated
// on the first record.
Journal::Journal(std::size_t capacity, Clock clock, std::size_t byteCapacity)
    : capacity_(capacity),
      byteCapacity_(std::max(byteCapacity, minByteCapacity)),
      clock_(std::move(clock)) {}

Journal::~Journal() = default;

std::int64_t Journal::steadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now() - programStart).count();
}

void Journal::connectionOpened(int connection, const std::string& peer) {
    JournalEvent e = event(Kind::open, Direction::in, connection, {});
    e.peer = peer;
    record(e);
}

void Journal::connectionClosed(int connection, const std::string& reason) {
    JournalEvent e = event(Kind::close, Direction::in, connection, reason);
    record(e);
}

void Journal::lineReceived(int connection, std::string_view line) {
    ++linesReceived_;
    JournalEvent e = event(Kind::line, Direction::in, connection, line);
    record(e);
}

void Journal::acknowledgementSent(int connection, std::string_view ack, std::uint8_t changes) {
    JournalEvent e = event(Kind::ack, Direction::out, connection, ack);
    e.changes = changes;
    record(e);
}

void Journal::replySent(int connection, std::string_view reply, std::uint8_t changes) {
    JournalEvent e = event(Kind::reply, Direction::out, connection, reply);
    e.changes = changes;
    record(e);
}

void Journal::datagramReceived(int localPort, const std::string& peer, std::string_view payload) {
    JournalEvent e = event(Kind::datagram, Direction::in, 0, payload);
    e.port = static_cast<std::uint16_t>(localPort);
    e.peer = peer;
    record(e);
}

void Journal::datagramSent(int localPort, const std::string& peer, std::string_view payload) {
    JournalEvent e = event(Kind::datagram, Direction::out, 0, payload);
    e.port = static_cast<std::uint16_t>(localPort);
    e.peer = peer;
    record(e);
}

void Journal::faultFired(int faultId, std::uint8_t faultKind, int connection,
                         std::string_view subject) {
    JournalEvent e = event(Kind::fault, Direction::in, connection, subject);
    e.faultId = faultId;
    e.faultKind = faultKind;
    record(e);
}

void Journal::diagnosed(int connection, std::string_view peer, Diagnostic diagnostic,
                        std::string_view detail) {
    // The table sees every diagnosis. An event is recorded only when note() returns true, and
    // note() is given the sequence number that this event would receive.
    if (!diagnostics_.note(connection, peer, diagnostic, nextSeq_)) return;
    JournalEvent e = event(Kind::diagnostic, Direction::in, connection, detail);
    // The diagnostic code travels in the faultKind field; JSON output decodes it as "code" for
    // diagnostic events.
    e.faultKind = static_cast<std::uint8_t>(diagnostic);
    e.peer = peer;
    record(e);
}

void Journal::deviceDown(std::string_view reason) {
    JournalEvent e = event(Kind::down, Direction::in, 0, reason);
    record(e);
}

void Journal::deviceUp() {
    JournalEvent e = event(Kind::up, Direction::in, 0, {});
    record(e);
}

// Reading the clock costs as much as recording an event; one reading serves
// a burst of lines and their acknowledgements.
void Journal::burstStarted() { burstUs_ = clock_(); }

void Journal::record(JournalEvent& e) {
    // Numbered even when nothing is stored, so lastSeq() counts every event. The numbers of the
    // kept records stay consecutive, which firstAfter() relies on.
    e.seq = nextSeq_++;
    // Inside a burst, every event shares the time read at burstStarted(); a burstUs_ of -1 means
    // no burst is open.
    e.tUs = burstUs_ >= 0 ? burstUs_ : clock_();
    lastActivityUs_ = e.tUs;
    if (capacity_ > 0) {
        // Capped at 255 bytes so the length fits the uint8 peerSize in the header.
        e.peer = e.peer.substr(0, maxPeerSize);
        // The text keeps at most the bound minus the header and the peer. With the minimum bound
        // of 1024 and a 20-byte peer, the text is cut to 1004 - sizeof(Header) bytes and marked
        // cut.
        const std::size_t room = byteCapacity_ - sizeof(Header) - e.peer.size();
        if (e.text.size() > room) {
            e.text = e.text.substr(0, room);
            e.cut = true;
        }
        while (offsets_.size() >= capacity_) dropOldest();
        // Header, text and peer, rounded up to 8 bytes, so the next record's header stays aligned.
        const std::size_t size = aligned(sizeof(Header) + e.text.size() + e.peer.size());
        const std::size_t at = place(size);
        // Records are aligned for their header, which is written in place.
        char* bytes = ring_.get() + at;
        // Written with placement new at an 8-aligned offset; eventAt() copies it back out with
        // memcpy.
        new (bytes) Header{e.seq,
                           e.tUs,
                           static_cast<std::uint32_t>(e.text.size()),
                           e.connection,
                           e.faultId,
                           e.port,
                           e.kind,
                           e.direction,
                           e.changes,
                           e.faultKind,
                           static_cast<std::uint8_t>(e.peer.size()),
                           e.cut};
        copyShortText(bytes + sizeof(Header), e.text);
        // The peer follows the text directly, which is where eventAt() looks for it, at textSize
        // bytes past the header.
        copyShortText(bytes + sizeof(Header) + e.text.size(), e.peer);
        offsets_.push_back({at, size});
        end_ = at + size;
        bytesUsed_ += size;
    }
    // The listener reads the bytes where they came from, not the copy just made.
    if (listener_) listener_(e);
}

// Where a record of recordSize bytes goes: at the end while there is room;
// at the start again while the ring is at most half full (so that a journal
// bounded by its event count stays small and warm in the cache); in a larger
// ring while it may grow; else the oldest records make way.
std::size_t Journal::place(std::size_t recordSize) {
    // Repeats until the record fits; each pass grows the ring, wraps it or drops a record, so the
    // free space changes every time.
    for (;;) {
        if (fitsAt(end_, recordSize)) return end_;
        // For example, with 64 KiB allocated, 20 KiB used and a 1 KiB record, 21 ≤ 32 KiB, so the
        // ring may wrap to offset 0 instead of growing.
        const bool roomy = bytesUsed_ + recordSize <= allocated_ / 2;
        // Grows while below the bound if the ring is over half full, has already wrapped (it
        // cannot wrap a second time), or is empty.
        if (allocated_ < byteCapacity_ && (!roomy || wrapped_ || offsets_.empty())) {
            grow(bytesUsed_ + recordSize);
        } else if (!wrapped_ && !offsets_.empty()) {
            // wrapAt_ remembers where the older records end, so that grow() can copy that stretch
            // first.
            wrapAt_ = end_;
            end_ = 0;
            wrapped_ = true;
        } else {
            // At full size, or when wrapping is not an option: the oldest records are dropped
            // until the gap before the new oldest record, or the tail, is large enough.
            dropOldest();
        }
    }
}

bool Journal::fitsAt(std::size_t at, std::size_t recordSize) const {
    // Before a wrap, free space runs to the end of the allocation. After a wrap, new records may
    // only reach the start of the oldest record. offsets_ is never empty while wrapped, because
    // dropOldest() clears wrapped_ when it empties.
    if (!wrapped_) return at + recordSize <= allocated_;
    return at + recordSize <= offsets_.front().offset;
}

// Moves the kept records, oldest first, to the start of a larger ring.
void Journal::grow(std::size_t needed) {
    // Grows by at least double, capped at the byte bound. For example, with 64 KiB allocated and
    // 70 KiB needed: max(140, 128, 64) gives 140 KiB.
    const std::size_t size =
        std::min(byteCapacity_, std::max({needed * 2, allocated_ * 2, firstAllocation}));
    // Left uninitialised; only the bytes copied in below are ever read.
    auto larger = std::make_unique_for_overwrite<char[]>(size);
    std::size_t to = 0;
    const auto move = [&](std::size_t from, std::size_t until) {
        if (until <= from) return;
        std::memcpy(larger.get() + to, ring_.get() + from, until - from);
        to += until - from;
    };
    if (!offsets_.empty()) {
        // Records from first up to oldEnd move down by first. Records after the wrap, at offsets
        // below first, follow them, shifted by oldEnd - first. With first 1000, wrapAt_ 5000 and
        // end_ 800, a record at 1200 moves to 200 and one at 0 moves to 4000.
        const std::size_t first = offsets_.front().offset;
        const std::size_t oldEnd = wrapped_ ? wrapAt_ : end_;
        move(first, oldEnd);
        if (wrapped_) move(0, end_);
        for (Slot& slot : offsets_) {
            slot.offset =
                slot.offset >= first ? slot.offset - first : slot.offset + (oldEnd - first);
        }
    }
    ring_ = std::move(larger);
    allocated_ = size;
    end_ = to;
    wrapped_ = false;
}

void Journal::dropOldest() {
    if (offsets_.empty()) return;
    const Slot oldest = offsets_.front();
    offsets_.pop_front();
    bytesUsed_ -= oldest.size;
    ++dropped_;
    // An empty ring starts again at offset 0 and is no longer wrapped.
    if (offsets_.empty()) {
        end_ = 0;
        wrapped_ = false;
    } else if (wrapped_ && offsets_.front().offset < oldest.offset) {
        wrapped_ = false;  // the records before the wrap are all gone
    }
}

JournalEvent Journal::eventAt(std::size_t index) const {
    // index must be below size(); 0 is the oldest record kept.
    const char* bytes = ring_.get() + offsets_[index].offset;
    Header header;
    // Copied out rather than cast, so the header can be read from any byte position.
    std::memcpy(&header, bytes, sizeof header);
    JournalEvent e;
    e.seq = header.seq;
    e.tUs = header.tUs;
    e.kind = header.kind;
    e.direction = header.direction;
    e.changes = header.changes;
    e.connection = header.connection;
    e.port = header.port;
    e.faultId = header.faultId;
    e.faultKind = header.faultKind;
    e.cut = header.cut;
    // These views point into ring_ and stay valid only until a later record() overwrites the bytes
    // or grow() replaces the ring.
    e.text = std::string_view(bytes + sizeof header, header.textSize);
    e.peer = std::string_view(bytes + sizeof header + header.textSize, header.peerSize);
    return e;
}

// Sequence numbers in the ring are consecutive, so the start is computed.
std::size_t Journal::firstAfter(std::uint64_t seq) const {
    if (offsets_.empty()) return 0;
    // For example, with the oldest at 100 and since 103, skip is 4, and index 4 holds 104, the
    // first event after since.
    const std::uint64_t oldest = eventAt(0).seq;
    if (seq < oldest) return 0;
    const std::uint64_t skip = seq - oldest + 1;
    // A since at or beyond the newest record yields size(), so nothing is scanned.
    return skip >= offsets_.size() ? offsets_.size() : static_cast<std::size_t>(skip);
}

std::vector<JournalEvent> Journal::select(const JournalFilter& filter) const {
    std::vector<JournalEvent> found;
    // Stops scanning once limit matches are found; count() ignores limit.
    for (std::size_t index = firstAfter(filter.since);
         index < offsets_.size() && found.size() < filter.limit; ++index) {
        JournalEvent e = eventAt(index);
        if (filter.matches(e)) found.push_back(e);
    }
    return found;
}

std::size_t Journal::count(const JournalFilter& filter) const {
    std::size_t n = 0;
    for (std::size_t index = firstAfter(filter.since); index < offsets_.size(); ++index) {
        if (filter.matches(eventAt(index))) ++n;
    }
    return n;
}

void Journal::clear() {
    // Frees the ring but keeps nextSeq_, dropped_ and linesReceived_, so sequence numbers continue
    // after a clear.
    offsets_.clear();
    ring_.reset();
    allocated_ = 0;
    end_ = 0;
    wrapped_ = false;
    bytesUsed_ = 0;
}

}  // namespace orvik
