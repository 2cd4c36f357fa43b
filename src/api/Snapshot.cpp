/*
 * Parses a snapshot JSON tree into a Snapshot and writes a parsed Snapshot over a device's state.
 * Reader checks each value's type, range and known fields, and names the path of the first
 * mismatch in an Invalid exception. parse catches that exception and turns it into the error text,
 * so the device is untouched until a whole snapshot has been read. writeTo then applies only the
 * areas that were given. Grids are copied cell by cell, and their bold and underline marks are
 * cleared before the listed cells are marked again.
 */
#include "Snapshot.h"

#include <QJsonArray>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include "Device.h"
#include "MeterUnit.h"
#include "meters/MeterTable.h"
#include "micamp/MicampState.h"

namespace orvik {

namespace {

// The only exception parse catches; its message is the path plus the reason.
struct Invalid : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts to UTF-8 so paths and messages can be built as std::string.
std::string bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Reads one JSON tree, naming the path of the first thing that does not fit.
class Reader {
public:
    // An object with only the fields known.
    static QJsonObject object(const QJsonValue& value, const std::string& path,
                              std::initializer_list<const char*> known) {
        if (!value.isObject()) throw Invalid(path + ": expected an object");
        const QJsonObject o = value.toObject();
        for (const QString& key : o.keys()) {
            // Every key must be one of known; the first unknown key ends the parse, with its name
            // cut to 64 characters in the message.
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
                throw Invalid((path.empty() ? "" : path + ".") + bytes(key.left(64)) +
                              ": unknown field");
            }
        }
        return o;
    }
    static QJsonArray array(const QJsonValue& value, const std::string& path,
                            std::optional<qsizetype> size = std::nullopt) {
        if (!value.isArray()) throw Invalid(path + ": expected an array");
        const QJsonArray a = value.toArray();
        // With size given, the length must match exactly; for example, size 2 refuses [1] and
        // [1,2,3].
        if (size && a.size() != *size) {
            throw Invalid(path + ": expected " + std::to_string(*size) + " entries");
        }
        return a;
    }
    static std::string text(const QJsonValue& value, const std::string& path) {
        if (!value.isString()) throw Invalid(path + ": expected a string");
        return bytes(value.toString());
    }
    static bool boolean(const QJsonValue& value, const std::string& path) {
        if (!value.isBool()) throw Invalid(path + ": expected true or false");
        return value.toBool();
    }
    // The range is checked before the conversion: a double outside int has no int value.
    static int integer(const QJsonValue& value, const std::string& path, int low, int high) {
        const double d = value.toDouble();
        // A NaN fails the range test, because both comparisons are false. With low 0 and high 10,
        // 2.5 fails the floor test while 3.0 passes and becomes 3.
        if (!value.isDouble() || !(d >= low && d <= high) || d != std::floor(d)) {
            throw Invalid(path + ": expected a whole number " + std::to_string(low) + ".." +
                          std::to_string(high));
        }
        // The checks above leave d whole and inside [low, high], so the cast keeps its value
        // exactly.
        return static_cast<int>(d);
    }
    static std::vector<std::string> texts(const QJsonValue& value, const std::string& path) {
        std::vector<std::string> out;
        const QJsonArray a = array(value, path);
        for (qsizetype i = 0; i < a.size(); ++i) {
            out.push_back(text(a[i], path + "[" + std::to_string(i) + "]"));
        }
        return out;
    }
    // A log: {"rows": [...]} as the state shows it.
    static std::vector<std::string> log(const QJsonValue& value, const std::string& path) {
        const QJsonObject o = object(value, path, {"rows", "total", "dropped"});
        if (o.contains("total")) {
            // The total is only checked; the rows loaded are whatever the "rows" array holds.
            integer(o.value("total"), path + ".total", 0, std::numeric_limits<int>::max());
        }
        // The count of rows the log had dropped is shown, not loaded: a loaded
        // log starts counting again from 0.
        const QJsonValue dropped = o.value("dropped");
        if (o.contains("dropped") && !(dropped.isDouble() && dropped.toDouble() >= 0 &&
                                       dropped.toDouble() == std::floor(dropped.toDouble()))) {
            throw Invalid(path + ".dropped: expected a whole number from 0");
        }
        // "rows" is required even though "total" and "dropped" are optional, and every row must be
        // a string.
        return texts(o.value("rows"), path + ".rows");
    }
    // A number the state shows for orientation (an index, a count): it must be this one.
    static void position(const QJsonObject& o, const char* name, const std::string& path,
                         int expected) {
        // Calls integer with low equal to high, so only that one value passes. For module 3 the
        // message would read "expected a whole number 3..3".
        integer(o.value(name), path + "." + name, expected, expected);
    }

