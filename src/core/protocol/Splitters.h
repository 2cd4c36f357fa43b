#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orvik {

// Each cuts the next piece off the front of text, up to its separator. A piece
// that ended at the separator comes back trimmed of white space; the last piece
// (no separator left) comes back as it is and leaves text empty.
std::string splitcr(std::string& text);
std::string splitcoma(std::string& text);
std::string splitcolon(std::string& text);

inline bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isAllBlank(std::string_view text);
std::string trimBlank(std::string_view text);

inline std::string_view trimmedView(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The same cut as splitcoma and its kin on a view: the piece and the rest stay
// in the caller's bytes. Inline with a plain scan, as fields are a few bytes
// long and every handler cuts several of them per line.
inline std::string_view cutField(std::string_view& text, char separator) {
    std::size_t at = 0;
    while (at < text.size() && text[at] != separator) ++at;
    if (at == text.size()) return std::exchange(text, std::string_view());
    const std::string_view piece = trimmedView(text.substr(0, at));
    text.remove_prefix(at + 1);
    return piece;
}

// The command word of a line as splitcoma cuts it: trimmed when a comma follows.
std::string_view commandWord(std::string_view line);
// The same, for a line whose first comma is known to be at `comma` (npos: none).
std::string_view commandWordBefore(std::string_view line, std::size_t comma);

}  // namespace orvik
