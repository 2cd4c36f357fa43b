/*
 * Splits incoming bytes at carriage returns and keeps any unterminated remainder to join with
 * later reads.
 */
#include "LineFramer.h"

#include <utility>

#include "Splitters.h"

namespace orvik {

std::vector<std::string> LineFramer::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Searching starts where the old tail ended, so bytes already scanned are not searched again.
    std::size_t scan = tail_.size();  // the kept tail holds no carriage return
    tail_.append(bytes);
    for (auto cr = tail_.find('\r', scan); cr != std::string::npos; cr = tail_.find('\r', start)) {
        lines.push_back(trimBlank(std::string_view(tail_).substr(start, cr - start)));
        start = cr + 1;
    }
    // Drops every completed line; only the bytes after the last carriage return stay as the tail.
    tail_.erase(0, start);
    // An oversized tail is handed out whole, so the buffer cannot grow without limit.
    if (tail_.size() >= maxTail) lines.push_back(std::exchange(tail_, std::string()));
    return lines;
}

std::optional<std::string> LineFramer::flushTail() {
    std::string line = std::exchange(tail_, std::string());
    if (isAllBlank(line)) return std::nullopt;
    return line;
}

}  // namespace orvik
