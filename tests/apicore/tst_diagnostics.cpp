/*
 * Tests how the journal handles diagnostics. Only the first occurrence of a diagnostic code on a
 * connection becomes a journal event, while the DiagnosticTable counts every occurrence and keeps
 * the sequence number of the first. The tests also check that the table keeps a bounded number of
 * connections, tells a reused connection number apart by its peer, and that codes and kind names
 * convert to text and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Journal.h"
#include "JournalJson.h"

using namespace orvik;
using Kind = JournalEvent::Kind;

namespace {

JournalFilter diagnosticEvents() {
    JournalFilter filter;
    filter.kind = Kind::diagnostic;
    return filter;
}

}  // namespace

TEST(Diagnostics, FirstOccurrencePerConnectionAndCodeIsJournalledEveryOneCounted) {
    // The clock lambda returns 7 for every event, so each JSON line below carries t_us 7; 100 is
    // the number of events the journal keeps.
    Journal journal(100, [] { return 7; });
    journal.connectionOpened(1, "127.0.0.1:4000");                                  // 1
    journal.diagnosed(1, "127.0.0.1:4000", Diagnostic::lfOnly, "a line feed");      // 2
    journal.diagnosed(1, "127.0.0.1:4000", Diagnostic::lfOnly, "a line feed");      // counted
    journal.diagnosed(2, "127.0.0.1:4001", Diagnostic::lfOnly, "a line feed");      // 3
    journal.diagnosed(1, "127.0.0.1:4000", Diagnostic::failedLine, "status 1: x");  // 4
    journal.diagnosed(TrafficObserver::deviceWide, "127.0.0.1:9", Diagnostic::discoveryPort,
                      "port 9");  // 5

    // Four events remain, seq 2, 3, 4 and 5. The repeated lfOnly on connection 1 was counted but
    // made no event and took no sequence number, which is why lastSeq is 5 and not 6.
    const auto events = journal.select(diagnosticEvents());
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(journal.lastSeq(), 5u);
    EXPECT_EQ(journalEventJson(events[0]),
              R"({"seq":2,"t_us":7,"kind":"diagnostic","direction":"in","connection":1,)"
              R"("code":"lf-only","peer":"127.0.0.1:4000","text":"a line feed"})");
    // The device-wide event has no "connection" field in its JSON, unlike the per-connection event
    // above.
    EXPECT_EQ(journalEventJson(events[3]),
              R"({"seq":5,"t_us":7,"kind":"diagnostic","direction":"in","code":"discovery-port",)"
              R"("peer":"127.0.0.1:9","text":"port 9"})");

    const DiagnosticTable& table = journal.diagnostics();
    ASSERT_EQ(table.connections().size(), 2u);
    const auto& first = table.connections()[0];
    EXPECT_EQ(first.connection, 1);
    EXPECT_EQ(first.peer, "127.0.0.1:4000");
    // Counts are indexed by the Diagnostic value cast to an index, one slot per code.
    const auto lf = first.counts[static_cast<std::size_t>(Diagnostic::lfOnly)];
    EXPECT_EQ(lf.count, 2u);
    EXPECT_EQ(lf.firstSeq, 2u);
    EXPECT_EQ(first.counts[static_cast<std::size_t>(Diagnostic::failedLine)].firstSeq, 4u);
    // Connection 2 saw only lfOnly, first at seq 3, so slot 0 must be the lfOnly slot.
    EXPECT_EQ(table.connections()[1].counts[0].firstSeq, 3u);
    EXPECT_EQ(table.deviceWide().peer, "127.0.0.1:9");
    EXPECT_EQ(table.deviceWide().counts[static_cast<std::size_t>(Diagnostic::discoveryPort)].count,
              1u);
}

// A connection number that comes again (after a reboot) with another peer is
// another connection; the table keeps the latest connections only.
TEST(Diagnostics, TableIsBoundedAndTellsReusedNumbersApart) {
    DiagnosticTable table;
    // note returns true only for the first time a code is seen on a connection.
    EXPECT_TRUE(table.note(1, "127.0.0.1:1", Diagnostic::noCr, 1));
    // Same number with another peer counts as a new connection, so this is again a first
    // occurrence.
    EXPECT_TRUE(table.note(1, "127.0.0.1:2", Diagnostic::noCr, 2));
    EXPECT_FALSE(table.note(1, "127.0.0.1:2", Diagnostic::noCr, 3));
    const int more = static_cast<int>(DiagnosticTable::maxConnections) + 5;
    // Connections 2 up to maxConnections + 4 push past the bound; the oldest entries go, so the
    // last one kept is more - 1.
    for (int i = 2; i < more; ++i) table.note(i, "127.0.0.1:3", Diagnostic::longLine, 10);
    EXPECT_EQ(table.connections().size(), DiagnosticTable::maxConnections);
    EXPECT_EQ(table.connections().back().connection, more - 1);
    table.clear();
    EXPECT_TRUE(table.connections().empty());
}

TEST(Diagnostics, CodesAreNamedAndKindFiltersByName) {
    EXPECT_EQ(diagnosticCode(Diagnostic::lfOnly), "lf-only");
    EXPECT_EQ(diagnosticCode(Diagnostic::discoveryPort), "discovery-port");
    Kind kind = Kind::line;
    ASSERT_TRUE(kindFromName("diagnostic", kind));
    EXPECT_EQ(kind, Kind::diagnostic);
}
