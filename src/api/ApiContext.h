#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "ApiOptions.h"
#include "OriginPolicy.h"

namespace orvik {

class DeviceSession;

// What the endpoints may use of the server: its options and its devices.
// The server owns both and outlives every request.
class ApiContext {
public:
    using Sessions = std::vector<std::unique_ptr<DeviceSession>>;

    ApiContext(const ApiOptions& options, const Sessions& sessions)
        : options_(options), sessions_(sessions), origins_(options) {}

    const ApiOptions& options() const { return options_; }
    const QString& token() const { return options_.token; }
    const Sessions& sessions() const { return sessions_; }
    const OriginPolicy& origins() const { return origins_; }
    void listeningOn(quint16 port) { origins_.setPort(port); }

    // A device by its number or its address; a 404 HttpError when there is none.
    DeviceSession& device(const QString& id) const;
    // The JSON of GET /devices.
    std::string deviceList() const;

private:
    const ApiOptions& options_;
    const Sessions& sessions_;
    OriginPolicy origins_;
};

}  // namespace orvik
