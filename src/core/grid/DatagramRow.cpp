#include "DatagramRow.h"

namespace orvik {

namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Steps back over at most three continuation bytes, the tail of one UTF-8
// character; other bytes (Latin-1 text) are cut where they are.
std::size_t prefixEnd(std::string_view payload) {
    std::size_t end = datagramRowPrefix;
    for (int step = 0; step < 3 && end > 0 && isContinuationByte(payload[end]); ++step) --end;
    return isContinuationByte(payload[end]) ? datagramRowPrefix : end;
}

}  // namespace

std::string datagramRow(std::string_view payload) {
    if (payload.size() <= datagramRowPrefix) return std::string(payload);
    std::string row(payload.substr(0, prefixEnd(payload)));
    row += " [shortened from " + std::to_string(payload.size()) + " bytes]";
    return row;
}

}  // namespace orvik
