/*
 * Answers the device list, one device's summary and one device's state, each only to GET, since
 * Call maps HEAD to GET. Any other method goes to wrongMethod with the allowed list.
 */
#include <limits>

#include "Call.h"
#include "DeviceJson.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "RequestDecoding.h"
#include "StatePieces.h"

namespace orvik::handlers {

namespace {

constexpr std::size_t defaultLogLimit = 100;

}  // namespace

QHttpServerResponse devices(const Call& call) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    return jsonResponse(call.context().deviceList());
}

QHttpServerResponse device(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    JsonWriter json;
    writeDeviceSummary(json, session);
    return jsonResponse(json.take());
}

BodyPieces state(const Call& call, DeviceSession& session, const QString& area) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    std::size_t logLimit = defaultLogLimit;
    // log_limit is the only accepted parameter. "all" lifts the limit, a number is checked up to
    // INT_MAX, and when the parameter is repeated the last one counts, so
    // "?log_limit=5&log_limit=all" shows every row.
    for (const auto& [key, value] : call.request().query().queryItems()) {
        if (key != "log_limit") badRequest("unknown parameter \"" + quoted(key) + "\"");
        logLimit = value == "all"
                       ? std::numeric_limits<std::size_t>::max()
                       : queryNumber(value, "log_limit", std::numeric_limits<int>::max());
    }
    std::optional<BodyPieces> body = statePieces(session, text(area), logLimit);
    // statePieces gives no body for an unknown area, and that becomes a 404.
    if (!body) fail(Status::NotFound, "unknown state area " + quoted(area));
    return std::move(*body);
}

}  // namespace orvik::handlers
