/*
 * Finds journal events that come close to a filter that matched none. It selects events by the
 * filter's since and direction and a single kind, then keeps only the last 2000 of them. Events
 * the full filter matches are skipped. Each remaining event is scored by whether its command word
 * shares the wanted word's stem and by the edits from the wanted text to the closest part of its
 * text. A partial sort keeps the best `most`.
 */
#include "NearMisses.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>

#include "Journal.h"
#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

// Bounds that keep a failed verify cheap on a full journal.
constexpr std::size_t newestCandidates = 2000;
// These caps bound each editsToPart table at 64 by 128 cells.
constexpr std::size_t comparedBytes = 128;
constexpr std::size_t wantedBytes = 64;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// What the filter names of the event's text, to compare it with.
std::string wantedText(const JournalFilter& filter) {
    // Exact text comes first, then the pattern's source taken literally, then the word.
    if (filter.text) return *filter.text;
    if (filter.pattern) return filter.pattern->pattern();
    if (filter.word) return *filter.word;
    return {};
}

// Empty when the filter has neither a word nor a text, and then sameStem is always false.
std::string_view wantedWord(const JournalFilter& filter) {
    if (filter.word) return *filter.word;
    if (filter.text) return commandWord(*filter.text);
    return {};
}

bool sameStem(std::string_view found, std::string_view wanted) {
    if (found.empty() || wanted.empty()) return false;
    // When both start with %, & or :, the first character is ignored, so "%vol" and "&VOL" count
    // as the same. Case is ignored either way.
    const bool forms = (found[0] == '%' || found[0] == '&' || found[0] == ':') &&
                       (wanted[0] == '%' || wanted[0] == '&' || wanted[0] == ':');
    return forms ? equalsIgnoreCase(found.substr(1), wanted.substr(1))
                 : equalsIgnoreCase(found, wanted);
}

JournalFilter candidates(const JournalFilter& filter) {
    JournalFilter loose;
    loose.since = filter.since;
    loose.direction = filter.direction;
    // The filter's kind is kept if it has one. Otherwise a status filter looks among acks and any
    // other filter among lines. Every other criterion is dropped so that near misses can differ in
    // it.
    loose.kind = filter.kind ? filter.kind
                             : (filter.status ? JournalEvent::Kind::ack : JournalEvent::Kind::line);
    return loose;
}

}  // namespace

// An edit distance in which the match may start and end anywhere in the text. Row 0 is all zeros,
// which makes any start free, and the minimum of the last row makes any end free. For example,
// "vol" in "set VOLUME 3" gives 0, and "vul" gives 1.
std::size_t editsToPart(std::string_view wanted, std::string_view text) {
    wanted = wanted.substr(0, wantedBytes);
    text = text.substr(0, comparedBytes);
    // Row i: the edits for wanted[0..i) ending at each text position; the part may start anywhere.
    std::vector<std::size_t> row(text.size() + 1, 0);
    std::vector<std::size_t> next(text.size() + 1);
    for (std::size_t i = 1; i <= wanted.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= text.size(); ++j) {
            const std::size_t change =
                row[j - 1] + (lower(wanted[i - 1]) == lower(text[j - 1]) ? 0 : 1);
            next[j] = std::min({change, row[j] + 1, next[j - 1] + 1});
        }
        std::swap(row, next);
    }
    // An empty wanted never enters the loop, so the result is 0.
    return *std::min_element(row.begin(), row.end());
}

std::vector<NearMiss> nearMisses(const Journal& journal, const JournalFilter& filter,
                                 std::size_t most) {
    const auto events = journal.select(candidates(filter));
    const std::string wanted = wantedText(filter);
    const std::string_view word = wantedWord(filter);
    std::vector<NearMiss> found;
    // Keeps the last 2000 entries of the selection, which the constant's name calls the newest.
    const std::size_t first =
        events.size() > newestCandidates ? events.size() - newestCandidates : 0;
    for (std::size_t i = first; i < events.size(); ++i) {
        const JournalEvent& event = events[i];
        if (filter.matches(event)) continue;
        found.push_back({event.seq, std::string(event.text), editsToPart(wanted, event.text),
                         sameStem(commandWord(event.text), word)});
    }
    // Same word first, then fewer edits, then the higher seq; negating seq turns newer into
    // smaller.
    const auto order = [](const NearMiss& a, const NearMiss& b) {
        return std::tuple(!a.sameWord, a.distance, -static_cast<std::int64_t>(a.seq)) <
               std::tuple(!b.sameWord, b.distance, -static_cast<std::int64_t>(b.seq));
    };
    const std::size_t kept = std::min(most, found.size());
    // Only the first `kept` entries are put in order. A `most` of 0 returns nothing.
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(),
                      order);
    found.resize(kept);
    return found;
}

}  // namespace orvik
