/*
 * Simple reference rules that fuzz tests check the real code against: trimming and cutting at a
 * separator, lenient number parsing and saturating 32-bit integer parsing, ASCII case-insensitive
 * word comparison, acknowledgement text built from a line, meter level records and the datagram
 * carrying them, and framing of incoming bytes into CR-terminated lines. The parsers share parts,
 * which reads an optional sign, a digit run and an optional fraction from the start of a field.
 * Only Framing keeps state: its tail_ carries an unfinished line between feed calls until a CR,
 * the size limit or pause ends it.
 */
#include "Models.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace orvik::model {

namespace {

constexpr std::string_view blanks = " \t\n\v\f\r";

bool digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits and fraction digits of the number at the start of a field.
struct Parts {
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

// "-3.5dB" gives negative, whole "3", fraction "5"; "+.5" gives an empty whole and fraction "5";
// text after the digits is ignored.
Parts parts(std::string_view field) {
    Parts p;
    std::size_t at = 0;
    if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
        p.negative = field[0] == '-';
        at = 1;
    }
    std::size_t end = at;
    while (end < field.size() && digit(field[end])) ++end;
    p.whole = field.substr(at, end - at);
    if (end < field.size() && field[end] == '.') {
        std::size_t fractionEnd = end + 1;
        while (fractionEnd < field.size() && digit(field[fractionEnd])) ++fractionEnd;
        p.fraction = field.substr(end + 1, fractionEnd - end - 1);
    }
    return p;
}

}  // namespace

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(blanks);
    // Empty or blank-only text gives an empty string.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

Cut cut(std::string_view text, char separator) {
    const auto at = text.find(separator);
    // Without the separator the text comes back untrimmed with an empty rest; otherwise only the
    // piece before it is trimmed.
    if (at == std::string_view::npos) return {std::string(text), {}};
    return {trimmed(text.substr(0, at)), std::string(text.substr(at + 1))};
}

double number(std::string_view field) {
    const Parts p = parts(field);
    if (p.whole.empty() && p.fraction.empty()) return 0;
    // Padding both sides gives strtod digits around the point even when a part is empty: "-.5"
    // becomes "0.50", giving -0.5. Fields with no digits at all return 0 above.
    const std::string text = "0" + std::string(p.whole) + "." + std::string(p.fraction) + "0";
    const double magnitude = std::strtod(text.c_str(), nullptr);
    return p.negative ? -magnitude : magnitude;
}

std::int32_t integer(std::string_view field) {
    const Parts p = parts(field);
    std::string_view whole = p.whole;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    // Saturates: more than ten digits, or a value past the limit, gives the limit, so
    // "-99999999999" gives -2147483648 and "3000000000" gives 2147483647. A fraction is dropped,
    // so "7.9" gives 7.
    const std::int64_t limit = p.negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = limit;
    if (whole.size() <= 10)
        magnitude =
            std::min<std::int64_t>(limit, std::strtoll(std::string(whole).c_str(), nullptr, 10));
    return static_cast<std::int32_t>(p.negative ? -magnitude : magnitude);
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII A to Z by setting bit 0x20; every other byte must match exactly.
        const auto fold = [](unsigned char c) { return c | ((c >= 'A' && c <= 'Z') ? 0x20 : 0); };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string acknowledgement(std::string_view line, bool failed) {
    const Cut word = cut(line, ',');
    // Drops the first character of the trimmed word, so a failed "%sadmute,5,9,1" becomes
    // ":sadmute,1,5,9,1\r". A line with no comma keeps its untrimmed text, so "?aliverequest"
    // becomes ":aliverequest,0,\r".
    const std::string_view tail = std::string_view(word.piece).substr(word.piece.empty() ? 0 : 1);
    return ":" + std::string(tail) + (failed ? ",1," : ",0,") + word.rest + "\r";
}

std::array<std::uint8_t, 4> levelRecord(std::string_view levelText) {
    // Takes the low byte of the integer part, so negatives wrap and "-2" gives 254; half is set by
    // ".5" anywhere in the text. For "3.5" the sum is 16 * 3 + 8 + 32768 = 32824, giving bytes
    // 0x38, 0x80, 3, 0.
    const auto low = static_cast<std::uint32_t>(integer(levelText)) & 0xFFu;
    const std::uint32_t half = levelText.find(".5") == std::string_view::npos ? 0 : 1;
    const std::uint32_t sixteenths = 16 * low + 8 * half + 32768 * half;
    return {static_cast<std::uint8_t>(sixteenths & 0xFF),
            static_cast<std::uint8_t>(sixteenths >> 8), static_cast<std::uint8_t>(low), 0};
}

std::string meterDatagram(std::uint8_t meterNumber, const std::array<std::uint8_t, 4>& record) {
    // Builds 28 zero bytes, sets fixed bytes at 3, 4 and 6 to 8, and copies the four-byte record
    // four times into bytes 12 to 27, which fills the buffer to its end.
    std::string bytes(28, '\0');
    bytes[3] = static_cast<char>(meterNumber);
    bytes[4] = 4;
    for (int i = 1; i <= 3; ++i) bytes[5 + i] = static_cast<char>(i);
    for (int copy = 0; copy < 4; ++copy) {
        for (int i = 0; i < 4; ++i) bytes[12 + 4 * copy + i] = static_cast<char>(record[i]);
    }
    return bytes;
}

std::vector<std::string> Framing::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const char c : bytes) {
        // Each CR ends a line, which is trimmed; bytes after the last CR wait in tail_ for the
        // next call, and empty lines between CRs come out as empty strings.
        if (c == '\r') {
            lines.push_back(trimmed(tail_));
            tail_.clear();
        } else {
            tail_ += c;
        }
    }
    // An unterminated tail of 1 MiB or more is emitted untrimmed as a line, so the tail cannot
    // grow without bound.
    if (tail_.size() >= std::size_t{1} << 20) lines.push_back(std::exchange(tail_, {}));
    return lines;
}

std::vector<std::string> Framing::pause() {
    // Flushes the tail untrimmed, returns nothing when it is blank, and clears it either way.
    const std::string line = std::exchange(tail_, {});
    if (line.find_first_not_of(blanks) == std::string::npos) return {};
    return {line};
}

}  // namespace orvik::model
