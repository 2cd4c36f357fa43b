/*
 * Gives the API handlers one way to end a request with an error and one way to answer with JSON.
 * fail, badRequest and wrongMethod throw an HttpError instead of returning, and errorResponse
 * later turns that error into {"error": message} with the status it carries. The other helpers
 * shorten client text for messages and look up request headers in any case.
 */
#include "HttpSupport.h"

#include "JsonWriter.h"
#include "RequestLimits.h"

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
        case Method::Head:
            return "HEAD";
        default:
            // Any method outside the five named reads as "this method" in the 405 message.
            return "this method";
    }
}

}  // namespace

[[noreturn]] void fail(Status status, std::string message) {
    throw HttpError{status, std::move(message)};
}

[[noreturn]] void badRequest(std::string message) { fail(Status::BadRequest, std::move(message)); }

[[noreturn]] void wrongMethod(const QHttpServerRequest& request, const char* allowed) {
    // A POST to /x with allowed "GET, HEAD" gives the message "POST is not allowed on /x (only
    // GET, HEAD)", and allowed is kept again as the value of the Allow header.
    throw HttpError{Status::MethodNotAllowed,
                    std::string(methodName(request.method())) + " is not allowed on " +
                        quoted(request.url().path()) + " (only " + allowed + ")",
                    allowed};
}

QHttpServerResponse jsonResponse(std::string body, Status status) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QByteArray::fromStdString(body), status);
}

QHttpServerResponse errorResponse(const HttpError& error) {
    JsonWriter json;
    json.beginObject().key("error").text(error.message).endObject();
    QHttpServerResponse response = jsonResponse(json.take(), error.status);
    if (!error.allow.empty()) response.setHeader("Allow", QByteArray::fromStdString(error.allow));
    if (error.status == Status::Unauthorized) response.setHeader("WWW-Authenticate", "Bearer");
    return response;
}

std::string quoted(const QString& s) {
    if (s.size() <= limits::quoted) return text(s);
    // The cut is counted in QString units and the three dots come on top of it, so the result can
    // be three characters longer than the limit.
    return text(s.left(limits::quoted)) + "...";
}

QByteArray header(const QHttpServerRequest& request, QByteArrayView name) {
    // An absent header and an empty one both give an empty array here; optionalHeader tells them
    // apart, and it returns the first match when a name is repeated.
    return optionalHeader(request, name).value_or(QByteArray());
}

std::optional<QByteArray> optionalHeader(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace orvik
