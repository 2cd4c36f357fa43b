#include <QJsonArray>
#include <QJsonObject>
#include <string>
#include <vector>

#include "Call.h"
#include "Device.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "RequestDecoding.h"
#include "protocol/Acknowledgement.h"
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
    // Each line's acknowledgement as a connection would have had it, for a
    // page that acts as a controller.
    JsonWriter json;
    json.beginObject().key("lines").number(static_cast<std::int64_t>(lines.size()));
    json.key("acks").beginArray();
    for (const std::string& line : lines) {
        const bool handled = session.device().test(line);
        std::string ack = acknowledgement(line, !handled);
        ack.pop_back();  // the carriage return
        json.text(ack);
    }
    json.endArray().endObject();
    return jsonResponse(json.take());
}

}  // namespace orvik::handlers
