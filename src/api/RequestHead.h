#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

// The request line and headers of one request, as they came.
struct RequestHead {
    QByteArray method;
    QByteArray target;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    // Every value of a header, by its name in any case.
    std::vector<QByteArray> values(QByteArrayView name) const {
        std::vector<QByteArray> found;
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) found.push_back(value);
        }
        return found;
    }
};

// Why a request is not served: an HTTP status and one line.
struct Refusal {
    int status;
    std::string message;
};

}  // namespace orvik
