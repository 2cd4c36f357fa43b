/*
 * Tests Journal, the bounded in-memory record of control lines, acknowledgements, replies,
 * connections, datagrams, fault firings and device up and down events, together with its JSON
 * form. Each recorded event gets the next sequence number, even when the ring drops old events or
 * keeps none. select and count apply a JournalFilter, and a listener sees every event as it is
 * recorded. The ring is bounded by an event count and, with a third constructor argument, by
 * bytes; it keeps the newest whole events and cuts a single event that is larger than the bound.
 * The UTF-8 check and base64 from JsonText are tested here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Journal.h"
#include "JournalJson.h"
#include "JsonText.h"

using namespace orvik;
using Kind = JournalEvent::Kind;
using Direction = JournalEvent::Direction;

namespace {

std::vector<std::uint64_t> seqs(const std::vector<JournalEvent>& events) {
    std::vector<std::uint64_t> out;
    for (const JournalEvent& e : events) out.push_back(e.seq);
    return out;
}

// A short controller exchange on two connections plus discovery; seq 1..10.
void recordExchange(Journal& journal) {
    journal.connectionOpened(1, "127.0.0.1:4000");          // 1
    journal.lineReceived(1, "%sgain,0,5,-3,0,0");           // 2
    journal.acknowledgementSent(1, ":sgain,0,0,5,-3,0,0\r", 0);  // 3
    journal.connectionOpened(2, "127.0.0.1:4001");          // 4
    journal.lineReceived(2, " %SGAIN ,0,6,-1,0,0");         // 5
    journal.lineReceived(1, "%slabel,0,5,Kick");            // 6
    journal.datagramReceived(10002, "127.0.0.1:9", "poll"); // 7
    journal.datagramSent(10002, "127.0.0.1:9", "reply");    // 8
    journal.replySent(2, ":gppmid,0,1\r", 0);               // 9
    journal.connectionClosed(2, "peer closed");             // 10
}

}  // namespace

TEST(Journal, FiltersCombineAndCountAgreesWithSelect) {
    Journal journal(100, [] { return 7; });
    recordExchange(journal);
    struct Case {
        const char* name;
        JournalFilter filter;
        std::vector<std::uint64_t> expected;
    };
    // since is exclusive, so since 6 yields seq 7 on. Direction in covers opens and closes (1, 4,
    // 10) and the datagram received (7). The word is matched ignoring case and surrounding blanks,
    // so " %SGAIN " at seq 5 matches. limit keeps the oldest matches, so since 3 with limit 2
    // gives 4 and 5.
    const std::vector<Case> cases = {
        {"all", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"since", {.since = 6}, {7, 8, 9, 10}},
        {"in", {.direction = Direction::in}, {1, 2, 4, 5, 6, 7, 10}},
        {"out", {.direction = Direction::out}, {3, 8, 9}},
        {"word ignores case and blanks", {.word = "%sgain"}, {2, 5}},
        {"ack word", {.word = ":SGAIN"}, {3}},
        {"connection", {.connection = 2}, {4, 5, 9, 10}},
        {"kind", {.kind = Kind::datagram}, {7, 8}},
        {"word and connection since", {.since = 2, .word = "%sgain", .connection = 2}, {5}},
        {"limit keeps the oldest", {.since = 3, .limit = 2}, {4, 5}},
        {"since past the end", {.since = 99}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seqs(journal.select(c.filter)), c.expected) << c.name;
        // The limit is lifted so that count is compared with the whole selection.
        JournalFilter unlimited = c.filter;
        unlimited.limit = std::numeric_limits<std::size_t>::max();
        EXPECT_EQ(journal.count(unlimited), seqs(journal.select(unlimited)).size()) << c.name;
    }
    // Only the three lineReceived calls (seq 2, 5, 6) count as lines received; the last activity
    // time is the clock's 7.
    EXPECT_EQ(journal.linesReceived(), 3u);
    EXPECT_EQ(journal.lastActivityUs(), 7);
}

// A capacity of 4 with 11 lines drops 7 and keeps seq 8 to 11. clear empties the ring, but the
// next event still gets seq 12.
TEST(Journal, RingKeepsTheNewestAndSequenceNumbersGoOn) {
    Journal journal(4);
    for (int i = 0; i < 11; ++i) journal.lineReceived(1, "%sgain," + std::to_string(i));
    EXPECT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal.dropped(), 7u);
    EXPECT_EQ(journal.lastSeq(), 11u);
    EXPECT_EQ(seqs(journal.select({})), (std::vector<std::uint64_t>{8, 9, 10, 11}));
    EXPECT_EQ(seqs(journal.select({.since = 9})), (std::vector<std::uint64_t>{10, 11}));
    EXPECT_EQ(journal.select({.since = 8})[0].text, "%sgain,8");

    journal.clear();
    journal.lineReceived(1, "x");
    EXPECT_EQ(seqs(journal.select({})), (std::vector<std::uint64_t>{12}));
}

// A capacity of 0 keeps nothing, yet the listener hears both events and lastSeq advances.
TEST(Journal, ListenerSeesEveryEventEvenWithNothingKept) {
    Journal journal(0);
    std::vector<std::string> heard;
    journal.setListener([&](const JournalEvent& e) { heard.emplace_back(e.text); });
    journal.lineReceived(1, "a");
    journal.acknowledgementSent(1, "b", 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(journal.count({}), 0u);
    EXPECT_EQ(journal.lastSeq(), 2u);
}

TEST(Journal, EventsAsJson) {
    Journal journal(10, [] { return 42; });
    journal.lineReceived(3, "%slabel,0,5,Caf\xe9\x01\"");
    journal.datagramSent(10004, "127.0.0.1:10006", std::string("\x00\x01", 2));
    journal.connectionOpened(4, "127.0.0.1:5");
    const auto events = journal.select({});
    EXPECT_EQ(journalEventJson(events[0]),
              R"({"seq":1,"t_us":42,"kind":"line","direction":"in","connection":3,)"
              R"("word":"%slabel","text":"%slabel,0,5,Caf)"
              "\xc3\xa9"
              R"(\u0001\"","base64":"JXNsYWJlbCwwLDUsQ2Fm6QEi"})");
    EXPECT_EQ(journalEventJson(events[1]),
              R"({"seq":2,"t_us":42,"kind":"datagram","direction":"out","port":10004,)"
              R"("peer":"127.0.0.1:10006","text":"\u0000\u0001","base64":"AAE="})");
    EXPECT_EQ(journalEventJson(events[2]),
              R"({"seq":3,"t_us":42,"kind":"open","direction":"in","connection":4,)"
              R"("peer":"127.0.0.1:5"})");
}

// Events of many sizes through a small byte bound: the ring never holds more
// than its bound, keeps the newest events whole and in order, and counts what
// it let go.
TEST(Journal, ByteBoundKeepsTheNewestWholeEvents) {
    struct Case {
        std::size_t events;
        std::size_t bytes;
    };
    // Bound by bytes; bound by events, so the ring is reused before it grows.
    for (const Case& c : {Case{1000, 4096}, Case{40, std::size_t{1} << 20}}) {
        Journal journal(
            c.events, [] { return 1; }, c.bytes);
        std::vector<std::string> texts;
        for (int i = 0; i < 500; ++i) {
            texts.push_back(std::to_string(i) +
                            std::string(static_cast<std::size_t>(i * 37 % 300), 'x'));
            journal.lineReceived(1, texts.back());
            ASSERT_LE(journal.bytesUsed(), c.bytes) << i;
            const std::vector<JournalEvent> kept = journal.select({});
            ASSERT_FALSE(kept.empty());
            ASSERT_LE(kept.size(), c.events);
            ASSERT_EQ(kept.back().seq, static_cast<std::uint64_t>(i + 1));
            for (std::size_t k = 0; k < kept.size(); ++k) {
                ASSERT_EQ(kept[k].seq, kept.back().seq - (kept.size() - 1 - k)) << i;
                ASSERT_EQ(kept[k].text, texts[kept[k].seq - 1]) << i;
            }
        }
        EXPECT_EQ(journal.dropped() + journal.size(), 500u);
        EXPECT_GT(journal.size(), 10u);
        if (c.events == 40) {
            EXPECT_EQ(journal.size(), 40u);  // only the count made events go
        }
    }
}

// A 5000-byte line against a 2048-byte bound is kept alone, cut to less than the bound and flagged
// cut, and its JSON ends with "cut":true.
TEST(Journal, AnEventLargerThanTheBoundKeepsItsStart) {
    Journal journal(
        10, [] { return 1; }, 2048);
    journal.lineReceived(1, std::string(5000, 'y'));
    const auto events = journal.select({});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].cut);
    EXPECT_LT(events[0].text.size(), 2048u);
    EXPECT_NE(journalEventJson(events[0]).find(",\"cut\":true}"), std::string::npos);
}

// What faults did, and what happened to the device, as JSON.
TEST(Journal, FaultsAndRebootsAsJson) {
    Journal journal(10, [] { return 5; });
    journal.acknowledgementSent(2, ":sgain,0,1\r",
                                OutgoingChange::dropped | OutgoingChange::delayed);
    journal.replySent(2, "x\r", OutgoingChange::delayed);
    journal.faultFired(3, 1, 2, "%sgain,1");
    journal.faultFired(4, 9, JournalEvent::noConnection, {});
    journal.deviceDown("reboot");
    journal.deviceUp();
    const auto events = journal.select({});
    const std::vector<std::string> expected = {
        R"({"seq":1,"t_us":5,"kind":"ack","direction":"out","connection":2,"word":":sgain",)"
        R"("text":":sgain,0,1\r","sent":false,"faults":["drop-ack","delay-ack"]})",
        R"({"seq":2,"t_us":5,"kind":"reply","direction":"out","connection":2,"word":"x\r",)"
        R"("text":"x\r","faults":["delay-ack"]})",
        R"({"seq":3,"t_us":5,"kind":"fault","direction":"in","connection":2,"fault_id":3,)"
        R"("fault":"drop-ack","word":"%sgain","text":"%sgain,1"})",
        R"({"seq":4,"t_us":5,"kind":"fault","direction":"in","fault_id":4,"fault":"drop-meter",)"
        R"("text":""})",
        R"({"seq":5,"t_us":5,"kind":"down","direction":"in","text":"reboot"})",
        R"({"seq":6,"t_us":5,"kind":"up","direction":"in"})",
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(journalEventJson(events[i]), expected[i]);
}

// isUtf8 refuses a lone Latin byte, overlong forms, surrogates, code points above U+10FFFF and
// cut-short sequences. base64 pads with = to a multiple of four characters, as "Zg==", "Zm8=" and
// "Zm9v" show for one, two and three bytes.
TEST(JsonText, Utf8CheckAndBase64) {
    struct Case {
        std::string bytes;
        bool utf8;
        std::string base64;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"f", true, "Zg=="},
        {"fo", true, "Zm8="},
        {"foo", true, "Zm9v"},
        {"\xc3\xa9", true, "w6k="},
        {"\xe9", false, "6Q=="},
        {"\xc0\xaf", false, "wK8="},          // overlong
        {"\xed\xa0\x80", false, "7aCA"},      // surrogate
        {"\xf0\x9f\x8e\xb5", true, "8J+OtQ=="},
        {"\xf4\x90\x80\x80", false, "9JCAgA=="},  // above U+10FFFF
        {"\xe2\x82", false, "4oI="},          // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUtf8(c.bytes), c.utf8) << c.base64;
        EXPECT_EQ(base64(c.bytes), c.base64);
    }
}
