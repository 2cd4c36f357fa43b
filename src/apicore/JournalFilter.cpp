/*
 * Decides which journal events a reader receives. matches() tests each criterion that is set, in
 * turn, and rejects the event at the first one that fails. follow() lets a live filter learn the
 * connection numbers of its peer from open events. compilePattern() builds RE2 patterns under a
 * memory cap. acknowledgementStatus() scans the number in an acknowledgement's second
 * comma-separated field.
 */
#include "JournalFilter.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "protocol/FieldValue.h"
#include "protocol/Splitters.h"

namespace orvik {

namespace {

// 1 MiB cap on RE2 memory; a pattern that would need more fails to compile, and the reason comes
// back through error.
constexpr std::int64_t maxPatternMemory = std::int64_t{1} << 20;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// An empty part matches any text, since std::search returns the start.
bool containsIgnoreCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool isFormMark(char c) { return c == '%' || c == '&'; }

// With anyForm, a wanted "%ABC" matches "&abc". This applies only when both words start with a
// form mark and have the same length; otherwise the whole words are compared ignoring case.
bool sameWord(std::string_view found, std::string_view wanted, bool anyForm) {
    if (anyForm && found.size() == wanted.size() && !found.empty() && isFormMark(found[0]) &&
        isFormMark(wanted[0])) {
        return equalsIgnoreCase(found.substr(1), wanted.substr(1));
    }
    return equalsIgnoreCase(found, wanted);
}

bool ofPeer(const JournalFilter& filter, const JournalEvent& event) {
    if (event.peer == *filter.peer) return true;
    // Open events are excluded from the connection check: an open event matches only by its own
    // peer text, while any other event carrying a listed connection matches.
    return event.hasConnection() && event.kind != JournalEvent::Kind::open &&
           std::find(filter.peerConnections.begin(), filter.peerConnections.end(),
                     event.connection) != filter.peerConnections.end();
}

}  // namespace

bool JournalFilter::matches(const JournalEvent& event) const {
    // Sequence numbers are checked first, as the cheapest way to reject.
    if (event.seq <= since) return false;
    if (direction && event.direction != *direction) return false;
    if (kind && event.kind != *kind) return false;
    if (connection && (!event.hasConnection() || event.connection != *connection)) return false;
    if (word && (!event.hasWord() || !sameWord(commandWord(event.text), *word, anyForm))) {
        return false;
    }
    if (status &&
        (event.kind != JournalEvent::Kind::ack || acknowledgementStatus(event.text) != status)) {
        return false;
    }
    if (text && !containsIgnoreCase(event.text, *text)) return false;
    if (peer && !ofPeer(*this, event)) return false;
    if (pattern &&
        !RE2::PartialMatch(re2::StringPiece(event.text.data(), event.text.size()), *pattern))
        return false;
    return true;
}

void JournalFilter::follow(const JournalEvent& event) {
    // Appends the connection each time an open event for the peer arrives; repeats are not
    // filtered out.
    if (peer && event.kind == JournalEvent::Kind::open && event.peer == *peer) {
        peerConnections.push_back(event.connection);
    }
}

std::shared_ptr<const re2::RE2> compilePattern(const std::string& pattern, std::string& error) {
    RE2::Options options;
    // Latin-1 makes the pattern match raw bytes one by one, so text that is not UTF-8 can still be
    // searched.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(maxPatternMemory);
    auto compiled = std::make_shared<const RE2>(pattern, options);
    if (compiled->ok()) return compiled;
    // error is written only on failure; on success the caller's string is left as it was.
    error = compiled->error();
    return nullptr;
}

// ":word,status,..." as the dispatcher writes it: up to four digits. Scanned
// in place, as this runs for every acknowledgement the metrics count.
std::optional<int> acknowledgementStatus(std::string_view ack) {
    std::size_t at = 0;
    while (at < ack.size() && ack[at] != ',') ++at;
    if (at == ack.size()) return std::nullopt;
    int value = 0;
    std::size_t digits = 0;
    for (++at; at < ack.size() && ack[at] != ','; ++at, ++digits) {
        const char c = ack[at];
        // For example, ":a,200,x" gives 200. ":a,12345" gives nullopt at its fifth digit, and
        // ":a,2b" gives nullopt at the letter.
        if (c < '0' || c > '9' || digits == 4) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // An empty field such as ":a,,x", or nothing after the comma, yields nullopt.
    if (digits == 0) return std::nullopt;
    return value;
}

}  // namespace orvik
