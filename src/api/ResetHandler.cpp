#include <QJsonObject>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

QHttpServerResponse reset(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    const QJsonObject body = bodyObject(call.request(), true);
    onlyFields(body, {"drop_connections"});
    const QJsonValue drop = body.value("drop_connections");
    if (!drop.isUndefined() && !drop.isBool()) badRequest("drop_connections must be true or false");
    session.reset(drop.toBool(false));
    return jsonResponse(R"({"reset":true})");
}

}  // namespace orvik::handlers