    // A grid shaped like shape: same columns, and the same rows unless free.
    static Snapshot::Grid grid(const QJsonValue& value, const std::string& path,
                               const CellGrid& shape, bool freeRows) {
        const QJsonObject o = object(value, path, {"columns", "rows", "bold", "underline"});
        // The column count must equal the target grid's, even for free rows.
        position(o, "columns", path, shape.columnCount());
        Snapshot::Grid grid;
        grid.freeRows = freeRows;
        const QJsonArray rows = array(o.value("rows"), path + ".rows");
        // A fixed grid must have exactly the shape's row count; a free grid may have any number,
        // including none.
        if (!freeRows && rows.size() != shape.rowCount()) {
            throw Invalid(path + ".rows: expected " + std::to_string(shape.rowCount()) + " rows");
        }
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const std::string rowPath = path + ".rows[" + std::to_string(r) + "]";
            // Each row must have exactly one entry per column, and each entry must be a string.
            array(rows[r], rowPath, shape.columnCount());
            grid.rows.push_back(texts(rows[r], rowPath));
        }
        // Marked cells are checked against the rows just read, so a free grid's marks must fall
        // inside its own supplied rows.
        grid.bold = cells(o.value("bold"), path + ".bold", grid.rows.size(), shape.columnCount());
        grid.underline =
            cells(o.value("underline"), path + ".underline", grid.rows.size(), shape.columnCount());
        return grid;
    }

private:
    static std::vector<std::pair<int, int>> cells(const QJsonValue& value, const std::string& path,
                                                  std::size_t rowCount, int columnCount) {
        std::vector<std::pair<int, int>> out;
        // An absent list means no marked cells; null is not accepted here, since array requires an
        // array.
        if (value.isUndefined()) return out;
        const QJsonArray a = array(value, path);
        for (qsizetype i = 0; i < a.size(); ++i) {
            const std::string cellPath = path + "[" + std::to_string(i) + "]";
            const QJsonArray cell = array(a[i], cellPath, 2);
            // With no rows, the upper bound becomes -1, so any marked cell is refused.
            const int row = integer(cell[0], cellPath, 0, static_cast<int>(rowCount) - 1);
            const int column = integer(cell[1], cellPath, 0, columnCount - 1);
            out.emplace_back(row, column);
        }
        return out;
    }
};

// Read in DeviceText order, which is the order writeTo applies them in.
constexpr const char* textNames[5] = {"alive", "sysdelay", "cell_text", "taddress", "taddress2"};
constexpr const char* messageGridNames[4] = {"message", "aoutmessage", "aoutmessage1",
                                             "aoutmessage11"};
// channelKeyNames[k] and channelKeyArrays[k] refer to the same key, so the key read under a name
// is restored into the matching array.
constexpr const char* channelKeyNames[4] = {"mode", "mute", "phase", "phantom"};
constexpr KeyArray channelKeyArrays[4] = {KeyArray::kmicline, KeyArray::kmute, KeyArray::kphase,
                                          KeyArray::kphantom};

// A missing field and a null field both count as not given.
bool given(const QJsonObject& o, const char* name) {
    return o.contains(name) && !o.value(name).isNull();
}

Snapshot::Key key(const QJsonValue& value, const std::string& path) {
    const QJsonObject o = Reader::object(value, path, {"caption", "lit"});
    return {Reader::text(o.value("caption"), path + ".caption"),
            Reader::boolean(o.value("lit"), path + ".lit")};
}

