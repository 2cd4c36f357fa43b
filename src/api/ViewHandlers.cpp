/*
 * Answers GET views of a device's routing state as JSON: one channel with its input and output
 * sides, or one mixer sum with its slots. Numbers from the path are range-checked. addressChannel
 * or sumRow turns them into table positions. Then the cells' text, bold and underline are read
 * from the routing tables.
 */
#include <array>
#include <string>

#include "Call.h"
#include "Device.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "StateWriter.h"
#include "routing/ChannelTable.h"
#include "routing/MixerMatrix.h"

namespace orvik::handlers {

namespace {

// The rows of a channel's group in the order the tables hold them.
constexpr std::array<const char*, 5> rowNames = {"chan", "name", "gain", "source", "source_name"};

// The number comes from the path, so a non-number or an out-of-range value answers 404 with the
// valid range, for example "no channel x (1..N)".
int pathNumber(const QString& value, const char* what, int low, int high) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < low || n > high) {
        fail(Status::NotFound, std::string("no ") + what + " " + text(value) + " (" +
                                   std::to_string(low) + ".." + std::to_string(high) + ")");
    }
    return n;
}

// Lists the names of rows 0..rows-1 whose flag holds. rows is at most 5, the size of rowNames.
// Inputs pass 3, so only chan, name and gain can appear.
template <typename Flag>
void writeFlaggedRows(JsonWriter& json, int rows, Flag flag) {
    json.beginArray();
    for (int i = 0; i < rows; ++i) {
        if (flag(i)) json.text(rowNames[static_cast<std::size_t>(i)]);
    }
    json.endArray();
}

// One side of a channel, read from its table with the device's own addressing.
void writeSide(JsonWriter& json, RoutingState& routing, std::int32_t channel,
               ChannelDirection direction) {
    // address.row is the group's first row (chan). Name is at +1 and gain at +2, and outputs add
    // source at +3 and source_name at +4, in the order of rowNames.
    const ChannelAddress address = addressChannel(channel, direction);
    const bool input = direction == ChannelDirection::Input;
    const CellGrid& table = input ? routing.lbin(address.module) : routing.lbout(address.module);
    const int rows = input ? 3 : 5;
    const int first = address.row;
    const int column = address.column;
    json.beginObject();
    json.key("row").number(first).key("column").number(column);
    json.key("name").text(table.text(first + 1, column));
    json.key("gain").text(table.text(first + 2, column));
    if (!input) {
        json.key("source").text(table.text(first + 3, column));
        json.key("source_name").text(table.text(first + 4, column));
    }
    json.key("bold");
    writeFlaggedRows(json, rows, [&](int i) { return table.bold(first + i, column); });
    json.key("underline");
    writeFlaggedRows(json, rows, [&](int i) { return table.underline(first + i, column); });
    json.endObject();
}

}  // namespace

// Both sides are written through writeSide with the same channel number. The module index and name
// are taken from the input addressing.
QHttpServerResponse channel(const Call& call, DeviceSession& session, const QString& number) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    const int n = pathNumber(number, "channel", 1, lastModuleChannel);
    RoutingState& routing = session.device().routingState();
    const std::int32_t module = addressChannel(n, ChannelDirection::Input).module;
    JsonWriter json;
    json.beginObject().key("channel").number(n);
    json.key("module").beginObject().key("index").number(module);
    json.key("name").text(moduleNames[module]).endObject();
    json.key("input");
    writeSide(json, routing, n, ChannelDirection::Input);
    json.key("output");
    writeSide(json, routing, n, ChannelDirection::Output);
    json.endObject();
    return jsonResponse(json.take());
}

// Sum k is reported as channel lastModuleChannel + k. Its row from sumRow holds the name in column
// 0 and the slot keys. The gains are in the row below and the source names in the row after that.
QHttpServerResponse mixer(const Call& call, DeviceSession& session, const QString& sum) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    const int k = pathNumber(sum, "sum", 1, sumCount);
    const CellGrid& matrix = session.device().routingState().lbmixer();
    const int row = static_cast<int>(sumRow(k));
    JsonWriter json;
    json.beginObject().key("sum").number(k).key("channel").number(lastModuleChannel + k);
    json.key("name").text(matrix.text(row, 0)).key("row").number(row);
    json.key("slots").beginArray();
    for (int column = firstSlotColumn; column <= lastSlotColumn; ++column) {
        const std::string& key = matrix.text(row, column);
        // Slots are numbered from 1, so firstSlotColumn is slot 1.
        json.beginObject().key("slot").number(column - firstSlotColumn + 1);
        json.key("column").number(column).key("key").text(key);
        // The key is split at its first colon: "3:7" gives link "3" and input "7". Without a
        // colon, the whole key is the link and the input is empty.
        const std::size_t colon = key.find(':');
        json.key("link").text(key.substr(0, colon));
        json.key("input").text(colon == std::string::npos ? "" : key.substr(colon + 1));
        json.key("gain").text(matrix.text(row + 1, column));
        json.key("source_name").text(matrix.text(row + 2, column));
        // The sum-crosspoint command marks all three cells alike, by the mute field.
        json.key("marked").boolean(matrix.bold(row, column));
        json.endObject();
    }
    json.endArray().endObject();
    return jsonResponse(json.take());
}

}  // namespace orvik::handlers
