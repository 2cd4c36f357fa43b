#pragma once

#include <cstddef>

namespace orvik {

// How much one message log keeps: once a new row would pass either bound, the
// oldest rows go, each one whole. The defaults are more than anybody scrolls
// through, and keep a log that runs for days to a fixed size.
struct LogLimits {
    static constexpr std::size_t defaultRows = 1'000'000;
    static constexpr std::size_t defaultBytes = std::size_t{64} << 20;
    // A log counts its rows in an int.
    static constexpr std::size_t maxRows = 0x7fffffff;

    std::size_t rows = defaultRows;
    // The texts of all rows together.
    std::size_t bytes = defaultBytes;
};

}  // namespace orvik
