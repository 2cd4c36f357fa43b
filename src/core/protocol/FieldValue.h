#pragma once

#include <cstdint>
#include <string_view>

namespace orvik {

// The decimal number at the very start of a field: optional sign, digits,
// optional fraction. 0 when the field does not begin with one.
double fieldNumber(std::string_view field);

// The same number as a 32-bit integer: the fraction dropped, saturated at the limits.
std::int32_t fieldInt(std::string_view field);

// ASCII letters compare without regard to case; every other byte exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace orvik