// Module i yields the inputs grid at place i and the outputs grid at place 14 + i; module 3 gives
// places 3 and 17. The mixer is place 28 and the links are place 29, and only the links may have
// any number of rows.
std::vector<std::pair<int, Snapshot::Grid>> routing(const QJsonValue& value, Device& device) {
    const QJsonObject o = Reader::object(value, "routing", {"modules", "mixer", "links"});
    std::vector<std::pair<int, Snapshot::Grid>> grids;
    // All 14 modules are required, each carrying its own index in order.
    const QJsonArray modules = Reader::array(o.value("modules"), "routing.modules", 14);
    for (int i = 0; i < 14; ++i) {
        const std::string path = "routing.modules[" + std::to_string(i) + "]";
        const QJsonObject module =
            Reader::object(modules[i], path, {"index", "name", "inputs", "outputs"});
        Reader::position(module, "index", path, i);
        // The name is checked as a string but not kept.
        Reader::text(module.value("name"), path + ".name");
        grids.emplace_back(i, Reader::grid(module.value("inputs"), path + ".inputs",
                                           Snapshot::routingGrid(device, i), false));
        grids.emplace_back(14 + i, Reader::grid(module.value("outputs"), path + ".outputs",
                                                Snapshot::routingGrid(device, 14 + i), false));
    }
    grids.emplace_back(28, Reader::grid(o.value("mixer"), "routing.mixer",
                                        Snapshot::routingGrid(device, 28), false));
    grids.emplace_back(29, Reader::grid(o.value("links"), "routing.links",
                                        Snapshot::routingGrid(device, 29), true));
    return grids;
}

Snapshot::Amps amps(const QJsonValue& value) {
    const QJsonObject o = Reader::object(value, "amps",
                                         {"channels", "outputs", "slot", "d2a", "message",
                                          "aoutmessage", "aoutmessage1", "aoutmessage11"});
    MicampState shape;  // a fresh state has the window's grid shapes
    Snapshot::Amps amps;
    const QJsonArray channels = Reader::array(o.value("channels"), "amps.channels", 8);
    for (int i = 0; i < 8; ++i) {
        const std::string path = "amps.channels[" + std::to_string(i) + "]";
        const QJsonObject channel = Reader::object(
            channels[i], path,
            {"channel", "mode", "mute", "phase", "phantom", "gain", "micgain", "linegain"});
        // Channels are numbered from 1 in the JSON but stored from index 0.
        Reader::position(channel, "channel", path, i + 1);
        for (int k = 0; k < 4; ++k) {
            amps.channelKeys[i][k] =
                key(channel.value(channelKeyNames[k]), path + "." + channelKeyNames[k]);
        }
        amps.gain[i] = Reader::text(channel.value("gain"), path + ".gain");
        amps.micgain[i] = Reader::text(channel.value("micgain"), path + ".micgain");
        amps.linegain[i] = Reader::text(channel.value("linegain"), path + ".linegain");
    }
    const QJsonArray outputs = Reader::array(o.value("outputs"), "amps.outputs", 24);
    for (int i = 0; i < 24; ++i) {
        const std::string path = "amps.outputs[" + std::to_string(i) + "]";
        const QJsonObject output = Reader::object(outputs[i], path, {"output", "mute", "gain"});
        // Outputs are numbered from 1, like the channels.
        Reader::position(output, "output", path, i + 1);
        amps.outputMute[i] = key(output.value("mute"), path + ".mute");
        amps.outputGain[i] = Reader::text(output.value("gain"), path + ".gain");
    }
    amps.slot = Reader::text(o.value("slot"), "amps.slot");
    const QJsonArray d2a = Reader::array(o.value("d2a"), "amps.d2a", 3);
    // Exactly three strings are required, and every one is reported under the same path.
    for (int i = 0; i < 3; ++i) amps.d2a[i] = Reader::text(d2a[i], "amps.d2a");
    // Same order as messageGridNames, so grid g is checked against its own window shape.
    const CellGrid* shapes[4] = {&shape.message(), &shape.aoutmessage(), &shape.aoutmessage1(),
                                 &shape.aoutmessage11()};
    for (int g = 0; g < 4; ++g) {
        amps.messages[g] =
            Reader::grid(o.value(messageGridNames[g]), std::string("amps.") + messageGridNames[g],
                         *shapes[g], false);
    }
    return amps;
}

