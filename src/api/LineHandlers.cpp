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
#include "protocol/LineFramer.h"

namespace orvik::handlers {

QHttpServerResponse lines(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request(), "POST");
    const QJsonObject body = bodyObject(call.request(), false);
    onlyFields(body, {"lines"});
    if (!body.value("lines").isArray()) badRequest("lines must be an array of strings");
    // Each text ends with a carriage return and the whole is framed as the
    // control port frames what it receives: a carriage return inside a text
    // ends a line there, as it would on a connection.
    std::string stream;
    for (const QJsonValue& line : body.value("lines").toArray()) {
        if (!line.isString()) badRequest("lines must be an array of strings");
        stream += line.toString().toUtf8().toStdString();
        stream += '\r';
    }
    LineFramer framer;
    const std::vector<std::string> lines = framer.feed(stream);
    for (const std::string& line : lines) session.device().test(line);
    return jsonResponse("{\"lines\":" + std::to_string(lines.size()) + "}");
}

}  // namespace orvik::handlers
