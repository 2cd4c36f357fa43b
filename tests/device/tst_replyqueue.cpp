/*
 * Tests ReplyQueue, which holds the acknowledgements and replies of served lines and releases them
 * for writing as each line's LineFate dictates: delayed, dropped, garbled, split into two writes,
 * sent with status 1, or followed by a close or a reset. play drives one queue on a fake
 * millisecond clock. On each tick it releases what is due, takes the ready bytes, and then serves
 * that tick's lines through beginLine, an optional addReply and endLine. Recorder stamps each
 * acknowledgement and reply the queue reports with the fake time, and Garbler supplies the garbled
 * text. The later tests call the queue directly to check ordering behind held bytes, a half close
 * and releaseAll.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ReplyQueue.h"
#include "hosts/TrafficObserver.h"

using namespace orvik;
using End = ReplyQueue::End;

namespace {

// Records what the queue tells, with the fake time it was told at.
class Recorder : public TrafficObserver {
public:
    // Holds a reference to the fake clock, so each stamp shows the time the event was reported,
    // not the time the recorder was made.
    explicit Recorder(const std::int64_t& now) : now_(now) {}

    void burstStarted() override {}
    void burstEnded() override {}
    void connectionOpened(int, const std::string&) override {}
    void connectionClosed(int, const std::string&) override {}
    void lineReceived(int, std::string_view) override {}
    // Only acknowledgements and replies are recorded; every other event is ignored.
    void acknowledgementSent(int, std::string_view ack, std::uint8_t changes) override {
        told.push_back(stamp("ack", ack, changes));
    }
    void replySent(int, std::string_view reply, std::uint8_t changes) override {
        told.push_back(stamp("reply", reply, changes));
    }
    void datagramReceived(int, const std::string&, std::string_view) override {}
    void datagramSent(int, const std::string&, std::string_view) override {}

    std::vector<std::string> told;

private:
    // Stamps read as time, kind, text and change flags, for example "0 ack :a,0,\r 0".
    std::string stamp(const char* kind, std::string_view text, std::uint8_t changes) const {
        return std::to_string(now_) + " " + kind + " " + std::string(text) + " " +
               std::to_string(changes);
    }
    const std::int64_t& now_;
};

// Turns garbled acknowledgements into a fixed, recognisable text.
class Garbler : public FaultHooks {
public:
    // Only garble matters for these tests; the other hooks return defaults.
    LineFate lineArrived(int, std::string_view) override { return {}; }
    void garble(std::string& ack) override { ack = "#garbled\r"; }
    bool answerDiscovery() override { return true; }
    DatagramFate meterDatagram() override { return {}; }
};

// One served line: its fate, whether it asks for a reply, and when it comes.
struct Line {
    std::int64_t atMs;
    std::string text;
    LineFate fate = {};
    bool replies = false;  // as ?gppmid does
};

// What left, as (time, bytes) in the order the socket took it.
struct Wire {
    std::int64_t atMs;
    std::string bytes;
    bool operator==(const Wire&) const = default;
};

// Shows carriage returns as '|' so that gtest failure messages stay on one line; it is used only
// when gtest prints a Wire.
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Wire& w) {
    std::string shown = w.bytes;
    for (char& c : shown) {
        if (c == '\r') c = '|';
    }
    return out << w.atMs << ":" << shown;
}

struct Played {
    std::vector<Wire> wire;
    std::vector<std::string> told;
    End end = End::none;
    // Stays -1 until the queue first reports a due end; only that first end and its tick are kept.
    std::int64_t endAtMs = -1;
    std::vector<std::string> served;
};

// Serves lines at their times (while the queue still serves lines) and steps
// the fake clock 1 ms at a time up to untilMs, taking ready bytes at once.
Played play(const std::vector<Line>& lines, std::int64_t untilMs) {
    // now is shared by reference with the queue's clock, the recorder and take, so advancing it
    // moves all three.
    std::int64_t now = 0;
    ReplyQueue queue(3, [&now] { return now; });
    Recorder recorder(now);
    Garbler garbler;
    Played run;
    std::size_t next = 0;
    // taken is called even when nothing is ready, reporting zero bytes consumed.
    const auto take = [&] {
        const std::string_view ready = queue.ready();
        if (!ready.empty()) run.wire.push_back({now, std::string(ready)});
        queue.taken(ready.size());
        if (queue.dueEnd() != End::none && run.end == End::none) {
            run.end = queue.dueEnd();
            run.endAtMs = now;
        }
    };
    // Each tick releases and takes what is due before serving that tick's lines, so released bytes
    // are recorded at the tick they became due.
    for (; now <= untilMs; ++now) {
        queue.release(&recorder);
        take();
        // Lines must be in nondecreasing time order: a line earlier than the one before it never
        // matches now and holds back all later lines.
        while (next < lines.size() && lines[next].atMs == now) {
            const Line& line = lines[next++];
            // Once the queue stops serving lines, as after a close, later lines are skipped and
            // not counted as served.
            if (!queue.servesLines()) continue;
            run.served.push_back(line.text);
            // Adding the reply between beginLine and endLine ties it to this line, so it leaves
            // ahead of the line's acknowledgement.
            queue.beginLine(line.fate);
            if (line.replies) queue.addReply("reply\r", &recorder);
            queue.endLine(line.text, false, &garbler, &recorder);
            take();
        }
    }
    run.told = recorder.told;
    return run;
}

LineFate delay(int ms) { return {.delayMs = ms}; }

}  // namespace

TEST(ReplyQueue, EachFateAloneAndCombined) {
    using After = LineFate::After;
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<Wire> wire;
        End end;
        std::int64_t endAtMs;
        std::size_t served;
    };
    // Each case gives its lines, the expected writes with their times, the end and its time, and
    // how many lines were served. A delayed line holds back everything queued after it. In the
    // last case %b's own 10 ms would end at 11, but it waits behind %a until 50, and the reset
    // comes at 50 with it.
    const std::vector<Case> cases = {
        {"plain lines leave at once, reply first",
         {{0, "?gppmid", {}, true}, {2, "%sgain,1"}},
         {{0, "reply\r:gppmid,0,\r"}, {2, ":sgain,0,1\r"}},
         End::none,
         -1,
         2},
        {"delay holds the reply with its acknowledgement",
         {{0, "?gppmid", delay(40), true}},
         {{40, "reply\r:gppmid,0,\r"}},
         End::none,
         -1,
         1},
        {"a plain line waits behind a delayed one",
         {{0, "%a", delay(30)}, {5, "%b"}},
         {{30, ":a,0,\r:b,0,\r"}},
         End::none,
         -1,
         2},
        {"drop sends nothing, later lines go on",
         {{0, "%a", {.dropAck = true}}, {1, "%b"}},
         {{1, ":b,0,\r"}},
         End::none,
         -1,
         2},
        {"garble sends the garbled text",
         {{0, "%a", {.garbleAck = true}}},
         {{0, "#garbled\r"}},
         End::none,
         -1,
         1},
        {"split leaves in two writes a millisecond apart",
         {{0, "%abc", {.splitAck = true}}},
         {{0, ":abc"}, {1, ",0,\r"}},
         End::none,
         -1,
         1},
        {"status 1", {{0, "%a", {.status1 = true}}}, {{0, ":a,1,\r"}}, End::none, -1, 1},
        {"close after: no later line is served",
         {{0, "%a", {.after = After::close}}, {0, "%b"}, {3, "%c"}},
         {{0, ":a,0,\r"}},
         End::close,
         0,
         1},
        {"delay and close after: the close follows the delayed bytes",
         {{0, "%a", {.delayMs = 40, .after = After::close}}, {10, "%b"}},
         {{40, ":a,0,\r"}},
         End::close,
         40,
         1},
        {"split and delay",
         {{0, "%abc", {.splitAck = true, .delayMs = 20}}},
         {{20, ":abc"}, {21, ",0,\r"}},
         End::none,
         -1,
         1},
        {"split and close after: the close follows the second half",
         {{0, "%abc", {.splitAck = true, .after = After::close}}},
         {{0, ":abc"}, {1, ",0,\r"}},
         End::close,
         1,
         1},
        {"drop and reset after: nothing, then the reset",
         {{0, "%a"}, {2, "%b", {.dropAck = true, .after = After::reset}}, {3, "%c"}},
         {{0, ":a,0,\r"}},
         End::reset,
         2,
         2},
        {"delay and reset after while an earlier delay waits",
         {{0, "%a", delay(50)}, {1, "%b", {.delayMs = 10, .after = After::reset}}},
         {{50, ":a,0,\r:b,0,\r"}},
         End::reset,
         50,
         2},
    };
    // Each case runs on its own queue for 100 ms, past every delay in the table.
    for (const Case& c : cases) {
        const Played run = play(c.lines, 100);
        EXPECT_EQ(run.wire, c.wire) << c.name;
        EXPECT_EQ(run.end, c.end) << c.name;
        EXPECT_EQ(run.endAtMs, c.endAtMs) << c.name;
        EXPECT_EQ(run.served.size(), c.served) << c.name;
    }
}

// Outgoing events are told when their bytes are handed over, with the faults
// that changed them; a dropped acknowledgement is told as not sent.
TEST(ReplyQueue, TellsEventsWhenHandedOver) {
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::string> told;
    };
    // The last number is the OutgoingChange value of the fault, or 0 for plain events; a split
    // acknowledgement is reported once, at 1 ms, when its second half is taken.
    const std::vector<Case> cases = {
        {"plain", {{0, "?gppmid", {}, true}}, {"0 reply reply\r 0", "0 ack :gppmid,0,\r 0"}},
        {"delayed",
         {{0, "?gppmid", delay(30), true}},
         {"30 reply reply\r " + std::to_string(OutgoingChange::delayed),
          "30 ack :gppmid,0,\r " + std::to_string(OutgoingChange::delayed)}},
        {"dropped",
         {{0, "%a", {.dropAck = true}}},
         {"0 ack :a,0,\r " + std::to_string(OutgoingChange::dropped)}},
        {"garbled",
         {{0, "%a", {.garbleAck = true}}},
         {"0 ack #garbled\r " + std::to_string(OutgoingChange::garbled)}},
        {"split, told once complete",
         {{0, "%a", {.splitAck = true}}},
         {"1 ack :a,0,\r " + std::to_string(OutgoingChange::split)}},
    };
    for (const Case& c : cases) EXPECT_EQ(play(c.lines, 100).told, c.told) << c.name;
}

// A reply to a line of another connection leaves behind what this one holds.
TEST(ReplyQueue, ForeignReplyWaitsBehindHeldBytes) {
    std::int64_t now = 0;
    ReplyQueue queue(1, [&now] { return now; });
    // The reply added after this delayed line has no line of its own, yet it still waits behind
    // the held acknowledgement; untilNextRelease reports the 20 ms left.
    queue.beginLine(delay(20));
    queue.endLine("%a", false, nullptr, nullptr);
    queue.addReply("meters\r", nullptr);
    EXPECT_TRUE(queue.ready().empty());
    EXPECT_EQ(queue.untilNextRelease(), 20);
    now = 20;
    queue.release(nullptr);
    EXPECT_EQ(queue.ready(), ":a,0,\rmeters\r");
}

// The peer half-closed while delayed acknowledgements wait: they still leave
// at their time, nothing is lost, and only then is the queue empty.
TEST(ReplyQueue, HalfCloseWhileDelayedAcknowledgementsWait) {
    std::int64_t now = 0;
    ReplyQueue queue(1, [&now] { return now; });
    // Both lines are delayed 30 ms; the ?gppmid reply is added before its endLine, so it leaves
    // ahead of its acknowledgement.
    for (const char* line : {"%a", "?gppmid"}) {
        queue.beginLine(delay(30));
        if (std::string_view(line) == "?gppmid") queue.addReply("reply\r", nullptr);
        queue.endLine(line, false, nullptr, nullptr);
    }
    EXPECT_FALSE(queue.isEmpty());
    now = 29;
    // At 29 ms nothing is ready, and at 30 all three pieces come in the order they were queued.
    queue.release(nullptr);
    EXPECT_TRUE(queue.ready().empty());
    now = 30;
    queue.release(nullptr);
    EXPECT_EQ(queue.ready(), ":a,0,\rreply\r:gppmid,0,\r");
    queue.taken(queue.ready().size());
    // The queue is empty only after the bytes are taken, and no close or reset is due.
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.dueEnd(), End::none);
}

// An orderly close sends what is held at once.
TEST(ReplyQueue, ReleaseAllIgnoresDelays) {
    std::int64_t now = 0;
    ReplyQueue queue(1, [&now] { return now; });
    queue.beginLine(delay(500));
    queue.endLine("%a", false, nullptr, nullptr);
    // The 500 ms delay is ignored, and no release is left scheduled.
    queue.releaseAll(nullptr);
    EXPECT_EQ(queue.ready(), ":a,0,\r");
    EXPECT_FALSE(queue.untilNextRelease());
}
