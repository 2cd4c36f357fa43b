#pragma once

#include <cstddef>

#include "JsonWriter.h"

namespace orvik {

class CellGrid;
class TableSource;
class MeterTable;
class MicampState;
class RoutingState;

// The areas of a device's state as JSON, in the shapes docs/api.md gives.
extern const char* const moduleNames[14];

void writeGrid(JsonWriter& json, const CellGrid& grid);
// The newest rows (the logs insert at the top) up to limit, and the total.
void writeLog(JsonWriter& json, const TableSource& log, std::size_t limit);
void writeRouting(JsonWriter& json, RoutingState& routing);
void writeAmps(JsonWriter& json, MicampState& amps);
void writeMeterTable(JsonWriter& json, MeterTable& table);

}  // namespace orvik
