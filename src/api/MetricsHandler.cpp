/*
 * Two GET-only handlers: the metrics text, with an optional per_device query switch, and the
 * OpenAPI document read from a built-in Qt resource.
 */
#include <QFile>
#include <QUrlQuery>

#include "Call.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "Metrics.h"

namespace orvik::handlers {

QHttpServerResponse metrics(const Call& call, Metrics& metrics) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    // per_device defaults to true. Any other parameter is refused, and if per_device is repeated,
    // its last value wins.
    bool perDevice = true;
    for (const auto& [key, value] : call.request().query().queryItems(QUrl::FullyDecoded)) {
        if (key != "per_device") badRequest("unknown parameter \"" + text(key) + "\"");
        if (value != "true" && value != "false") badRequest("per_device must be true or false");
        perDevice = value == "true";
    }
    // Version 0.0.4 names the Prometheus text exposition format.
    return QHttpServerResponse(
        QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
        QByteArray::fromStdString(metrics.text(call.context().sessions(), perDevice)));
}

// The document kept in docs/, built into the program.
QHttpServerResponse openApi(const Call& call) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    QFile document(":/openapi.json");
    // A build without the resource gives a 404.
    if (!document.open(QIODevice::ReadOnly)) fail(Status::NotFound, "no API description built in");
    return QHttpServerResponse(QByteArrayLiteral("application/json"), document.readAll());
}

}  // namespace orvik::handlers
