#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// Cuts a connection's byte stream into carriage-return-terminated lines. Bytes
// after the last carriage return are kept and joined with the next bytes, so a
// line split across reads stays one line.
class LineFramer {
public:
    static constexpr std::size_t maxTail = std::size_t{1} << 20;

    // Takes newly received bytes; returns the lines they complete, in order. A
    // kept tail that reaches maxTail is returned as a line of its own.
    std::vector<std::string> feed(std::string_view bytes);

    bool hasTail() const { return !tail_.empty(); }

    // Ends the kept tail: returns it as a line, or nothing when it is only white
    // space (the line feed after the last carriage return of a CR LF peer).
    std::optional<std::string> flushTail();

private:
    std::string tail_;
};

}  // namespace orvik
