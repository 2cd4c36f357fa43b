#include <QJsonArray>
#include <QJsonObject>
#include <string>
#include <vector>

#include "Call.h"
#include "Device.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

QHttpServerResponse lines(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    const QJsonObject body = bodyObject(call.request(), false);
    onlyFields(body, {"lines"});
    if (!body.value("lines").isArray()) badRequest("lines must be an array of strings");
    std::vector<std::string> lines;
    for (const QJsonValue& line : body.value("lines").toArray()) {
        if (!line.isString()) badRequest("lines must be an array of strings");
        lines.push_back(line.toString().toUtf8().toStdString());
    }
    for (const std::string& line : lines) session.device().test(line);
    return jsonResponse("{\"lines\":" + std::to_string(lines.size()) + "}");
}

}  // namespace orvik::handlers
