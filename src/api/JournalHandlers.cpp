#include <QUrlQuery>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JournalJson.h"
#include "JournalQuery.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

JournalFilter journalFilter(const Call& call, DeviceSession& session, bool limited) {
    return orvik::journalFilter(call.request().query().queryItems(QUrl::FullyDecoded), session,
                                limited);
}

}  // namespace

QHttpServerResponse journal(const Call& call, DeviceSession& session) {
    if (call.method() == Method::Delete) {
        session.clearJournal();
        return jsonResponse(R"({"cleared":true})");
    }
    if (call.method() != Method::Get) wrongMethod(call.request());
    const Journal& journal = journalOf(session);
    const JournalFilter filter = journalFilter(call, session, true);
    JsonWriter json;
    json.beginObject().key("events").beginArray();
    for (const JournalEvent* event : journal.select(filter)) json.raw(journalEventJson(*event));
    json.endArray();
    json.key("last").number(static_cast<std::int64_t>(journal.lastSeq()));
    json.key("dropped").number(static_cast<std::int64_t>(journal.dropped()));
    json.endObject();
    return jsonResponse(json.take());
}

QHttpServerResponse journalCount(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    const std::size_t n = journalOf(session).count(journalFilter(call, session, false));
    return jsonResponse("{\"count\":" + std::to_string(n) + "}");
}

QHttpServerResponse journalExport(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    JournalFilter filter = journalFilter(call, session, false);
    std::string lines;
    for (const JournalEvent* event : journalOf(session).select(filter)) {
        lines += journalEventJson(*event);
        lines += '\n';
    }
    return QHttpServerResponse(QByteArrayLiteral("application/x-ndjson"),
                               QByteArray::fromStdString(lines));
}

}  // namespace orvik::handlers
