/*
 * Collects framed lines into strings, and hands back the kept tail when the stream ends.
 */
#include "LineFramer.h"

#include <utility>

namespace orvik {

std::vector<std::string> LineFramer::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    // Copied at once, because the view dies after the call.
    feed(bytes, [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

std::optional<std::string> LineFramer::flushTail() {
    // tail_ is emptied even when the blank tail is dropped.
    std::string line = std::exchange(tail_, std::string());
    if (isAllBlank(line)) return std::nullopt;
    return line;
}

}  // namespace orvik
