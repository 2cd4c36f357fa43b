/*
 * Writes the areas of a device's state through one JsonWriter. Each writer opens and closes its
 * own container, so its output can follow any key or sit inside an array. writeGrid is the shared
 * piece: a cell grid becomes its column count, its rows of texts, and its bold and underlined
 * cells as row-column pairs. Routing modules, mixer and links, amplifier messages and meter
 * channels all reuse it.
 */
#include "StateWriter.h"

#include <string>

#include "grid/CellGrid.h"
#include "grid/MessageLog.h"
#include "meters/MeterTable.h"
#include "micamp/MicampState.h"
#include "routing/RoutingState.h"

namespace orvik {

// writeRouting indexes this by module number, so it needs an entry for each of
// RoutingState::moduleCount modules.
const char* const moduleNames[14] = {"Mdl 1", "Mdl 2", "Mdl 3",   "Mdl 4", "Mdl 5",
                                     "Mdl 6", "Mdl 7", "Mdl 8",   "AES",   "PT 1-64",
                                     "Madi",  "Madi2", "Madi3",   "Dante"};

namespace {

// Emits every cell where flag is true as [row, column], in row-major order, or [] when none is.
template <typename Flag>
void writeFlagged(JsonWriter& json, const CellGrid& grid, Flag flag) {
    json.beginArray();
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            if (flag(row, column)) json.beginArray().number(row).number(column).endArray();
        }
    }
    json.endArray();
}

void writeKey(JsonWriter& json, const KeyState& key) {
    json.beginObject().key("caption").text(key.caption()).key("lit").boolean(key.lit()).endObject();
}

// Channel numbers count from 1 while i counts from 0. micgain and linegain are read with at(), so
// an i past their size throws std::out_of_range.
void writeChannel(JsonWriter& json, MicampState& amps, int i) {
    json.beginObject().key("channel").number(i + 1);
    json.key("mode");
    writeKey(json, amps.key(KeyArray::kmicline, i));
    json.key("mute");
    writeKey(json, amps.key(KeyArray::kmute, i));
    json.key("phase");
    writeKey(json, amps.key(KeyArray::kphase, i));
    json.key("phantom");
    writeKey(json, amps.key(KeyArray::kphantom, i));
    json.key("gain").text(amps.text(TextDisplay::mlgain, i));
    json.key("micgain").text(amps.micgain().at(static_cast<std::size_t>(i)));
    json.key("linegain").text(amps.linegain().at(static_cast<std::size_t>(i)));
    json.endObject();
}

}  // namespace

void writeGrid(JsonWriter& json, const CellGrid& grid) {
    json.beginObject().key("columns").number(grid.columnCount()).key("rows").beginArray();
    for (int row = 0; row < grid.rowCount(); ++row) {
        json.beginArray();
        // Every cell is written, empty ones included, so each row array holds exactly columnCount
        // texts.
        for (int column = 0; column < grid.columnCount(); ++column) json.text(grid.text(row, column));
        json.endArray();
    }
    json.endArray().key("bold");
    writeFlagged(json, grid, [&](int r, int c) { return grid.bold(r, c); });
    json.key("underline");
    writeFlagged(json, grid, [&](int r, int c) { return grid.underline(r, c); });
    json.endObject();
}

void writeLog(JsonWriter& json, const MessageLog& log, std::size_t limit) {
    // The smaller of the row count and limit: 500 rows with limit 100 show rows 0 to 99, with
    // total 500.
    const int shown = static_cast<std::size_t>(log.rowCount()) < limit ? log.rowCount()
                                                                        : static_cast<int>(limit);
    json.beginObject().key("rows").beginArray();
    // Only the first column of each row is written.
    for (int row = 0; row < shown; ++row) json.text(std::string(log.cellText(row, 0)));
    json.endArray().key("total").number(log.rowCount());
    json.key("dropped").number(static_cast<std::int64_t>(log.dropped())).endObject();
}

void writeRouting(JsonWriter& json, RoutingState& routing) {
    json.beginObject().key("modules").beginArray();
    for (int i = 0; i < RoutingState::moduleCount; ++i) {
        json.beginObject().key("index").number(i).key("name").text(moduleNames[i]);
        json.key("inputs");
        writeGrid(json, routing.lbin(i));
        json.key("outputs");
        writeGrid(json, routing.lbout(i));
        json.endObject();
    }
    json.endArray().key("mixer");
    writeGrid(json, routing.lbmixer());
    json.key("links");
    writeGrid(json, routing.lblink());
    json.endObject();
}

void writeAmps(JsonWriter& json, MicampState& amps) {
    json.beginObject().key("channels").beginArray();
    for (int i = 0; i < MicampState::channelCount; ++i) writeChannel(json, amps, i);
    json.endArray().key("outputs").beginArray();
    for (int i = 0; i < MicampState::outputCount; ++i) {
        json.beginObject().key("output").number(i + 1).key("mute");
        writeKey(json, amps.key(KeyArray::aoutmute, i));
        json.key("gain").text(amps.text(TextDisplay::aoutgain, i)).endObject();
    }
    json.endArray().key("slot").text(amps.text(TextDisplay::slot)).key("d2a").beginArray();
    // Three converter texts, always in this order, as one array.
    for (TextDisplay d2a : {TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3}) {
        json.text(amps.text(d2a));
    }
    json.endArray();
    // Each pair gives the key and the grid written under it, in this order.
    const std::pair<const char*, CellGrid*> grids[] = {{"message", &amps.message()},
                                                       {"aoutmessage", &amps.aoutmessage()},
                                                       {"aoutmessage1", &amps.aoutmessage1()},
                                                       {"aoutmessage11", &amps.aoutmessage11()}};
    for (const auto& [name, grid] : grids) {
        json.key(name);
        writeGrid(json, *grid);
    }
    json.endObject();
}

void writeMeterTable(JsonWriter& json, MeterTable& table) {
    json.beginArray();
    // The table's meters are addressed as 1 and 2, and the same number is written as "meter".
    for (int meter = 1; meter <= 2; ++meter) {
        json.beginObject().key("meter").number(meter);
        json.key("create").text(table.createstr(meter));
        json.key("enabled").boolean(table.enabled(meter));
        json.key("channels");
        writeGrid(json, table.ppmchan(meter));
        json.endObject();
    }
    json.endArray();
}

}  // namespace orvik
