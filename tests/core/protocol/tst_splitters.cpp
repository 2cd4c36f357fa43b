/*
 * Tests the protocol text helpers. The splitters cut one field off the front of a buffer in place,
 * and the field readers turn text into numbers or compare it without regard to case.
 * Acknowledgement text is built from a command line, and the discovery test covers both the
 * request check and the reply. Socket error codes become text. Most tests are tables whose cases
 * each state the input and the expected result; for the splitters they also state what stays in
 * the buffer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "protocol/Acknowledgement.h"
#include "protocol/Discovery.h"
#include "protocol/FieldValue.h"
#include "protocol/SocketErrorText.h"
#include "protocol/Splitters.h"

namespace orvik {
namespace {

struct SplitCase {
    // Each splitter returns the cut piece and shortens its argument in place, which is why it
    // takes a non-const reference.
    std::string (*split)(std::string&);
    std::string before;
    std::string result;
    std::string after;
};

TEST(Splitters, CutTheNextPieceOffTheFront) {
    // Spaces around a piece are trimmed only when a separator ends it: " 7 ," gives "7", but a
    // last piece with no comma comes back untouched. For splitcr, an LF left at the front is
    // skipped when a CR follows it, while a lone "\n" is returned as it is.
    const SplitCase cases[] = {
        {splitcoma, "%sgain, 3 ,x", "%sgain", " 3 ,x"},
        {splitcoma, " 3 ,x", "3", "x"},
        {splitcoma, "x", "x", ""},
        {splitcoma, "", "", ""},
        {splitcoma, ",5", "", "5"},
        {splitcoma, "a,", "a", ""},
        {splitcoma, " 7 ", " 7 ", ""},
        {splitcoma, " 7 ,", "7", ""},
        {splitcr, "A\rB\r", "A", "B\r"},
        {splitcr, "A\r\r", "A", "\r"},
        {splitcr, "\r", "", ""},
        {splitcr, "A\rB", "A", "B"},
        {splitcr, "A\r\nB\r\n", "A", "\nB\r\n"},
        {splitcr, "\nB\r\n", "B", "\n"},
        {splitcr, "\n", "\n", ""},
        {splitcolon, "3:12", "3", "12"},
        {splitcolon, " 3 :12:x", "3", "12:x"},
        {splitcolon, "3", "3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string text = c.before;
        // The split runs first, so the second check sees the buffer after the cut.
        EXPECT_EQ(c.split(text), c.result);
        EXPECT_EQ(text, c.after);
    }
}

TEST(FieldValue, LeadingNumberOrZero) {
    // fieldNumber reads an optional sign, digits and a fraction at the start of the field. It does
    // not read an exponent ("1e3" gives 1), and it gives 0 for a leading space or for no number at
    // all.
    const std::pair<std::string, double> numbers[] = {
        {"12", 12},   {"-12.5", -12.5}, {"+3", 3},     {"3.5x", 3.5}, {".5", 0.5},
        {"-0.5", -0.5}, {"", 0},        {"abc", 0},    {" 7", 0},     {"1e3", 1},
    };
    for (const auto& [field, value] : numbers) {
        SCOPED_TRACE(field);
        EXPECT_DOUBLE_EQ(fieldNumber(field), value);
    }
    // fieldInt truncates toward zero ("-12.5" gives -12) and clamps to the int32 range, so
    // "2147483648" becomes the maximum.
    const std::pair<std::string, std::int32_t> integers[] = {
        {"12", 12},        {"-12.5", -12},     {"-0.5", 0},        {"1.9", 1},
        {"01", 1},         {"x", 0},           {"-", 0},           {"977abc", 977},
        {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [field, value] : integers) {
        SCOPED_TRACE(field);
        EXPECT_EQ(fieldInt(field), value);
    }
}

TEST(FieldValue, CaseIsIgnoredForAsciiLettersOnly) {
    EXPECT_TRUE(equalsIgnoreCase("?ALIVEREQUEST", "?aliverequest"));
    EXPECT_FALSE(equalsIgnoreCase("%sgainx", "%sgain"));
    // Bytes outside ASCII must match exactly to compare equal.
    EXPECT_FALSE(equalsIgnoreCase("\xC4", "\xE4"));
    // '@' and '`' differ only in the bit that separates ASCII cases, but they are not letters, so
    // they stay unequal.
    EXPECT_FALSE(equalsIgnoreCase("@", "`"));
}

TEST(Acknowledgement, EchoesWordAndArguments) {
    // The acknowledgement is ":", then the first field without its first character (whatever that
    // character is) and without trailing spaces, then ",0,", then the rest of the line unchanged,
    // then CR. For example, "%sgain ,1,2" gives ":sgain,0,1,2\r".
    const std::pair<std::string, std::string> cases[] = {
        {"%sgain,1,2,-60", ":sgain,0,1,2,-60\r"},
        {"&sgain,1,2,-60", ":sgain,0,1,2,-60\r"},
        {"?aliverequest", ":aliverequest,0,\r"},
        {"?ALIVEREQUEST", ":ALIVEREQUEST,0,\r"},
        {"?aliverequest,x", ":aliverequest,0,x\r"},
        {"", ":,0,\r"},
        {"hello,7", ":ello,0,7\r"},
        {"%sgain ,1,2", ":sgain,0,1,2\r"},
        {"%ssystemdelay, 5,6", ":ssystemdelay,0, 5,6\r"},
        {"\n", ":,0,\r"},
    };
    for (const auto& [line, ack] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(acknowledgement(line), ack);
    }
    // Passing true writes 1 instead of 0 in the status field.
    EXPECT_EQ(acknowledgement("%sgain,1,977,0,0,0", true), ":sgain,1,1,977,0,0,0\r");
}

TEST(Discovery, AnswersOnlyTheRequestWord) {
    // The first five characters must match "?edev" ignoring case. More text after them is allowed,
    // but a leading space is not.
    for (const char* request : {"?edev", "?EDEV", "?Edev", "?edevice and more"}) {
        EXPECT_TRUE(isDiscoveryRequest(request)) << request;
    }
    for (const char* other : {"?ede", "", "edev", " ?edev"}) {
        EXPECT_FALSE(isDiscoveryRequest(other)) << other;
    }
    EXPECT_EQ(discoveryReply(), ":edev,0,1,33,'QZ-Test','K41',0,'K41-00039'\r");
}

TEST(SocketErrorText, KnownCodesAndReferenceText) {
    EXPECT_EQ(err2str(100), "100: No Winsock");
    EXPECT_EQ(err2str(102), "102: Lost Connection");
    EXPECT_EQ(err2str(103), "103: Wrong IP");
    EXPECT_EQ(err2str(105), "105: address in use");
    EXPECT_EQ(err2str(106), "106: invalid state, not connected");
    EXPECT_EQ(err2str(107), "107: Invalid Port");
    EXPECT_EQ(err2str(108), "108: out of memory");
    // Codes without a text of their own share the text of code 0. substr(3) drops its "0: " prefix
    // so the text can be put after other codes.
    const std::string reference = err2str(0).substr(3);
    for (int code : {101, 104, -1}) {
        EXPECT_EQ(err2str(code), std::to_string(code) + ": " + reference) << code;
    }
}

TEST(Acknowledgement, AppendsAfterWhatIsQueued) {
    std::string out = ":before,0,\r";
    std::string expected = out;
    // The sizes sit on both sides of 8 and 256 and reach 5000. Each acknowledgement must land
    // after everything already in the buffer, including earlier acknowledgements.
    for (const std::size_t size : {0, 1, 7, 8, 9, 16, 255, 256, 257, 5000}) {
        // The fill letter changes with the size, so a misplaced block would show in the
        // comparison.
        const std::string args(size, static_cast<char>('a' + size % 26));
        appendAcknowledgement(out, "%slabel," + args);
        expected += ":slabel,0," + args + "\r";
    }
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace orvik
