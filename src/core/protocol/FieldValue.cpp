/*
 * Reads numbers and compares words in the fields of command lines, scanning by hand without locale
 * or exceptions. Both number readers stop at the first byte that does not fit, so the trailing
 * text is ignored.
 */
#include "FieldValue.h"

#include <limits>

namespace orvik {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct NumberStart {
    bool negative = false;
    std::size_t digits = 0;  // position of the first digit (after the sign)
};

NumberStart signOf(std::string_view field) {
    NumberStart start;
    if (!field.empty() && (field[0] == '-' || field[0] == '+')) {
        start.negative = field[0] == '-';
        start.digits = 1;
    }
    return start;
}

}  // namespace

double fieldNumber(std::string_view field) {
    const NumberStart start = signOf(field);
    double value = 0;
    std::size_t i = start.digits;
    while (i < field.size() && isDigit(field[i])) value = value * 10 + (field[i++] - '0');
    if (i < field.size() && field[i] == '.') {
        double scale = 0.1;
        for (++i; i < field.size() && isDigit(field[i]); ++i, scale /= 10) {
            value += (field[i] - '0') * scale;
        }
    }
    return start.negative ? -value : value;
}

std::int32_t fieldInt(std::string_view field) {
    const NumberStart start = signOf(field);
    // A negative limit of 2147483648 lets "-2147483648" reach the int32 minimum, while larger
    // magnitudes stop at the limit.
    const std::int64_t limit = start.negative
                                   ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                   : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    // Stops at the first non-digit, so "3.9" gives 3 and "+" or "" gives 0.
    for (std::size_t i = start.digits; i < field.size() && isDigit(field[i]); ++i) {
        magnitude = magnitude * 10 + (field[i] - '0');
        // Capping in every step keeps the 64-bit magnitude from overflowing on long digit runs:
        // "99999999999" gives 2147483647.
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<std::int32_t>(start.negative ? -magnitude : magnitude);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Adding 32 folds only A to Z; bytes outside ASCII compare unchanged.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace orvik
