#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/FaultHooks.h"

namespace orvik {

class TrafficObserver;

// What one connection has to send, in order and without a socket: per served
// line its replies, then its acknowledgement, the time they may leave and what
// follows them (a close or a reset). The line's fate is decided once, when it
// is served; the queue carries it out. Each outgoing event is told to the
// traffic observer when its bytes become ready for the socket.
class ReplyQueue {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    enum class End { none, close, reset };

    static constexpr int splitPauseMs = 1;

    ReplyQueue(int connection, Clock clock);

    // Between these two calls the line is dispatched; replies added meanwhile
    // are the line's own and leave right before its acknowledgement.
    void beginLine(const LineFate& fate);
    // failed: the acknowledgement carries status 1.
    void endLine(std::string_view line, bool failed, FaultHooks* faults, TrafficObserver* traffic);
    // A reply outside any line of this connection leaves after what is held.
    void addReply(std::string_view text, TrafficObserver* traffic);

    // Moves what is due to the bytes ready for the socket.
    void release(TrafficObserver* traffic);
    // The same, whatever the delays (an orderly close).
    void releaseAll(TrafficObserver* traffic);
    // Milliseconds until the next held bytes are due; nothing when none are held.
    std::optional<std::int64_t> untilNextRelease() const;

    std::string_view ready() const { return std::string_view(ready_).substr(readyStart_); }
    // The socket took n bytes of ready().
    void taken(std::size_t n);
    std::size_t unsent() const { return ready_.size() - readyStart_ + heldBytes_; }
    bool isEmpty() const { return unsent() == 0 && held_.empty(); }

    // False once a served line is to be followed by a close or reset: no
    // later line may be served.
    bool servesLines() const { return pendingEnd_ == End::none; }
    // The close or reset to carry out now: its line's bytes have all been taken.
    End dueEnd() const { return readyStart_ == ready_.size() ? releasedEnd_ : End::none; }

private:
    struct Event {
        bool isAck;
        std::string text;
        std::uint8_t changes;
    };
    struct Held {
        std::int64_t releaseAtMs;
        std::string bytes;
        std::vector<Event> events;  // told when the bytes are handed over
        End after;
    };

    void hold(Held held);
    void handOver(Held& held, TrafficObserver* traffic);
    void holdLine(std::string ack, TrafficObserver* traffic);

    int connection_;
    Clock clock_;
    std::string ready_;
    std::size_t readyStart_ = 0;
    std::deque<Held> held_;
    std::size_t heldBytes_ = 0;
    End pendingEnd_ = End::none;   // decided by a served line
    End releasedEnd_ = End::none;  // its line's bytes are ready
    // The line being served
    bool inLine_ = false;
    bool direct_ = false;  // no fault and nothing held: bytes are ready at once
    LineFate fate_;
    Held line_;
};

}  // namespace orvik
