/*
 * Serves /devices/{n}/faults and /devices/{n}/faults/{id}: listing, adding, clearing and removing
 * the session's fault rules. A POST body goes through faultRule, which checks field names,
 * resolves the kind, then takes each field of faultFieldRanges according to what that kind needs
 * and uses, before fillDefaults and the rule's own problem() check. Listing walks the same ranges
 * table, so a fault shows exactly the fields its kind uses. Refusals are thrown by badRequest,
 * fail or wrongMethod rather than returned.
 */
#include <QJsonObject>
#include <algorithm>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

using Field = FaultRule::Field;

// A key is known when it is "kind" or the name of any range, whatever the kind; whether it applies
// to this kind is checked later in faultRule.
void checkFieldNames(const QJsonObject& o) {
    const auto& ranges = faultFieldRanges();
    for (const QString& key : o.keys()) {
        const bool known =
            key == "kind" ||
            std::any_of(ranges.begin(), ranges.end(), [&](const auto& s) { return key == s.name; });
        if (!known) badRequest("unknown field \"" + quoted(key) + "\"");
    }
}

void setField(FaultRule& rule, const FaultFieldRange& range, const QJsonValue& value) {
    // word is the only text field; it bypasses wholeNumber and the range bounds entirely.
    if (range.field == Field::word) {
        if (!value.isString() || value.toString().isEmpty())
            badRequest("word must be a text, not empty");
        rule.word = value.toString().toUtf8().toStdString();
        return;
    }
    // wholeNumber refuses anything outside [range.low, range.high] under the field's name, so the
    // narrowing cast below rests on those bounds.
    const std::int64_t n = wholeNumber(value, range.name, range.low, range.high);
    const int asInt = static_cast<int>(n);  // every field but seed is within int
    switch (range.field) {
        case Field::ms:
            rule.ms = asInt;
            break;
        case Field::jitterMs:
            rule.jitterMs = asInt;
            break;
        case Field::count:
            rule.count = asInt;
            break;
        case Field::after:
            rule.after = asInt;
            break;
        case Field::durationMs:
            rule.durationMs = asInt;
            break;
        case Field::connection:
            rule.connection = asInt;
            break;
        case Field::seed:
            rule.seed = static_cast<std::uint64_t>(n);
            break;
        case Field::word:
            break;
    }
}

// The kind's table decides: a field it does not use is refused, one it needs is required.
FaultRule faultRule(const QJsonObject& o) {
    // Unknown names are refused before kind is read, so a body with a misspelt field and no kind
    // reports the field first.
    checkFieldNames(o);
    if (!o.value("kind").isString()) badRequest("kind is required");
    const auto kind = faultKindFromName(text(o.value("kind").toString()));
    if (!kind) badRequest("unknown kind \"" + quoted(o.value("kind").toString()) + "\"");
    const std::string kindName = faultKindName(*kind);
    FaultRule rule;
    rule.kind = *kind;
    for (const FaultFieldRange& range : faultFieldRanges()) {
        // An absent field is an error only if the kind needs it; otherwise it is left for
        // fillDefaults.
        if (!o.contains(range.name)) {
            if (faultKindNeeds(*kind, range.field)) badRequest(kindName + " needs " + range.name);
            continue;
        }
        if (!faultKindUses(*kind, range.field)) {
            badRequest(std::string(range.name) + " does not apply to " + kindName);
        }
        setField(rule, range, o.value(range.name));
    }
    // Defaults are filled before problem(), so the check sees the complete rule as it will be
    // added.
    rule.fillDefaults();
    const std::string problem = rule.problem();
    if (!problem.empty()) badRequest(problem);
    return rule;
}

void writeOptional(JsonWriter& json, const std::optional<int>& value) {
    if (value) {
        json.number(*value);
    } else {
        json.null();
    }
}

// Each fault with the fields its kind uses, defaults filled in (null: no limit).
void writeFault(JsonWriter& json, const DeviceSession& session, const FaultPlan::Fault& f) {
    json.beginObject().key("id").number(f.id).key("kind").text(faultKindName(f.rule.kind));
    for (const FaultFieldRange& range : faultFieldRanges()) {
        if (!faultKindUses(f.rule.kind, range.field)) continue;
        json.key(range.name);
        switch (range.field) {
            case Field::ms:
                json.number(f.rule.ms);
                break;
            case Field::jitterMs:
                json.number(f.rule.jitterMs);
                break;
            case Field::count:
                writeOptional(json, f.rule.count);
                break;
            case Field::after:
                writeOptional(json, f.rule.after);
                break;
            case Field::durationMs:
                writeOptional(json, f.rule.durationMs);
                break;
            case Field::connection:
                writeOptional(json, f.rule.connection);
                break;
            case Field::seed:
                // The seed comes from the fault, not the rule, and is written as raw decimal
                // digits, keeping the full unsigned 64-bit value instead of passing it through the
                // signed number calls used for the other fields.
                json.raw(std::to_string(f.seed));
                break;
            case Field::word:
                if (f.rule.word) {
                    json.text(*f.rule.word);
                } else {
                    json.null();
                }
                break;
        }
    }
    json.key("fired").number(f.fired).key("active").boolean(session.isFaultActive(f));
    json.endObject();
}

std::string faultList(const DeviceSession& session) {
    JsonWriter json;
    json.beginObject().key("faults").beginArray();
    for (const FaultPlan::Fault& f : session.faults().faults()) writeFault(json, session, f);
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
            // A valid rule is added at once and answered with its new id and 201 Created.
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
    // A non-numeric id and an id the session does not know both give 404 naming the id as sent.
    const int number = id.toInt(&ok);
    if (!ok || !session.removeFault(number)) fail(Status::NotFound, "unknown fault " + quoted(id));
    return jsonResponse(R"({"cleared":true})");
}

}  // namespace orvik::handlers
