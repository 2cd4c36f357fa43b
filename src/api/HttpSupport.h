#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <optional>
#include <string>

namespace orvik {

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

// What a handler throws to end a request with an error status; the route
// table turns it into a one-line JSON error.
struct HttpError {
    Status status;
    std::string message;
    std::string allow = {};  // the methods a 405 names
};

[[noreturn]] void fail(Status status, std::string message);
[[noreturn]] void badRequest(std::string message);
// allowed: the methods of the path, as the Allow header lists them.
[[noreturn]] void wrongMethod(const QHttpServerRequest& request, const char* allowed);

QHttpServerResponse jsonResponse(std::string body, Status status = Status::Ok);
// With Allow on a 405 and WWW-Authenticate on a 401.
QHttpServerResponse errorResponse(const HttpError& error);

// What a client sent, cut short enough to quote in an error.
std::string quoted(const QString& s);

// A request header by its name in any case, or nothing.
QByteArray header(const QHttpServerRequest& request, QByteArrayView name);
std::optional<QByteArray> optionalHeader(const QHttpServerRequest& request, QByteArrayView name);

std::string text(const QString& s);

}  // namespace orvik
