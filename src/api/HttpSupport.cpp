#include "HttpSupport.h"

#include "JsonWriter.h"

namespace orvik {

namespace {

const char* methodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Put:
            return "PUT";
        case Method::Post:
            return "POST";
        case Method::Delete:
            return "DELETE";
        default:
            return "this method";
    }
}

}  // namespace

[[noreturn]] void fail(Status status, std::string message) {
    throw HttpError{status, std::move(message)};
}

[[noreturn]] void badRequest(std::string message) { fail(Status::BadRequest, std::move(message)); }

[[noreturn]] void wrongMethod(const QHttpServerRequest& request) {
    fail(Status::MethodNotAllowed, std::string(methodName(request.method())) +
                                       " is not allowed on " + text(request.url().path()));
}

QHttpServerResponse jsonResponse(std::string body, Status status) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QByteArray::fromStdString(body), status);
}

QHttpServerResponse errorResponse(Status status, const std::string& message) {
    JsonWriter json;
    json.beginObject().key("error").text(message).endObject();
    return jsonResponse(json.take(), status);
}

QByteArray header(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace orvik
