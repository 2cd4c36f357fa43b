#include <QUrlQuery>
#include <limits>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JournalJson.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"
#include "StreamedAnswer.h"

namespace orvik::handlers {

namespace {

constexpr std::size_t defaultJournalLimit = 1000;
constexpr std::size_t maxJournalLimit = 100000;
constexpr std::size_t eventsPerPiece = 64;

JournalFilter journalFilter(const QHttpServerRequest& request, bool limited) {
    JournalFilter filter;
    if (limited) filter.limit = defaultJournalLimit;
    for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        if (key == "since") {
            filter.since = queryNumber(value, "since", std::numeric_limits<std::uint64_t>::max());
        } else if (key == "direction") {
            if (value != "in" && value != "out") badRequest("direction must be in or out");
            filter.direction =
                value == "in" ? JournalEvent::Direction::in : JournalEvent::Direction::out;
        } else if (key == "word") {
            if (value.isEmpty()) badRequest("word must not be empty");
            filter.word = value.toUtf8().toStdString();
        } else if (key == "connection") {
            bool ok = false;
            filter.connection = value.toInt(&ok);
            if (!ok) badRequest("connection must be a whole number");
        } else if (key == "kind") {
            JournalEvent::Kind kind;
            if (!kindFromName(value.toStdString(), kind))
                badRequest("unknown kind \"" + quoted(value) + "\"");
            filter.kind = kind;
        } else if (key == "limit" && limited) {
            filter.limit = queryNumber(value, "limit", maxJournalLimit);
            if (filter.limit == 0)
                badRequest("limit must be 1.." + std::to_string(maxJournalLimit));
        } else {
            badRequest("unknown parameter \"" + quoted(key) + "\"");
        }
    }
    return filter;
}

// With --journal-size 0 a journal may still run to feed --journal-out, but it
// keeps nothing: every journal endpoint says so alike.
Journal& journalOf(const Call& call, DeviceSession& session) {
    if (call.context().options().journalSize == 0 || !session.journal()) {
        fail(Status::Conflict, "the journal is off (--journal-size 0)");
    }
    return *session.journal();
}

}  // namespace

QHttpServerResponse journal(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get && call.method() != Method::Delete) {
        wrongMethod(call.request(), "GET, HEAD, DELETE");
    }
    const Journal& journal = journalOf(call, session);
    if (call.method() == Method::Delete) {
        session.clearJournal();
        return jsonResponse(R"({"cleared":true})");
    }
    const JournalFilter filter = journalFilter(call.request(), true);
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
    const std::size_t n = journalOf(call, session).count(journalFilter(call.request(), false));
    return jsonResponse("{\"count\":" + std::to_string(n) + "}");
}

// The events that match when the request comes, written as the client reads
// them; an event that leaves the ring before its turn is not in the answer.
BodyPieces journalExport(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    JournalFilter filter = journalFilter(call.request(), false);
    const std::uint64_t last = journalOf(call, session).lastSeq();
    auto next = [&session, filter, last](std::string& out) mutable {
        const Journal* journal = session.journal();
        if (!journal || filter.since >= last) return false;
        filter.limit = eventsPerPiece;
        const std::vector<JournalEvent> events = journal->select(filter);
        for (const JournalEvent& event : events) {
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
