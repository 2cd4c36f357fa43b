#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <optional>

#include "JsonWriter.h"
#include "LevelGenerator.h"

namespace orvik {

class DeviceSession;
class MessageLog;

// One entry of the device list: identity, endpoints and counters.
void writeDeviceSummary(JsonWriter& json, DeviceSession& session);

// The level generator running, or null.
void writeGenerator(JsonWriter& json, const std::optional<GeneratorSettings>& settings);

// Writes one log of the state, in the shape writeLog gives.
using LogWriter = std::function<void(JsonWriter&, const MessageLog&)>;

// The whole state, or one area of it; false for an unknown area (nothing written).
// Logs show their first logLimit rows.
bool writeDeviceState(JsonWriter& json, DeviceSession& session, std::string_view area,
                      std::size_t logLimit);
// The same, each log written by writeLogOf.
bool writeDeviceState(JsonWriter& json, DeviceSession& session, std::string_view area,
                      const LogWriter& writeLogOf);

}  // namespace orvik
