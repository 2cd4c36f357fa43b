/*
 * Checks how LineFramer splits bytes into lines at carriage returns when the bytes arrive in
 * chunks of any size. Text after the last CR is kept as a tail between feed calls, and flushTail
 * hands it out. The tests cover chunk boundaries, CRLF peers, the maxTail limit and one large
 * block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/LineFramer.h"

namespace orvik {
namespace {

using Lines = std::vector<std::string>;

TEST(LineFramer, WholeLinesInOneRead) {
    LineFramer framer;
    EXPECT_EQ(framer.feed("%sgain,1,1,0\r%scross,1,2\r"), (Lines{"%sgain,1,1,0", "%scross,1,2"}));
    EXPECT_FALSE(framer.hasTail());
    // Two CRs in a row give an empty line, so blank lines are reported rather than dropped.
    EXPECT_EQ(framer.feed("A\r\r"), (Lines{"A", ""}));
}

TEST(LineFramer, LineSplitAcrossReadsStaysOneLine) {
    LineFramer framer;
    EXPECT_EQ(framer.feed("%sga"), Lines{});
    EXPECT_TRUE(framer.hasTail());
    EXPECT_EQ(framer.feed("in,1,1,0\r%sla"), Lines{"%sgain,1,1,0"});
    EXPECT_EQ(framer.feed("bel,0,1,x\r"), Lines{"%slabel,0,1,x"});
    EXPECT_FALSE(framer.hasTail());
}

TEST(LineFramer, UnterminatedTailIsFlushedAsALine) {
    LineFramer framer;
    EXPECT_EQ(framer.feed("%ssystemdelay,5"), Lines{});
    EXPECT_EQ(framer.flushTail(), std::optional<std::string>("%ssystemdelay,5"));
    EXPECT_FALSE(framer.hasTail());
    EXPECT_EQ(framer.flushTail(), std::nullopt);
}

TEST(LineFramer, CrLfPeerGetsCleanLinesAndNoExtraLine) {
    LineFramer framer;
    // The LF after the CR stays behind as the tail and is dropped from the front of the next line,
    // so "B" arrives clean.
    EXPECT_EQ(framer.feed("A\r\n"), Lines{"A"});
    EXPECT_EQ(framer.feed("B\r\nC\r\n"), (Lines{"B", "C"}));
    EXPECT_TRUE(framer.hasTail());
    // A tail that holds only that leftover LF is not a line, so flushing gives nothing.
    EXPECT_EQ(framer.flushTail(), std::nullopt);
}

TEST(LineFramer, OverlongTailIsProcessedAtOnce) {
    LineFramer framer;
    const std::string half(LineFramer::maxTail / 2, 'x');
    EXPECT_EQ(framer.feed(half), Lines{});
    // Half plus half plus "y" is maxTail + 1 bytes with no CR. Going past the limit hands them out
    // at once as one line and empties the tail.
    const Lines lines = framer.feed(half + "y");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), LineFramer::maxTail + 1);
    EXPECT_FALSE(framer.hasTail());
    EXPECT_EQ(framer.feed("z\r"), Lines{"z"});
}

TEST(LineFramer, ManySmallLinesInOneBlock) {
    LineFramer framer;
    std::string block;
    for (int i = 0; i < 100000; ++i) block += "?aliverequest\r";
    EXPECT_EQ(framer.feed(block).size(), 100000u);
}

}  // namespace
}  // namespace orvik
