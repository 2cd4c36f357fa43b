/*
 * Finds a device session by its number or its address text, and writes the summaries of all
 * sessions as the GET /devices JSON; the sessions belong to the server and are only referred to
 * here.
 */
#include "ApiContext.h"

#include "Device.h"
#include "DeviceJson.h"
#include "DeviceSession.h"
#include "HttpSupport.h"

namespace orvik {

DeviceSession& ApiContext::device(const QString& id) const {
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    for (const auto& session : sessions_) {
        const Device& device = session->device();
        // An id that parses as a number is compared only with device numbers, never with
        // addresses; the first session that matches wins.
        if (isNumber ? device.number() == number : device.config().address.toString() == id) {
            return *session;
        }
    }
    // fail throws, so no session is returned here; the caller gets a 404 naming the id.
    fail(Status::NotFound, "unknown device " + quoted(id));
}

std::string ApiContext::deviceList() const {
    JsonWriter json;
    json.beginObject().key("devices").beginArray();
    for (const auto& session : sessions_) writeDeviceSummary(json, *session);
    json.endArray().endObject();
    return json.take();
}

}  // namespace orvik
