/*
 * Tests JournalFilter::matches on single hand-built events, one criterion at a time. It also
 * covers the peer criterion, which learns connection numbers from open events passed to follow,
 * the errors from pattern compilation, and how the status field of an acknowledgement is read. The
 * event helper gives lines and opens the direction in, every other kind the direction out, and seq
 * 5. Each case builds its filter through a std::function, so every check gets a fresh filter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "JournalFilter.h"

using namespace orvik;
using Kind = JournalEvent::Kind;

namespace {

JournalEvent event(Kind kind, const char* text, int connection = 1, const char* peer = "") {
    JournalEvent e;
    e.seq = 5;
    e.kind = kind;
    e.direction = kind == Kind::line || kind == Kind::open ? JournalEvent::Direction::in
                                                           : JournalEvent::Direction::out;
    e.connection = connection;
    e.text = text;
    e.peer = peer;
    return e;
}

// If the pattern is refused, EXPECT_TRUE fails the test with compilePattern's error text.
JournalFilter withPattern(const char* pattern) {
    JournalFilter filter;
    std::string error;
    filter.pattern = compilePattern(pattern, error);
    EXPECT_TRUE(filter.pattern) << error;
    return filter;
}

struct Case {
    const char* name;
    std::function<JournalFilter()> filter;
    JournalEvent event;
    bool matches;
};

}  // namespace

TEST(JournalFilter, EachCriterion) {
    const auto word = [](const char* w, bool any) {
        return [=] {
            JournalFilter f;
            f.word = w;
            f.anyForm = any;
            return f;
        };
    };
    const auto status = [](int s) {
        return [=] {
            JournalFilter f;
            f.status = s;
            return f;
        };
    };
    const auto text = [](const char* t) {
        return [=] {
            JournalFilter f;
            f.text = t;
            return f;
        };
    };
    static const std::string longRun = std::string(5000, 'a') + "b";
    // In any form a word matches with another leading sign and any case (&SGAIN for %sgain), but
    // only as a whole word. status reads the first number after the word and applies only to ack
    // events. The nested repetition on 5000 a's ending in b must come back as no match.
    const Case cases[] = {
        {"exact form", word("%sgain", false), event(Kind::line, "&sgain,0,1"), false},
        {"any form", word("%sgain", true), event(Kind::line, "&SGAIN,0,1"), true},
        {"any form keeps other words apart", word("%sgain", true), event(Kind::line, "&sgains,0"),
         false},
        {"any form leaves plain words alone", word("?gppmid", true), event(Kind::line, "?GPPMID"),
         true},
        {"status 1", status(1), event(Kind::ack, ":slabel,1,0,1009,X\r"), true},
        {"status 0 is not 1", status(1), event(Kind::ack, ":slabel,0,0,3,X\r"), false},
        {"status only on acknowledgements", status(0), event(Kind::line, "%x,0,1"), false},
        {"garbled status", status(0), event(Kind::ack, ":slabel,x,0\r"), false},
        {"text ignores case", text("KICK"), event(Kind::line, "%slabel,0,3,Kick"), true},
        {"text absent", text("snare"), event(Kind::line, "%slabel,0,3,Kick"), false},
        {"pattern", [] { return withPattern(R"(^%slabel,0,\d+,K)"); },
         event(Kind::line, "%slabel,0,3,Kick"), true},
        {"pattern on raw bytes", [] { return withPattern("\xe9"); }, event(Kind::line, "caf\xe9"),
         true},
        {"nested repetition stays linear", [] { return withPattern("(a+)+$"); },
         event(Kind::line, longRun.c_str()), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter().matches(c.event), c.matches) << c.name;
    }
}

TEST(JournalFilter, PeerFollowsItsConnections) {
    JournalFilter filter;
    filter.peer = "127.0.0.1:4000";
    const JournalEvent mine = event(Kind::line, "%a", 3);
    EXPECT_FALSE(filter.matches(mine));
    filter.follow(event(Kind::open, "", 2, "127.0.0.1:4001"));
    filter.follow(event(Kind::open, "", 3, "127.0.0.1:4000"));
    EXPECT_TRUE(filter.matches(mine));
    EXPECT_FALSE(filter.matches(event(Kind::line, "%a", 2)));
    EXPECT_TRUE(filter.matches(event(Kind::datagram, "poll", 0, "127.0.0.1:4000")));
}

// A refused pattern gives a false result and sets error; for "((" the error mentions "missing )".
// The nested bound of 1000 by 1000 is refused too.
TEST(JournalFilter, BadPatternsAreRefusedWithTheReason) {
    std::string error;
    EXPECT_FALSE(compilePattern("((", error));
    EXPECT_NE(error.find("missing )"), std::string::npos) << error;
    EXPECT_FALSE(compilePattern("(x{1000}){1000}", error));
}

// The status is the field after the word: one to four digits that must end at a comma or at the
// end of the string. So ":w,12345," and ":w,1x," are refused, and so is ":w,0\r", whose digits end
// at a carriage return.
TEST(JournalFilter, AcknowledgementStatus) {
    const struct {
        const char* ack;
        std::optional<int> status;
    } cases[] = {
        {":aliverequest,0,\r", 0},   {":slabel,1,0,3,X\r", 1},
        {":w,1234,x", 1234},         {":w,7", 7},
        {":w,12345,", std::nullopt}, {":w,,1", std::nullopt},
        {":w,1x,", std::nullopt},    {":w,0\r", std::nullopt},
        {":w", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(acknowledgementStatus(c.ack), c.status) << c.ack;
}
