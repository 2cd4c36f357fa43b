/*
 * Out-of-line helpers for blank testing, trimming, finding a line's command word and cutting
 * separated pieces from owned strings.
 */
#include "Splitters.h"

#include <algorithm>
#include <utility>

namespace orvik {

bool isAllBlank(std::string_view text) { return std::all_of(text.begin(), text.end(), isBlank); }

std::string trimBlank(std::string_view text) { return std::string(trimmedView(text)); }

std::string_view commandWord(std::string_view line) {
    return commandWordBefore(line, line.find(','));
}

std::string_view commandWordBefore(std::string_view line, std::size_t comma) {
    // With no comma the whole line comes back untrimmed, so " go " stays " go ", while " go ,x"
    // gives "go".
    return comma == std::string_view::npos ? line : trimmedView(line.substr(0, comma));
}

namespace {

// For "a , b" with ',' it returns "a" and leaves " b" in text.
std::string splitAt(char separator, std::string& text) {
    const auto at = text.find(separator);
    if (at == std::string::npos) return std::exchange(text, std::string());
    std::string piece = trimBlank(std::string_view(text).substr(0, at));
    text.erase(0, at + 1);
    return piece;
}

}  // namespace

std::string splitcr(std::string& text) { return splitAt('\r', text); }
std::string splitcoma(std::string& text) { return splitAt(',', text); }
std::string splitcolon(std::string& text) { return splitAt(':', text); }

}  // namespace orvik
