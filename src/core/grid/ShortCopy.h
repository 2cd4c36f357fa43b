#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace orvik {

// Copies a text of a line's size (a command line, an acknowledgement) to `to`
// in words, without a call to the library's copy: for texts this short the
// call costs more than the copy, on some machines many times more (see
// bench/README.md, "Short copies"). Long texts still go to the library.
inline void copyShortText(char* to, std::string_view text) {
    constexpr std::size_t longText = 256;
    if (text.size() > longText) {
        std::memcpy(to, text.data(), text.size());
        return;
    }
    const char* from = text.data();
    std::size_t left = text.size();
    for (; left >= 8; left -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    for (; left > 0; --left) *to++ = *from++;
}

}  // namespace orvik
