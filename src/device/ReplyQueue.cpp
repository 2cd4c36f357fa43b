/*
 * Buffers one connection's outgoing bytes. A line with a plain fate, served while nothing is held,
 * writes straight into ready_. Any other line collects its replies and acknowledgement in line_
 * and is queued in held_. Each queued entry gets a release time no earlier than the entry before
 * it, so bytes never overtake one another. release and releaseAll move due entries into ready_ and
 * report their events to the traffic observer. Once an entry carrying a close or reset has been
 * handed over, nothing after it moves.
 */
#include "ReplyQueue.h"

#include <algorithm>

#include "hosts/TrafficObserver.h"
#include "protocol/Acknowledgement.h"

namespace orvik {

namespace {

// Sent bytes are dropped from the front once they are this many and at least
// half of the buffer, so that a long exchange does not move bytes per write.
constexpr std::size_t compactAfter = 64 * 1024;

// A fate is plain when it leaves the acknowledgement, its timing and the connection untouched;
// only then may a line bypass held_.
bool isPlain(const LineFate& fate) {
    return !fate.dropAck && !fate.garbleAck && !fate.splitAck && !fate.status1 &&
           fate.delayMs <= 0 && fate.after == LineFate::After::nothing;
}

ReplyQueue::End endOf(LineFate::After after) {
    switch (after) {
        case LineFate::After::close:
            return ReplyQueue::End::close;
        case LineFate::After::reset:
            return ReplyQueue::End::reset;
        case LineFate::After::nothing:
            break;
    }
    return ReplyQueue::End::none;
}

}  // namespace

ReplyQueue::ReplyQueue(int connection, Clock clock)
    : connection_(connection), clock_(std::move(clock)) {}

void ReplyQueue::beginLine(const LineFate& fate) {
    inLine_ = true;
    // Besides a plain fate, held_ must be empty, or this line's bytes would leave before the held
    // bytes of earlier lines.
    direct_ = isPlain(fate) && held_.empty();
    if (direct_) return;
    fate_ = fate;
    line_ = Held{};
}

void ReplyQueue::addReply(std::string_view text, TrafficObserver* traffic) {
    // After a served line has decided on a close or reset, replies outside a line are dropped;
    // replies of a line still being served are kept.
    if (pendingEnd_ != End::none && !inLine_) return;  // the connection is ending
    if (inLine_ && !direct_) {
        line_.bytes += text;
        const std::uint8_t changes = fate_.delayMs > 0 ? OutgoingChange::delayed : 0;
        line_.events.push_back({false, std::string(text), changes});
        return;
    }
    if (!held_.empty()) {
        // This reply takes the last entry's release time, so it cannot leave ahead of the bytes
        // already held.
        hold({held_.back().releaseAtMs,
              std::string(text),
              {{false, std::string(text), 0}},
              End::none});
        return;
    }
    ready_ += text;
    if (traffic) traffic->replySent(connection_, text, 0);
}

void ReplyQueue::endLine(std::string_view line, bool failed, FaultHooks* faults,
                         TrafficObserver* traffic) {
    inLine_ = false;
    if (direct_) {
        // The size before appending marks where the acknowledgement starts, so the observer gets
        // exactly the appended bytes.
        const std::size_t at = ready_.size();
        appendAcknowledgement(ready_, line, failed);
        if (traffic)
            traffic->acknowledgementSent(connection_, std::string_view(ready_).substr(at), 0);
        return;
    }
    std::string ack;
    appendAcknowledgement(ack, line, failed || fate_.status1);
    std::uint8_t changes = 0;
    if (fate_.status1) changes |= OutgoingChange::status1;
    if (fate_.delayMs > 0) changes |= OutgoingChange::delayed;
    if (fate_.garbleAck && faults) {
        faults->garble(ack);
        changes |= OutgoingChange::garbled;
    }
    const std::int64_t now = clock_();
    // Example: now=1000, delay 50, last held release 1200 gives max(1050, 1200) = 1200. With
    // nothing held and no delay, it gives 1000.
    line_.releaseAtMs =
        std::max(now + std::max(fate_.delayMs, 0), held_.empty() ? now : held_.back().releaseAtMs);
    line_.after = endOf(fate_.after);
    // Only the first decided end is kept; from then on servesLines() is false.
    if (pendingEnd_ == End::none) pendingEnd_ = line_.after;
    if (fate_.dropAck) {
        // A dropped acknowledgement adds no bytes, but the entry is still held so that the line's
        // replies, its end and the observer event go out.
        line_.events.push_back(
            {true, std::move(ack), std::uint8_t(changes | OutgoingChange::dropped)});
        hold(std::move(line_));
    } else if (fate_.splitAck && ack.size() > 1) {
        // Example: a 9-byte ack sends 4 bytes with the line's replies and the other 5 bytes 1 ms
        // later. The close or reset moves to the second part, and the full ack is reported with
        // it.
        const std::size_t half = ack.size() / 2;
        Held second{line_.releaseAtMs + splitPauseMs,
                    ack.substr(half),
                    {{true, ack, std::uint8_t(changes | OutgoingChange::split)}},
                    line_.after};
        line_.bytes.append(ack, 0, half);
        line_.after = End::none;
        hold(std::move(line_));
        hold(std::move(second));
    } else {
        line_.bytes += ack;
        line_.events.push_back({true, std::move(ack), changes});
        hold(std::move(line_));
    }
    // The moves above leave line_ in an unspecified state, so it is reset before the next line.
    line_ = Held{};
    // Releasing at once lets an entry whose release time is already due become ready without
    // waiting for a timer.
    release(traffic);
}

void ReplyQueue::hold(Held held) {
    heldBytes_ += held.bytes.size();
    held_.push_back(std::move(held));
}

void ReplyQueue::release(TrafficObserver* traffic) {
    if (held_.empty()) return;
    const std::int64_t now = clock_();
    // The loop stops after an entry whose end is a close or reset, so later entries stay held and
    // untilNextRelease returns nothing.
    while (!held_.empty() && releasedEnd_ == End::none && held_.front().releaseAtMs <= now) {
        handOver(held_.front(), traffic);
        held_.pop_front();
    }
}

void ReplyQueue::releaseAll(TrafficObserver* traffic) {
    while (!held_.empty() && releasedEnd_ == End::none) {
        handOver(held_.front(), traffic);
        held_.pop_front();
    }
}

void ReplyQueue::handOver(Held& held, TrafficObserver* traffic) {
    ready_ += held.bytes;
    heldBytes_ -= held.bytes.size();
    if (traffic) {
        for (const Event& event : held.events) {
            if (event.isAck) {
                traffic->acknowledgementSent(connection_, event.text, event.changes);
            } else {
                traffic->replySent(connection_, event.text, event.changes);
            }
        }
    }
    releasedEnd_ = held.after;
}

std::optional<std::int64_t> ReplyQueue::untilNextRelease() const {
    if (held_.empty() || releasedEnd_ != End::none) return std::nullopt;
    // An entry whose release time has already passed gives 0, never a negative wait.
    return std::max<std::int64_t>(held_.front().releaseAtMs - clock_(), 0);
}

void ReplyQueue::taken(std::size_t n) {
    readyStart_ += n;
    if (readyStart_ == ready_.size()) {
        ready_.clear();
        readyStart_ = 0;
    } else if (readyStart_ >= compactAfter && readyStart_ * 2 >= ready_.size()) {
        ready_.erase(0, readyStart_);
        readyStart_ = 0;
    }
}

}  // namespace orvik