Snapshot::Meters meters(const QJsonValue& value) {
    const QJsonObject o = Reader::object(
        value, "meters", {"meters", "level", "slider", "metercount", "generator", "log"});
    // A default table supplies the shape of each meter's channel grid.
    const MeterTable shape;
    Snapshot::Meters meters;
    const QJsonArray list = Reader::array(o.value("meters"), "meters.meters", 2);
    for (int i = 0; i < 2; ++i) {
        const std::string path = "meters.meters[" + std::to_string(i) + "]";
        const QJsonObject meter =
            Reader::object(list[i], path, {"meter", "create", "enabled", "channels"});
        // The two meters must be numbered 1 and 2 in that order; ppmchan takes the same 1-based
        // number.
        Reader::position(meter, "meter", path, i + 1);
        meters.meters[i].create = Reader::text(meter.value("create"), path + ".create");
        meters.meters[i].enabled = Reader::boolean(meter.value("enabled"), path + ".enabled");
        meters.meters[i].channels =
            Reader::grid(meter.value("channels"), path + ".channels", shape.ppmchan(i + 1), true);
    }
    if (given(o, "level")) meters.level = Reader::text(o.value("level"), "meters.level");
    if (given(o, "slider"))
        meters.slider = Reader::integer(o.value("slider"), "meters.slider", 0, 130);
    if (given(o, "log")) meters.log = Reader::log(o.value("log"), "meters.log");
    // Shown, not loaded: the count follows the traffic, and a load stops any generator.
    if (given(o, "metercount")) Reader::text(o.value("metercount"), "meters.metercount");
    // Only the generator's field names are checked; their values are neither checked nor kept.
    if (given(o, "generator"))
        Reader::object(o.value("generator"), "meters.generator",
                       {"kind", "rate_hz", "value", "from", "to", "period_ms", "center",
                        "amplitude", "seed", "base", "peak", "every_ms", "burst_ms"});
    return meters;
}

}  // namespace

// Place 20, for example, maps to lbout(6). Place 28 is the mixer, and any place above 28 gives the
// links.
CellGrid& Snapshot::routingGrid(Device& device, int place) {
    RoutingState& routing = device.routingState();
    if (place < 14) return routing.lbin(place);
    if (place < 28) return routing.lbout(place - 14);
    return place == 28 ? routing.lbmixer() : routing.lblink();
}

std::optional<Snapshot> Snapshot::parse(const QJsonObject& json, Device& device, QString& error) {
    try {
        // The path is empty at the top, so an unknown top-level field is reported by its bare
        // name.
        Reader::object(
            json, "",
            {"snapshot", "device", "texts", "routing", "amps", "meters", "logs", "connections"});
        // The version must equal the number 1; 1.0 matches, while the string "1" does not.
        if (json.value("snapshot") != QJsonValue(1)) {
            throw Invalid("snapshot: expected 1 (the version of the snapshot format)");
        }
        // Informative only: the device's identity and its connections are not loaded.
        if (given(json, "device") && !json.value("device").isObject()) {
            throw Invalid("device: expected an object");
        }
        // Connections only have to be an array; nothing in it is read.
        if (given(json, "connections")) Reader::array(json.value("connections"), "connections");
        Snapshot snapshot;
        if (given(json, "texts")) {
            const QJsonObject texts =
                Reader::object(json.value("texts"), "texts",
                               {"alive", "sysdelay", "cell_text", "taddress", "taddress2"});
            std::array<std::string, 5> values;
            for (int i = 0; i < 5; ++i) {
                values[i] =
                    Reader::text(texts.value(textNames[i]), std::string("texts.") + textNames[i]);
            }
            snapshot.texts = values;
        }
        if (given(json, "routing"))
            snapshot.routing = orvik::routing(json.value("routing"), device);
        if (given(json, "amps")) snapshot.amps = orvik::amps(json.value("amps"));
        if (given(json, "meters")) snapshot.meters = orvik::meters(json.value("meters"));
        if (given(json, "logs")) {
            const QJsonObject logs = Reader::object(json.value("logs"), "logs", {"lb1", "rxlb"});
            if (given(logs, "lb1")) snapshot.lb1 = Reader::log(logs.value("lb1"), "logs.lb1");
            if (given(logs, "rxlb")) snapshot.rxlb = Reader::log(logs.value("rxlb"), "logs.rxlb");
        }
        // Every area that is absent or null stays empty, so writeTo leaves that part of the device
        // as it is.
        return snapshot;
    } catch (const Invalid& invalid) {
        // Only Invalid is caught here; any other exception leaves parse unhandled.
        error = QString::fromStdString(invalid.what());
        return std::nullopt;
    }
}

