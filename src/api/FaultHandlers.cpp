#include <QJsonObject>
#include <limits>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

FaultRule faultRule(const QJsonObject& o) {
    onlyFields(o, {"kind", "ms", "jitter_ms", "count", "after", "duration_ms", "word", "connection",
                   "seed"});
    if (!o.value("kind").isString()) badRequest("kind is required");
    const auto kind = faultKindFromName(text(o.value("kind").toString()));
    if (!kind) badRequest("unknown kind \"" + quoted(o.value("kind").toString()) + "\"");
    constexpr int big = std::numeric_limits<int>::max();
    FaultRule rule;
    rule.kind = *kind;
    rule.ms = optionalInt(o, "ms", 0, big).value_or(0);
    rule.jitterMs = optionalInt(o, "jitter_ms", 0, big).value_or(0);
    rule.count = optionalInt(o, "count", 1, big);
    rule.after = optionalInt(o, "after", 1, big);
    rule.durationMs = optionalInt(o, "duration_ms", 1, big);
    rule.connection = optionalInt(o, "connection", std::numeric_limits<int>::min(), big);
    if (o.contains("word")) {
        if (!o.value("word").isString()) badRequest("word must be a string");
        rule.word = o.value("word").toString().toUtf8().toStdString();
    }
    if (o.contains("seed")) {
        rule.seed = static_cast<std::uint64_t>(wholeNumber(o.value("seed"), "seed", 0, 1LL << 53));
    }
    const std::string problem = rule.problem();
    if (!problem.empty()) badRequest(problem);
    return rule;
}

void writeOptional(JsonWriter& json, const char* name, const std::optional<int>& value) {
    json.key(name);
    if (value) {
        json.number(*value);
    } else {
        json.null();
    }
}

std::string faultList(const DeviceSession& session) {
    JsonWriter json;
    json.beginObject().key("faults").beginArray();
    for (const FaultPlan::Fault& f : session.faults().faults()) {
        json.beginObject().key("id").number(f.id).key("kind").text(faultKindName(f.rule.kind));
        json.key("ms").number(f.rule.ms).key("jitter_ms").number(f.rule.jitterMs);
        writeOptional(json, "count", f.rule.count);
        writeOptional(json, "after", f.rule.after);
        writeOptional(json, "duration_ms", f.rule.durationMs);
        json.key("word");
        if (f.rule.word) {
            json.text(*f.rule.word);
        } else {
            json.null();
        }
        writeOptional(json, "connection", f.rule.connection);
        json.key("seed").raw(std::to_string(f.seed));
        json.key("fired").number(f.fired).key("active").boolean(session.isFaultActive(f));
        json.endObject();
    }
    json.endArray().endObject();
    return json.take();
}

}  // namespace

QHttpServerResponse faults(const Call& call, DeviceSession& session) {
    switch (call.method()) {
        case Method::Get:
            return jsonResponse(faultList(session));
        case Method::Delete:
            session.clearFaults();
            return jsonResponse(R"({"cleared":true})");
        case Method::Post: {
            const int id = session.addFault(faultRule(bodyObject(call.request(), false)));
            return jsonResponse("{\"id\":" + std::to_string(id) + "}", Status::Created);
        }
        default:
            wrongMethod(call.request(), "GET, HEAD, POST, DELETE");
    }
}

QHttpServerResponse fault(const Call& call, DeviceSession& session, const QString& id) {
    if (call.method() != Method::Delete) wrongMethod(call.request(), "DELETE");
    bool ok = false;
    const int number = id.toInt(&ok);
    if (!ok || !session.removeFault(number)) fail(Status::NotFound, "unknown fault " + quoted(id));
    return jsonResponse(R"({"cleared":true})");
}

}  // namespace orvik::handlers
