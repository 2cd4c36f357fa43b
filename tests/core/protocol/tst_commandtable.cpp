/*
 * Checks findCommand on its own: each known word maps to its command in lower, upper and
 * alternating letter case, while close misspellings, wrong prefixes and padded words map to
 * Command::None.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "KnownCommandWords.h"
#include "protocol/CommandTable.h"

namespace orvik {
namespace {

std::string upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every other letter upper case, starting with the first.
std::string mixedCase(std::string text) {
    // Only letters flip the flag, so "%sgain" becomes "%SgAiN".
    bool up = true;
    for (char& c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            if (up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            up = !up;
        }
    }
    return text;
}

TEST(CommandTable, EveryWordInAnyLetterCaseNamesItsCommand) {
    for (const auto& [known, command] : knownCommandWords) {
        const std::string word(known);
        for (const std::string& spelling : {word, upper(word), mixedCase(word)}) {
            SCOPED_TRACE(spelling);
            // Names the failing spelling in the report, since one word is tried three ways.
            EXPECT_EQ(findCommand(spelling), command);
        }
    }
}

TEST(CommandTable, NearMissesNameNoCommand) {
    // Each differs from a real word by one thing: a prefix, a letter, a space or tab, a non-ASCII
    // letter, or a prefix that word never takes, such as "&ssystemdelay".
    const std::string_view misses[] = {
        "",
        "%",
        "?",
        "%s",
        "sgain",
        "#sgain",
        "?sgain",
        "%aliverequest",
        "&aliverequest",
        "%gppmid",
        "&ssystemdelay",
        "%sgai",
        "%sgainx",
        "%sgain ",
        " %sgain",
        "%ssumcros",
        "%ssumcrosss",
        "%sadlinelevelx",
        "%ssystemdelay1",
        "?aliverequest?",
        "%sgaín",
        "%sppm",
        "%scrosS\t",
    };
    for (const std::string_view word : misses) {
        SCOPED_TRACE(word);
        EXPECT_EQ(findCommand(word), Command::None);
    }
}

}  // namespace
}  // namespace orvik
