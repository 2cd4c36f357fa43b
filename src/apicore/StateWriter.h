#pragma once

#include <cstddef>

#include "JsonWriter.h"

namespace orvik {

class CellGrid;
class MessageLog;
class MeterTable;
class MicampState;
class RoutingState;

// The areas of a device's state as JSON, in the shapes docs/api.md gives.
extern const char* const moduleNames[14];

void writeGrid(JsonWriter& json, const CellGrid& grid);
// The newest rows (the logs insert at the top) up to limit, the total and the
// count of older rows the log has dropped.
void writeLog(JsonWriter& json, const MessageLog& log, std::size_t limit);
void writeRouting(JsonWriter& json, RoutingState& routing);
void writeAmps(JsonWriter& json, MicampState& amps);
void writeMeterTable(JsonWriter& json, MeterTable& table);

}  // namespace orvik
