#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <string>

namespace orvik {

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

// What a handler throws to end a request with an error status; the route
// table turns it into a one-line JSON error.
struct HttpError {
    Status status;
    std::string message;
};

[[noreturn]] void fail(Status status, std::string message);
[[noreturn]] void badRequest(std::string message);
[[noreturn]] void wrongMethod(const QHttpServerRequest& request);

QHttpServerResponse jsonResponse(std::string body, Status status = Status::Ok);
QHttpServerResponse errorResponse(Status status, const std::string& message);

// A request header by its name in any case, or nothing.
QByteArray header(const QHttpServerRequest& request, QByteArrayView name);

std::string text(const QString& s);

}  // namespace orvik
