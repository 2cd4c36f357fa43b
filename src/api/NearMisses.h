#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "JournalFilter.h"

namespace orvik {

class Journal;

struct NearMiss {
    std::uint64_t seq;
    std::string text;
    std::size_t distance;  // edits between what was expected and the closest part of the text
    bool sameWord;
};

// The events closest to what a filter expected without matching it: of the
// kind it looks for (lines unless it says otherwise), the same command word in
// either form first, then the fewest edits, then the newest. At most `most`.
std::vector<NearMiss> nearMisses(const Journal& journal, const JournalFilter& filter,
                                 std::size_t most);

// Edits that turn wanted into some part of text, letter case ignored.
std::size_t editsToPart(std::string_view wanted, std::string_view text);

}  // namespace orvik
