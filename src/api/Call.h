#pragma once

#include <QHttpServerRequest>

#include "ApiContext.h"

namespace orvik {

// One request as a handler sees it: the request and the server's context.
class Call {
public:
    Call(const ApiContext& context, const QHttpServerRequest& request)
        : context_(context), request_(request) {}

    const ApiContext& context() const { return context_; }
    const QHttpServerRequest& request() const { return request_; }
    // HEAD is answered as GET is (the route table leaves out the body).
    QHttpServerRequest::Method method() const {
        const auto method = request_.method();
        return method == QHttpServerRequest::Method::Head ? QHttpServerRequest::Method::Get : method;
    }

    // The device the path names; a 404 HttpError when there is none.
    DeviceSession& device(const QString& id) const { return context_.device(id); }

private:
    const ApiContext& context_;
    const QHttpServerRequest& request_;
};

}  // namespace orvik
