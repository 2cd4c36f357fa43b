// The protocol's small pieces against their models: the three splitters, the
// numeric value of a field, command words, the acknowledgement, the level record
// and the meter datagram. The input is one text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../core/protocol/KnownCommandWords.h"
#include "Check.h"
#include "Models.h"
#include "meters/MeterDatagram.h"
#include "protocol/Acknowledgement.h"
#include "protocol/CommandTable.h"
#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace {

using namespace orvik;

void checkSplitter(std::string (*split)(std::string&), char separator, std::string_view input) {
    std::string text(input);
    std::string modelText(input);
    // Every call takes at least the separator it stops at, or empties the text.
    for (std::size_t calls = 0; calls <= input.size(); ++calls) {
        const model::Cut expected = model::cut(modelText, separator);
        FUZZ_CHECK(split(text) == expected.piece);
        FUZZ_CHECK(text == expected.rest);
        if (text.empty()) return;
        modelText = expected.rest;
    }
    FUZZ_CHECK(!"a splitter stopped taking from its text");
}

void checkNumbers(std::string_view field) {
    const double expected = model::number(field);
    const double actual = fieldNumber(field);
    const double magnitude = std::fabs(expected);
    if (expected == 0) {
        FUZZ_CHECK(actual == 0);
    } else if (magnitude > 1e-290 && magnitude < 1e290) {
        FUZZ_CHECK(std::fabs(actual - expected) <= 1e-9 * magnitude);
    } else {
        // Near the ends of the double range digit-by-digit sums lose their
        // precision (or overflow a little sooner); only the sign must hold.
        FUZZ_CHECK(actual == 0 || std::signbit(actual) == std::signbit(expected));
    }
    FUZZ_CHECK(fieldInt(field) == model::integer(field));
}

void checkCommandWord(std::string_view text) {
    const std::string word = model::cut(text, ',').piece;
    Command expected = Command::None;
    for (const KnownCommandWord& row : knownCommandWords) {
        if (model::sameWord(word, row.word)) {
            expected = row.command;
            break;
        }
    }
    FUZZ_CHECK(findCommand(word) == expected);
    const std::string_view half = text.substr(0, text.size() / 2);
    const std::string_view other = text.substr(text.size() / 2);
    FUZZ_CHECK(equalsIgnoreCase(half, other) == model::sameWord(half, other));
}

void checkMeterBytes(std::string_view levelText) {
    const LevelRecord record = levelRecord(levelText);
    const auto expected = model::levelRecord(levelText);
    FUZZ_CHECK(std::equal(record.begin(), record.end(), expected.begin(), expected.end()));
    for (const std::uint8_t meter : {1, 2}) {
        FUZZ_CHECK(meterDatagram(meter, record) == model::meterDatagram(meter, expected));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkSplitter(splitcr, '\r', text);
    checkSplitter(splitcoma, ',', text);
    checkSplitter(splitcolon, ':', text);
    checkNumbers(text);
    checkCommandWord(text);
    for (const bool failed : {false, true}) {
        FUZZ_CHECK(acknowledgement(std::string(text), failed) ==
                   model::acknowledgement(text, failed));
    }
    checkMeterBytes(text);
    return 0;
}
