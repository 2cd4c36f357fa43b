#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Plain restatements of the protocol's rules, written apart from the code under
// test so that the fuzz targets can hold the two against each other.
namespace orvik::model {

std::string trimmed(std::string_view text);

// One cut of a splitter: the piece before the first separator (trimmed) and what
// follows it, or the whole text untrimmed and nothing when there is no separator.
struct Cut {
    std::string piece;
    std::string rest;
};
Cut cut(std::string_view text, char separator);

// The leading decimal number of a field; 0 when the field has none.
double number(std::string_view field);
// The same number as a 32-bit integer, fraction dropped, held at the limits.
std::int32_t integer(std::string_view field);

bool sameWord(std::string_view a, std::string_view b);

std::string acknowledgement(std::string_view line, bool failed);

std::array<std::uint8_t, 4> levelRecord(std::string_view levelText);
std::string meterDatagram(std::uint8_t meterNumber, const std::array<std::uint8_t, 4>& record);

// The lines a connection's framer must deliver: every carriage return ends a
// trimmed line; a quiet pause or the peer's going away ends the tail as it is,
// unless it is only white space.
class Framing {
public:
    std::vector<std::string> feed(std::string_view bytes);
    std::vector<std::string> pause();

private:
    std::string tail_;
};

}  // namespace orvik::model
