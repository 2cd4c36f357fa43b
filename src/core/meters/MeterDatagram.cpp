/*
 * Builds the datagram that carries a meter level to the controller: levelRecord packs a level text
 * into a four-byte record, and meterDatagram puts that record four times after a twelve-byte
 * header.
 */
#include "MeterDatagram.h"

#include "protocol/FieldValue.h"

namespace orvik {

LevelRecord levelRecord(std::string_view levelText) {
    // The low byte of the whole part in two's complement: -12 becomes 0xF4.
    const auto whole = static_cast<std::uint8_t>(fieldInt(levelText));
    const bool half = levelText.find(".5") != std::string_view::npos;
    // With whole 0xF4 and a half step: 4 * 16 + 8 gives 0x48, and 15 + 128 gives 0x8F.
    return {static_cast<std::uint8_t>((whole % 16) * 16 + (half ? 8 : 0)),
            static_cast<std::uint8_t>(whole / 16 + (half ? 128 : 0)), whole, 0};
}

std::string meterDatagram(int meterNumber, const LevelRecord& record) {
    std::string datagram{0, 0, 0, static_cast<char>(meterNumber), 4, 0, 1, 2, 3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) datagram.append(record.begin(), record.end());
    return datagram;
}

}  // namespace orvik
