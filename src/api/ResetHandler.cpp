/*
 * Handles POST requests that reset one device session or every session. Each request's JSON body
 * is checked before anything is reset. The answer is JSON with "reset": true and, per device, the
 * journal sequence number after which that device's new events come.
 */
#include <QJsonObject>

#include "Call.h"
#include "Device.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

enum class Scope { state, all };

Scope resetScope(const QJsonObject& body) {
    const QJsonValue scope = body.value("scope");
    // A body without "scope" resets the state only; any other value, including a non-string, goes
    // to badRequest.
    if (scope.isUndefined() || scope == "state") return Scope::state;
    if (scope == "all") return Scope::all;
    badRequest("scope must be \"state\" or \"all\"");
}

// The sequence number after which the device's next events come; null with the journal off.
void writeSince(JsonWriter& json, const DeviceSession& session) {
    json.key("since");
    if (session.journal()) {
        json.number(static_cast<std::int64_t>(session.journal()->lastSeq()));
    } else {
        json.null();
    }
}

}  // namespace

QHttpServerResponse reset(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    const QJsonObject body = bodyObject(call.request(), true);
    onlyFields(body, {"drop_connections", "scope"});
    const QJsonValue drop = body.value("drop_connections");
    if (!drop.isUndefined() && !drop.isBool()) badRequest("drop_connections must be true or false");
    if (resetScope(body) == Scope::all) {
        // A full reset always drops the connections, so "drop_connections" is refused here even
        // when it is true.
        if (!drop.isUndefined()) badRequest("scope \"all\" always drops the connections");
        session.resetAll();
    } else {
        // An absent "drop_connections" counts as false, so by default the connections stay.
        session.reset(drop.toBool(false));
    }
    JsonWriter json;
    json.beginObject().key("reset").boolean(true);
    writeSince(json, session);
    json.endObject();
    return jsonResponse(json.take());
}

QHttpServerResponse resetEveryDevice(const Call& call) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    // The body may be absent or empty, but any field in it is refused.
    onlyFields(bodyObject(call.request(), true), {});
    JsonWriter json;
    json.beginObject().key("reset").boolean(true).key("devices").beginArray();
    // Each session is reset fully in turn, and its device number and "since" go into the array in
    // that same order.
    for (const auto& session : call.context().sessions()) {
        session->resetAll();
        json.beginObject().key("number").number(session->device().number());
        writeSince(json, *session);
        json.endObject();
    }
    json.endArray().endObject();
    return jsonResponse(json.take());
}

}  // namespace orvik::handlers
