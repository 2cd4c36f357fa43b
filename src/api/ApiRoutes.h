#pragma once

#include <QNetworkRequest>
#include <optional>

#include "ApiServer.h"

namespace orvik {

// The endpoints of the API, each a thin call of a device or session operation.
class ApiServer::Routes {
public:
    static void install(ApiServer& api);
    static void answerUpgrade(ApiServer& api, const QHttpServerRequest& request,
                              QHttpServerResponder&& responder, const QString& device);
    // What a WebSocket upgrade asked for: nullptr for the device list, the
    // session whose journal it follows, or nothing when it is refused.
    static std::optional<const DeviceSession*> liveTarget(ApiServer& api,
                                                          const QNetworkRequest& request);
};

}  // namespace orvik
