/*
 * Serves GET /devices/{n}/diagnostics by reading the journal's DiagnosticTable and writing it as
 * JSON: one object per connection entry with its number and peer, then one device-wide object with
 * its peer. Both kinds go through writeCodes, so only codes with a nonzero count appear.
 */
#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"

namespace orvik::handlers {

namespace {

// Only the codes that happened, each with its count and the journal sequence
// number of its first occurrence.
void writeCodes(JsonWriter& json, const DiagnosticTable::Entry& entry) {
    json.key("codes").beginObject();
    // entry.counts and diagnosticCodes are read by the same index, so the i-th count is named by
    // the i-th code.
    for (std::size_t i = 0; i < entry.counts.size(); ++i) {
        const DiagnosticTable::Count& count = entry.counts[i];
        if (count.count == 0) continue;
        json.key(diagnosticCodes[i]).beginObject();
        json.key("count").number(static_cast<std::int64_t>(count.count));
        json.key("first_seq").number(static_cast<std::int64_t>(count.firstSeq));
        json.endObject();
    }
    json.endObject();
}

}  // namespace

QHttpServerResponse diagnostics(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    const Journal* journal = session.journal();
    // Answered with 409 both when the options set journal size 0 and when the session holds no
    // journal, so the handler never dereferences a null journal.
    if (call.context().options().journalSize == 0 || !journal) {
        fail(Status::Conflict, "the journal is off (--journal-size 0)");
    }
    const DiagnosticTable& table = journal->diagnostics();
    JsonWriter json;
    json.beginObject().key("connections").beginArray();
    for (const DiagnosticTable::Entry& entry : table.connections()) {
        json.beginObject();
        json.key("connection").number(entry.connection);
        json.key("peer").text(entry.peer);
        writeCodes(json, entry);
        json.endObject();
    }
    json.endArray();
    json.key("device").beginObject();
    json.key("peer").text(table.deviceWide().peer);
    writeCodes(json, table.deviceWide());
    json.endObject();
    json.endObject();
    return jsonResponse(json.take());
}

}  // namespace orvik::handlers
