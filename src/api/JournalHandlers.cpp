/*
 * Serves a device's journal over HTTP: a page of matching events, the count of matches, a clear,
 * and an export of one event per line. Each handler builds a JournalFilter from the query, which
 * answers 400 on a bad key or value, and reaches the journal through journalOf, which answers 409
 * when it is off.
 */
#include <QUrlQuery>
#include <limits>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JournalJson.h"
#include "JournalQuery.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"
#include "StreamedAnswer.h"

namespace orvik::handlers {

namespace {

constexpr std::size_t eventsPerPiece = 64;

// limited decides whether a limit parameter is accepted and whether the GET's default applies;
// count and export pass false, so there limit is an unknown parameter.
JournalFilter journalFilter(const Call& call, DeviceSession& session, bool limited) {
    return orvik::journalFilter(call.request().query().queryItems(QUrl::FullyDecoded), session,
                                limited);
}

}  // namespace

QHttpServerResponse journal(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get && call.method() != Method::Delete) {
        wrongMethod(call.request(), "GET, HEAD, DELETE");
    }
    const Journal& journal = journalOf(call, session);
    // journalOf runs before the clear, so a DELETE with the journal off is a 409 rather than a
    // success.
    if (call.method() == Method::Delete) {
        session.clearJournal();
        return jsonResponse(R"({"cleared":true})");
    }
    const JournalFilter filter = journalFilter(call, session, true);
    JsonWriter json;
    json.beginObject().key("events").beginArray();
    for (const JournalEvent& event : journal.select(filter)) json.raw(journalEventJson(event));
    json.endArray();
    json.key("last").number(static_cast<std::int64_t>(journal.lastSeq()));
    json.key("dropped").number(static_cast<std::int64_t>(journal.dropped()));
    json.key("bytes").number(static_cast<std::int64_t>(journal.bytesUsed()));
    json.endObject();
    return jsonResponse(json.take());
}

QHttpServerResponse journalCount(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    const std::size_t n = journalOf(call, session).count(journalFilter(call, session, false));
    return jsonResponse("{\"count\":" + std::to_string(n) + "}");
}

// The events that match when the request comes, written as the client reads
// them; an event that leaves the ring before its turn is not in the answer.
BodyPieces journalExport(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    JournalFilter filter = journalFilter(call, session, false);
    const std::uint64_t last = journalOf(call, session).lastSeq();
    // The journal is fetched again through the session for each piece, and a missing journal ends
    // the stream. Each piece asks for at most 64 events and moves since to the last one written so
    // the next piece goes on from there: with last 150 and kept events numbered 1 to 150, pieces
    // end at 64 and 128, and the third gets 22, fewer than asked, so the stream ends.
    auto next = [&session, filter, last](std::string& out) mutable {
        const Journal* journal = session.journal();
        if (!journal || filter.since >= last) return false;
        filter.limit = eventsPerPiece;
        const std::vector<JournalEvent> events = journal->select(filter);
        for (const JournalEvent& event : events) {
            // An event newer than the request ends the export even if more events would match.
            if (event.seq > last) return false;
            out += journalEventJson(event);
            out += '\n';
            filter.since = event.seq;
        }
        // Fewer than asked for: no match is left in the ring.
        return events.size() == eventsPerPiece && filter.since < last;
    };
    return {QByteArrayLiteral("application/x-ndjson"), std::move(next)};
}

}  // namespace orvik::handlers
