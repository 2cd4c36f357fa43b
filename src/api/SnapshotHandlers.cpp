/*
 * Serves the whole-device snapshot. GET writes the full state, with no log-row limit, tagged with
 * the format version. PUT parses a snapshot and loads it only once it is valid, and answers a
 * malformed one with a bad request.
 */
#include <QJsonObject>
#include <limits>

#include "Call.h"
#include "DeviceJson.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "RequestDecoding.h"
#include "Snapshot.h"

namespace orvik::handlers {

QHttpServerResponse snapshot(const Call& call, DeviceSession& session) {
    if (call.method() == Method::Get) {
        JsonWriter json;
        writeDeviceState(json, session, {}, std::numeric_limits<std::size_t>::max());
        // The state is one JSON object. Dropping its opening brace and prefixing
        // "{\"snapshot\":1," makes the version the first field.
        return jsonResponse("{\"snapshot\":1," + json.str().substr(1));
    }
    if (call.method() != Method::Put) wrongMethod(call.request(), "GET, HEAD, PUT");
    const QJsonObject body = bodyObject(call.request(), false);
    QString error;
    const auto loaded = Snapshot::parse(body, session.device(), error);
    if (!loaded) badRequest(text(error));
    // Reached only after parse has accepted the whole body, so a refused snapshot changes nothing.
    session.load(*loaded);
    return jsonResponse(R"({"loaded":true})");
}

}  // namespace orvik::handlers
