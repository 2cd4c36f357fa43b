/*
 * Checks a POST body of expectations against a device's journal and answers {"ok":true} or a list
 * of failures. Each expectation is parsed into a journal filter and a count range; the filter runs
 * through the journal's select, and the number of matches must fall in the range. With in_order,
 * each expectation after the first is searched only from the previous expectation's first match
 * on, held in a cursor. A failed expectation is written with its filters as given, its count, the
 * number counted, near misses and, in a sequence, a diverging event that shows where the order
 * broke.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "Journal.h"
#include "JournalQuery.h"
#include "JsonWriter.h"
#include "NearMisses.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

constexpr std::size_t mostNearMisses = 3;
// The expectations list must hold 1 to this many entries, checked in verify before any is parsed.
constexpr qsizetype maxExpectations = 100;

// The defaults, at least 1 and no upper bound, are what an expectation without "count" gets. The
// bounds in holds are inclusive.
struct CountRange {
    std::size_t min = 1;
    std::size_t max = std::numeric_limits<std::size_t>::max();

    bool holds(std::size_t n) const { return n >= min && n <= max; }
};

struct Expectation {
    QJsonObject written;  // as the request gave it, to name it in a failure
    JournalFilter filter;
    CountRange count;
};

// Bounds of 0 and the largest int are passed to wholeNumber, so the cast to size_t keeps the
// value.
std::size_t countValue(const QJsonValue& value, const char* name) {
    return static_cast<std::size_t>(wholeNumber(value, name, 0, std::numeric_limits<int>::max()));
}

// A count takes three forms. Absent means at least 1. A bare number n means exactly n, so 0
// demands that nothing matches. An object gives min and/or max.
CountRange countRange(const QJsonValue& value) {
    if (value.isUndefined()) return {};
    if (!value.isObject()) {
        const std::size_t n = countValue(value, "count");
        return {n, n};
    }
    const QJsonObject range = value.toObject();
    onlyFields(range, {"min", "max"});
    // Inside an object a missing min is 0, not 1. So {"max":2} accepts 0, 1 or 2 matches, and
    // {"min":3,"max":1} is refused.
    CountRange counted{0, std::numeric_limits<std::size_t>::max()};
    if (range.contains("min")) counted.min = countValue(range.value("min"), "min");
    if (range.contains("max")) counted.max = countValue(range.value("max"), "max");
    if (counted.min > counted.max) badRequest("count: min is above max");
    return counted;
}

// The journal filters in the words of the journal's query.
QueryItems filterItems(const QJsonObject& object) {
    // Every field except count becomes a query item, so expectations use the same filter words as
    // the journal's query string.
    QueryItems items;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "count") continue;
        const QJsonValue value = it.value();
        if (value.isString()) {
            items.push_back({it.key(), value.toString()});
        } else if (value.isDouble() && value.toDouble() == std::floor(value.toDouble())) {
            items.push_back({it.key(), QString::number(value.toInteger())});
        } else {
            badRequest(text(it.key()) + " must be a text or a whole number");
        }
    }
    return items;
}

// The index is the zero-based position in the list. It prefixes any error raised while parsing, so
// the client sees which entry failed, for example "expectation 2: count: min is above max".
Expectation expectation(const QJsonValue& value, const DeviceSession& session, qsizetype index) {
    try {
        if (!value.isObject()) badRequest("not an object");
        const QJsonObject object = value.toObject();
        return {object, journalFilter(filterItems(object), session, false),
                countRange(object.value("count"))};
    } catch (const HttpError& error) {
        badRequest("expectation " + std::to_string(index) + ": " + error.message);
    }
}

// QJsonDocument serializes only arrays and objects, so the value is wrapped in a one-element array
// and the brackets are cut off. The string x gives ["x"], which becomes "x".
std::string compact(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

// The object is left open, so callers add their own fields and close it.
void writeEvent(JsonWriter& json, std::uint64_t seq, std::string_view text) {
    json.beginObject().key("seq").number(static_cast<std::int64_t>(seq)).key("text").text(text);
}

// In a sequence: a match that came before the previous expectation's, or
// else the first event of the looked-for kind in the place where this one was expected.
void writeDiverging(JsonWriter& json, const Journal& journal, const JournalFilter& filter,
                    std::uint64_t cursor) {
    // since is lowered to the cursor when needed, so the search also covers events before the
    // previous match. A first match at or before the cursor means this expectation's event came
    // too early. For example, a previous match at seq 40 and this one's only match at 35 gives
    // diverging 35.
    JournalFilter early = filter;
    early.since = std::min(filter.since, cursor);
    early.limit = 1;
    const auto first = journal.select(early);
    if (!first.empty() && first.front().seq <= cursor) {
        json.key("diverging");
        writeEvent(json, first.front().seq, first.front().text);
        json.key("why").text("came before the previous expectation's match").endObject();
        return;
    }
    JournalFilter next;
    next.since = cursor;
    // Without a kind in the filter, the fallback is line events.
    next.kind = filter.kind ? filter.kind : JournalEvent::Kind::line;
    next.limit = 1;
    // limit 1 makes this loop run at most once. When the journal holds nothing from the cursor on,
    // the failure has no "diverging" field.
    for (const auto& event : journal.select(next)) {
        json.key("diverging");
        writeEvent(json, event.seq, event.text);
        json.key("why").text("came where this expectation's match was due").endObject();
    }
}

// cursor is set only for in-order expectations after the first. It is the previous expectation's
// first match, not this one's.
void writeFailure(JsonWriter& json, const Journal& journal, const Expectation& expected,
                  qsizetype index, std::size_t counted, std::optional<std::uint64_t> cursor) {
    json.beginObject().key("expectation").number(index);
    // count is removed from the filters because it is written apart. An absent count is shown as
    // {"min":1}, the same as the CountRange default.
    QJsonObject filters = expected.written;
    filters.remove("count");
    json.key("filters").raw(compact(filters));
    const QJsonValue count = expected.written.value("count");
    json.key("count").raw(count.isUndefined() ? R"({"min":1})" : compact(count));
    json.key("counted").number(static_cast<std::int64_t>(counted));
    json.key("near_misses").beginArray();
    // Near misses are searched with the expectation's own filter, not the copy narrowed by the
    // cursor in verify.
    for (const NearMiss& miss : nearMisses(journal, expected.filter, mostNearMisses)) {
        writeEvent(json, miss.seq, miss.text);
        json.key("same_word").boolean(miss.sameWord);
        json.key("distance").number(static_cast<std::int64_t>(miss.distance)).endObject();
    }
    json.endArray();
    if (cursor) writeDiverging(json, journal, expected.filter, *cursor);
    json.endObject();
}

}  // namespace

// All expectations are parsed before any is evaluated, so one bad entry fails the whole request
// and nothing is checked.
QHttpServerResponse verify(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    const Journal& journal = journalOf(call, session);
    const QJsonObject body = bodyObject(call.request(), false);
    onlyFields(body, {"expectations", "in_order"});
    const QJsonValue inOrderValue = body.value("in_order");
    if (!inOrderValue.isUndefined() && !inOrderValue.isBool())
        badRequest("in_order must be true or false");
    const bool inOrder = inOrderValue.toBool(false);
    const QJsonValue list = body.value("expectations");
    if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > maxExpectations)
        badRequest("expectations must be a list of 1.." + std::to_string(maxExpectations));
    std::vector<Expectation> expectations;
    for (const QJsonValue& value : list.toArray()) {
        expectations.push_back(expectation(value, session, qsizetype(expectations.size())));
    }

    JsonWriter failures;
    failures.beginArray();
    bool ok = true;
    // Starts at 0. The first expectation never follows, so this value is not used to narrow it.
    std::uint64_t cursor = 0;  // in a sequence: the previous expectation's first match
    for (std::size_t i = 0; i < expectations.size(); ++i) {
        const Expectation& expected = expectations[i];
        const bool follows = inOrder && i > 0;
        JournalFilter filter = expected.filter;
        // max keeps a since the expectation asked for itself when it lies past the cursor.
        if (follows) filter.since = std::max(filter.since, cursor);
        const auto matched = journal.select(filter);
        // Saved before the update, so a failure's diverging search starts from the previous
        // expectation's match.
        const std::uint64_t previous = cursor;
        // The cursor moves even when the count fails, for example on too many matches, but not
        // when nothing matched. In that case the next expectation is searched from the older
        // cursor.
        if (inOrder && !matched.empty()) cursor = matched.front().seq;
        if (expected.count.holds(matched.size())) continue;
        ok = false;
        std::optional<std::uint64_t> after;
        if (follows) after = previous;
        writeFailure(failures, journal, expected, qsizetype(i), matched.size(), after);
    }
    failures.endArray();
    // The failures array is built in every case but is used only when something failed.
    if (ok) return jsonResponse(R"({"ok":true})");
    return jsonResponse(R"({"ok":false,"failures":)" + failures.take() + "}");
}

}  // namespace orvik::handlers
