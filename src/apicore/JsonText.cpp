/*
 * Turns device bytes into JSON strings and base64. isUtf8 walks the text with sequenceLength, and
 * appendJsonString asks it once per string. It then either copies each byte through appendEscaped
 * or widens each high byte to two.
 */
#include "JsonText.h"

#include <cstdint>

namespace orvik {

namespace {

// Length of the UTF-8 sequence starting at i, or 0 when it is not a valid one
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0, C1 and leads from F5 up can start no valid sequence, so they fall to the rejection
    // below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
        // surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 is overlong; after F4 one above 8F passes U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void appendEscaped(std::string& out, char c) {
    static const char hex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 15];
    } else {
        out += c;
    }
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void appendJsonString(std::string& out, std::string_view bytes) {
    // One bad sequence makes every high byte of the string be read as Latin-1, including those
    // that formed valid sequences.
    const bool utf8 = isUtf8(bytes);
    out += '"';
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 || utf8) {
            appendEscaped(out, c);
        } else {
            // The code point equals the byte, so 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out += '"';
}

std::string base64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        // With n bytes left in the group, k <= n emits n + 1 characters and pads to four with '=';
        // one trailing byte gives two '='.
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        if (n > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

}  // namespace orvik
