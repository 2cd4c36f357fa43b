#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// One level as the controller reads it: the whole part in 1/16 units with the
// half step in bit 3 and again in the top bit of the 16-bit value.
using LevelRecord = std::array<std::uint8_t, 4>;

LevelRecord levelRecord(std::string_view levelText);

// 28 bytes: the meter number (32 bits, big endian), a fixed header and the
// same level record four times.
std::string meterDatagram(int meterNumber, const LevelRecord& record);

}  // namespace orvik