void Snapshot::writeTo(Device& device) const {
    if (texts) {
        constexpr DeviceText order[5] = {DeviceText::alive, DeviceText::sysdelay,
                                         DeviceText::cellText, DeviceText::taddress,
                                         DeviceText::taddress2};
        for (int i = 0; i < 5; ++i) device.setText(order[i], (*texts)[i]);
    }
    // The routing list is empty when routing was not given, so this loop then does nothing.
    for (const auto& [place, grid] : routing) apply(grid, routingGrid(device, place));
    // Reindexing runs after every routing grid has been written, and it runs even when none was.
    device.routingState().reindex();
    if (amps) applyAmps(device.micampState());
    if (meters) applyMeters(device.meterUnit());
    if (lb1) applyLog(*lb1, device.lb1());
    if (rxlb) applyLog(*rxlb, device.rxlbLog());
}

void Snapshot::apply(const Grid& grid, CellGrid& target) {
    if (grid.freeRows) {
        // A free grid is rebuilt from the snapshot's rows, so its row count comes from the
        // snapshot.
        target.deleteAllRows();
        for (const auto& row : grid.rows) target.addRow(row);
    }
    // The loop follows the target's own row and column counts and indexes grid.rows by them; parse
    // checked those rows against the matching grid's shape.
    for (int r = 0; r < target.rowCount(); ++r) {
        for (int c = 0; c < target.columnCount(); ++c) {
            const std::string& text =
                grid.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // A cell's text, bold and underline are set only where they differ, and every mark is
            // cleared before the listed cells are marked again.
            if (target.text(r, c) != text) target.setText(r, c, text);
            if (target.bold(r, c)) target.setBold(r, c, false);
            if (target.underline(r, c)) target.setUnderline(r, c, false);
        }
    }
    for (const auto& [r, c] : grid.bold) target.setBold(r, c, true);
    for (const auto& [r, c] : grid.underline) target.setUnderline(r, c, true);
}

void Snapshot::applyLog(const std::vector<std::string>& rows, MessageLog& target) {
    // The target log ends up holding exactly the snapshot's rows, in their order.
    target.clear();
    for (const std::string& row : rows) target.append(row);
}

void Snapshot::applyAmps(MicampState& state) const {
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 4; ++k) {
            const Key& key = amps->channelKeys[i][k];
            // Key k of channel i goes to channelKeyArrays[k] at index i, matching the order in
            // which parse read them.
            state.restoreKey(channelKeyArrays[k], i, key.caption, key.lit);
        }
        state.restoreText(TextDisplay::mlgain, i, amps->gain[i]);
        state.restoreGains(i, amps->micgain[i], amps->linegain[i]);
    }
    for (int i = 0; i < 24; ++i) {
        state.restoreKey(KeyArray::aoutmute, i, amps->outputMute[i].caption,
                         amps->outputMute[i].lit);
        state.restoreText(TextDisplay::aoutgain, i, amps->outputGain[i]);
    }
    // The slot and the three D/A texts are single displays, so each is written at index 0.
    state.restoreText(TextDisplay::slot, 0, amps->slot);
    constexpr TextDisplay d2a[3] = {TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3};
    for (int i = 0; i < 3; ++i) state.restoreText(d2a[i], 0, amps->d2a[i]);
    CellGrid* grids[4] = {&state.message(), &state.aoutmessage(), &state.aoutmessage1(),
                          &state.aoutmessage11()};
    for (int g = 0; g < 4; ++g) apply(amps->messages[g], *grids[g]);
}

void Snapshot::applyMeters(MeterUnit& unit) const {
    MeterTable& table = unit.table();
    for (int i = 0; i < 2; ++i) {
        const Meter& meter = meters->meters[i];
        // The channel grid of each meter is written before restoreMeter is called for that meter,
        // which is 1-based.
        apply(meter.channels, table.ppmchan(i + 1));
        table.restoreMeter(i + 1, meter.create, meter.enabled);
    }
    // The slider and the level are written only when they were given.
    if (meters->slider) unit.setSliderValue(*meters->slider);
    if (meters->level) unit.setLevelText(*meters->level);
    // Runs whenever meters were given, so a meters object with no log empties the table's lb1.
    applyLog(meters->log, table.lb1());
}

}  // namespace orvik
