/*
 * Tests FaultPlan, which decides how the added fault rules act on each arriving control line
 * (LineFate), each discovery request and each meter datagram. It also tests FaultRule validation,
 * naming and defaults. add returns an id; a fault stays listed in faults() after its count or
 * duration ends, and it can be removed by id. A FakeClock lets a test move time by hand for timed
 * faults, and seeds make jitter and garbling repeat exactly. A fired listener is told of each
 * firing together with the line it acted on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FaultPlan.h"

using namespace orvik;
using Kind = FaultRule::Kind;

namespace {

// The clock lambda captures this, so the FakeClock must outlive the plan that uses it; tests
// advance time by changing ms.
struct FakeClock {
    std::int64_t ms = 1000;
    FaultPlan::Clock clock() {
        return [this] { return ms; };
    }
};

FaultRule rule(Kind kind) {
    FaultRule s;
    s.kind = kind;
    return s;
}

// at(0) throws std::out_of_range on a plan with no faults instead of reading past the end.
const FaultPlan::Fault& only(const FaultPlan& plan) { return plan.faults().at(0); }

}  // namespace

// Each kind is added alone with ms 250, and only delayAck turns that into delayMs. ignoreLines
// reports apply false. Every kind still counts as fired once, and none of these line kinds touches
// discovery or meter datagrams.
TEST(FaultPlan, EachLineKindShapesTheFate) {
    struct Case {
        Kind kind;
        bool apply, status1, dropAck, garbleAck, splitAck;
        int delayMs;
        LineFate::After after;
    };
    const std::vector<Case> cases = {
        {Kind::delayAck, true, false, false, false, false, 250, LineFate::After::nothing},
        {Kind::dropAck, true, false, true, false, false, 0, LineFate::After::nothing},
        {Kind::status1, true, true, false, false, false, 0, LineFate::After::nothing},
        {Kind::garbleAck, true, false, false, true, false, 0, LineFate::After::nothing},
        {Kind::splitAck, true, false, false, false, true, 0, LineFate::After::nothing},
        {Kind::ignoreLines, false, false, false, false, false, 0, LineFate::After::nothing},
        {Kind::closeAfter, true, false, false, false, false, 0, LineFate::After::close},
        {Kind::resetAfter, true, false, false, false, false, 0, LineFate::After::reset},
    };
    for (const Case& c : cases) {
        FaultPlan plan(1);
        FaultRule s = rule(c.kind);
        s.ms = 250;
        plan.add(s);
        const LineFate fate = plan.lineArrived(1, "%sgain");
        SCOPED_TRACE(faultKindName(c.kind));
        EXPECT_EQ(fate.apply, c.apply);
        EXPECT_EQ(fate.status1, c.status1);
        EXPECT_EQ(fate.dropAck, c.dropAck);
        EXPECT_EQ(fate.garbleAck, c.garbleAck);
        EXPECT_EQ(fate.splitAck, c.splitAck);
        EXPECT_EQ(fate.delayMs, c.delayMs);
        EXPECT_EQ(fate.after, c.after);
        EXPECT_EQ(only(plan).fired, 1);
        EXPECT_TRUE(plan.answerDiscovery());
        EXPECT_FALSE(plan.meterDatagram().drop);
    }
}

TEST(FaultPlan, TargetsByWordAndConnection) {
    FaultPlan plan(1);
    FaultRule s = rule(Kind::dropAck);
    s.word = "%SGAIN";
    s.connection = 2;
    plan.add(s);
    // The word comparison ignores case (%SGAIN matches %sgain), and both the word and the
    // connection must match. The two misses are not firings, so fired ends at 1.
    EXPECT_FALSE(plan.lineArrived(1, "%sgain").dropAck);
    EXPECT_FALSE(plan.lineArrived(2, "%slabel").dropAck);
    EXPECT_TRUE(plan.lineArrived(2, "%sgain").dropAck);
    EXPECT_EQ(only(plan).fired, 1);
}

// The clock starts at 1000 and steps 200 per line. Lines at 1000, 1200 and 1400 fall inside the
// timed fault's 500 ms, while the line at 1600 is 600 ms after it began and passes. The counted
// fault acts on the first two lines only. Both faults stay listed but are inactive.
TEST(FaultPlan, CountAndDurationEndAFaultWhichStaysListed) {
    FakeClock time;
    FaultPlan plan(1, time.clock());
    FaultRule counted = rule(Kind::status1);
    counted.count = 2;
    FaultRule timed = rule(Kind::dropAck);
    timed.durationMs = 500;
    plan.add(counted);
    plan.add(timed);

    std::vector<bool> status, dropped;
    for (int i = 0; i < 3; ++i) {
        const LineFate fate = plan.lineArrived(1, "x");
        status.push_back(fate.status1);
        dropped.push_back(fate.dropAck);
        time.ms += 200;
    }
    EXPECT_EQ(status, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(dropped, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(plan.lineArrived(1, "x").dropAck);  // 600 ms after it began
    ASSERT_EQ(plan.faults().size(), 2u);
    EXPECT_FALSE(plan.isActive(plan.faults()[0]));
    EXPECT_FALSE(plan.isActive(plan.faults()[1]));
    // The timed fault fired three times; the fourth line, outside its window, was not a firing.
    EXPECT_EQ(plan.faults()[1].fired, 3);
}

TEST(FaultPlan, CloseAfterActsOnEveryNthMatchingLine) {
    FaultPlan plan(1);
    FaultRule s = rule(Kind::closeAfter);
    s.after = 3;
    s.count = 2;
    plan.add(s);
    std::vector<bool> closes;
    for (int i = 0; i < 9; ++i) closes.push_back(plan.lineArrived(1, "x").after == LineFate::After::close);
    EXPECT_EQ(closes, (std::vector<bool>{false, false, true, false, false, true, false, false, false}));
}

// Delays lie in [ms, ms + jitterMs] = [100, 150]. With no seed of its own, the fault's seed is the
// plan's base seed plus the fault id, so base 7 with id 1 gives the same sequence as seed 8.
// Another base seed gives another sequence.
TEST(FaultPlan, SeededJitterRepeatsAndStaysInBounds) {
    auto delays = [](std::optional<std::uint64_t> base, std::optional<std::uint64_t> own) {
        FaultPlan plan(base);
        FaultRule s = rule(Kind::delayAck);
        s.ms = 100;
        s.jitterMs = 50;
        s.seed = own;
        plan.add(s);
        std::vector<int> out;
        for (int i = 0; i < 20; ++i) out.push_back(plan.lineArrived(1, "x").delayMs);
        return out;
    };
    const auto first = delays(7, std::nullopt);
    EXPECT_EQ(first, delays(7, std::nullopt));
    EXPECT_EQ(delays(std::nullopt, 8), first);  // base seed plus the fault id 1
    EXPECT_NE(first, delays(9, std::nullopt));
    for (int d : first) {
        EXPECT_GE(d, 100);
        EXPECT_LE(d, 150);
    }
}

// Garbling keeps the length and the final carriage return, changes at least one byte, and gives
// the same result for the same seed. The ack "a\r" leaves a single byte that must change.
TEST(FaultPlan, GarbleChangesBytesButKeepsTheLineEnd) {
    auto garbled = [](std::uint64_t seed, std::string ack) {
        FaultPlan plan(seed);
        plan.add(rule(Kind::garbleAck));
        plan.lineArrived(1, "x");
        plan.garble(ack);
        return ack;
    };
    for (const std::string& ack : {std::string(":sgain,0,0,5,-3,0,0\r"), std::string("a\r")}) {
        const std::string out = garbled(3, ack);
        EXPECT_EQ(out.size(), ack.size());
        EXPECT_NE(out, ack);
        EXPECT_EQ(out.back(), '\r');
        EXPECT_EQ(out, garbled(3, ack));
    }
}

// A noDiscovery fault with count 1 silences only one discovery request. Meter faults combine: a
// delay of 40 and then a drop both show in the datagram's fate. Removing an id a second time
// returns false, and meter faults never change a line's fate.
TEST(FaultPlan, DiscoveryAndMeterFaults) {
    FaultPlan plan(1);
    FaultRule quiet = rule(Kind::noDiscovery);
    quiet.count = 1;
    plan.add(quiet);
    EXPECT_FALSE(plan.answerDiscovery());
    EXPECT_TRUE(plan.answerDiscovery());

    FaultRule late = rule(Kind::delayMeter);
    late.ms = 40;
    const int lateId = plan.add(late);
    EXPECT_EQ(plan.meterDatagram().delayMs, 40);
    const int dropId = plan.add(rule(Kind::dropMeter));
    EXPECT_TRUE(plan.meterDatagram().drop);
    EXPECT_TRUE(plan.remove(dropId));
    EXPECT_FALSE(plan.remove(dropId));
    EXPECT_FALSE(plan.meterDatagram().drop);
    EXPECT_FALSE(plan.lineArrived(1, "x").dropAck);
    EXPECT_TRUE(plan.remove(lateId));
    EXPECT_EQ(plan.meterDatagram().delayMs, 0);
}

// A reboot fires as soon as it is added, counts as fired once and is inactive at once, so later
// lines are left alone.
TEST(FaultPlan, RebootFiresOnceAtOnce) {
    FaultPlan plan(1);
    plan.add(rule(Kind::reboot));
    EXPECT_EQ(only(plan).fired, 1);
    EXPECT_FALSE(plan.isActive(only(plan)));
    EXPECT_EQ(plan.lineArrived(1, "x").after, LineFate::After::nothing);
}

// problem() returns an empty string for a valid rule and a reason otherwise. The cases show which
// fields each kind may carry: after only on close-after, no seed or after on drop-ack, no word on
// discovery faults, no count or ms on a reboot. Connection -1 is accepted.
TEST(FaultRule, Problems) {
    struct Case {
        const char* name;
        FaultRule rule;
        bool fine;
    };
    FaultRule base;
    auto with = [&](auto change) {
        FaultRule s = base;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"plain", base, true},
        {"negative ms", with([](FaultRule& s) { s.ms = -1; }), false},
        {"huge jitter", with([](FaultRule& s) { s.jitterMs = 600001; }), false},
        {"zero count", with([](FaultRule& s) { s.count = 0; }), false},
        {"after on a delay", with([](FaultRule& s) { s.after = 2; }), false},
        {"after on close", with([](FaultRule& s) { s.kind = Kind::closeAfter; s.after = 2; }), true},
        {"zero duration", with([](FaultRule& s) { s.durationMs = 0; }), false},
        {"word on discovery", with([](FaultRule& s) { s.kind = Kind::noDiscovery; s.word = "x"; }), false},
        {"empty word", with([](FaultRule& s) { s.word = ""; }), false},
        {"count on a reboot", with([](FaultRule& s) { s.kind = Kind::reboot; s.count = 2; }), false},
        {"ms on a reboot", with([](FaultRule& s) { s.kind = Kind::reboot; s.ms = 5; }), false},
        {"seed on drop-ack", with([](FaultRule& s) { s.kind = Kind::dropAck; s.seed = 1; }), false},
        {"after on drop-ack", with([](FaultRule& s) { s.kind = Kind::dropAck; s.after = 1; }), false},
        {"the test button's connection", with([](FaultRule& s) { s.connection = -1; }), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rule.problem().empty(), c.fine) << c.name;
    for (const char* name : {"delay-ack", "reboot", "no-discovery"}) {
        ASSERT_TRUE(faultKindFromName(name));
        EXPECT_STREQ(faultKindName(*faultKindFromName(name)), name);
    }
    // Names are matched with their case, so "Delay-Ack" is refused.
    EXPECT_FALSE(faultKindFromName("Delay-Ack"));
}

// fillDefaults gives a reboot defaultRebootMs as its duration and a close-after an after of 1, and
// leaves drop-ack with neither. faultKindNeeds and faultKindUses report, per kind, which fields
// are required or allowed.
TEST(FaultRule, KindsShowTheirDefaults) {
    FaultRule reboot{.kind = Kind::reboot};
    reboot.fillDefaults();
    EXPECT_EQ(reboot.durationMs, FaultRule::defaultRebootMs);
    FaultRule close{.kind = Kind::closeAfter};
    close.fillDefaults();
    EXPECT_EQ(close.after, 1);
    FaultRule drop{.kind = Kind::dropAck};
    drop.fillDefaults();
    EXPECT_FALSE(drop.after || drop.durationMs);
    EXPECT_TRUE(faultKindNeeds(Kind::delayMeter, FaultRule::Field::ms));
    EXPECT_FALSE(faultKindUses(Kind::reboot, FaultRule::Field::count));
}

// Each firing is told with the line it acted on; a close-after that lets a
// line pass has not fired.
TEST(FaultPlan, TellsEachFiringWithItsLine) {
    FaultPlan plan(1);
    std::vector<std::string> told;
    plan.setFiredListener(
        [&](const FaultPlan::Fault& fault, int connection, std::string_view line) {
            told.push_back(std::to_string(fault.id) + " " + faultKindName(fault.rule.kind) + " " +
                           std::to_string(connection) + " " + std::string(line));
        });
    FaultRule close = rule(Kind::closeAfter);
    close.after = 2;
    plan.add(close);
    FaultRule drop = rule(Kind::dropAck);
    drop.word = "%slabel";
    plan.add(drop);
    plan.add(rule(Kind::noDiscovery));
    plan.lineArrived(4, "%sgain,0,1,0");
    plan.lineArrived(4, "%slabel,0,1,A");
    plan.answerDiscovery();
    EXPECT_EQ(told, (std::vector<std::string>{
                        "1 close-after 4 %slabel,0,1,A", "2 drop-ack 4 %slabel,0,1,A",
                        "3 no-discovery " + std::to_string(FaultPlan::noConnection) + " "}));
}
