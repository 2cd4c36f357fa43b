#pragma once

#include <cstddef>
#include <string_view>

#include <optional>

#include "JsonWriter.h"
#include "LevelGenerator.h"

namespace orvik {

class DeviceSession;

// One entry of the device list: identity, endpoints and counters.
void writeDeviceSummary(JsonWriter& json, DeviceSession& session);

// The whole state, or one area of it; false for an unknown area (nothing written).
// Logs show their first logLimit rows.
// The level generator running, or null.
void writeGenerator(JsonWriter& json, const std::optional<GeneratorSettings>& settings);

bool writeDeviceState(JsonWriter& json, DeviceSession& session, std::string_view area,
                      std::size_t logLimit);

}  // namespace orvik
