#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Splitters.h"

namespace orvik {

// Cuts a connection's byte stream into carriage-return-terminated lines. Bytes
// after the last carriage return are kept and joined with the next bytes, so a
// line split across reads stays one line.
class LineFramer {
public:
    static constexpr std::size_t maxTail = std::size_t{1} << 20;

    // Takes newly received bytes and calls onLine(std::string_view) for each line
    // they complete, in order; the view is valid during the call only. A kept
    // tail that reaches maxTail is passed on as a line of its own. onLine returns
    // false to stop: the rest of the bytes is then dropped.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine);

    // The same, collecting the lines.
    std::vector<std::string> feed(std::string_view bytes);

    bool hasTail() const { return !tail_.empty(); }

    // Ends the kept tail: returns it as a line, or nothing when it is only white
    // space (the line feed after the last carriage return of a CR LF peer).
    std::optional<std::string> flushTail();

private:
    std::string tail_;
};

template <typename OnLine>
void LineFramer::feed(std::string_view bytes, OnLine&& onLine) {
    std::size_t start = 0;
    if (!tail_.empty()) {
        const auto cr = bytes.find('\r');
        if (cr == std::string_view::npos) {
            tail_.append(bytes);
            if (tail_.size() >= maxTail) {
                const std::string line = std::move(tail_);
                tail_.clear();
                onLine(std::string_view(line));
            }
            return;
        }
        tail_.append(bytes.substr(0, cr));
        const std::string line = std::move(tail_);
        tail_.clear();
        if (!onLine(trimmedView(line))) return;
        start = cr + 1;
    }
    for (auto cr = bytes.find('\r', start); cr != std::string_view::npos; cr = bytes.find('\r', start)) {
        if (!onLine(trimmedView(bytes.substr(start, cr - start)))) return;
        start = cr + 1;
    }
    tail_.assign(bytes.substr(start));
    if (tail_.size() >= maxTail) {
        const std::string line = std::move(tail_);
        tail_.clear();
        onLine(std::string_view(line));
    }
}

}  // namespace orvik
