/*
 * Writes a device's summary and its state as JSON through JsonWriter. The state is split into
 * seven named areas held in a fixed table. The whole state writes each area under its name in
 * table order, while a single area writes its value alone. Logs inside the areas go through a
 * LogWriter supplied by the caller, so the same area writers serve the row-limited form and any
 * other log shape.
 */
#include "DeviceJson.h"

#include <array>
#include <functional>

#include "ControlServer.h"
#include "Device.h"
#include "DeviceSession.h"
#include "MeterUnit.h"
#include "StateWriter.h"
#include "micamp/MicampState.h"

namespace orvik {

namespace {

std::string bytes(const QString& text) { return text.toStdString(); }

// Where the control server listens now: the network panel may have moved it
// away from the device's address.
QString controlEndpoint(Device& device) {
    const ControlServer& server = device.ServerSocket1();
    // The fixed ControlServer::port is paired with the server's own address while it listens, and
    // with the device's endpoint text otherwise.
    if (!server.isListening()) return device.endpointText(ControlServer::port);
    return server.address().toString() + QLatin1Char(':') + QString::number(ControlServer::port);
}

void writeEndpoints(JsonWriter& json, Device& device) {
    json.beginObject();
    json.key("discovery").text(bytes(device.endpointText(Device::discoveryPort)));
    json.key("control").text(bytes(controlEndpoint(device)));
    json.key("meters").text(bytes(device.endpointText(Device::meterPort)));
    json.endObject();
}

void writeIdentity(JsonWriter& json, Device& device) {
    const DeviceConfig& config = device.config();
    json.key("number").number(config.number);
    json.key("address").text(bytes(config.address.toString()));
    json.key("name").text(config.name);
    json.key("serial").text(config.serial);
    json.key("open").boolean(device.isOpen());
    // An empty failure text leaves the open_failure key out entirely.
    if (!device.openFailure().empty()) json.key("open_failure").text(device.openFailure());
    json.key("paused").boolean(device.paused());
}

void writeDeviceArea(JsonWriter& json, DeviceSession& session, const LogWriter&) {
    json.beginObject();
    // The device area repeats the summary's identity fields and adds falive, without endpoints or
    // counters.
    writeIdentity(json, session.device());
    json.key("falive").number(session.device().falive());
    json.endObject();
}

void writeTexts(JsonWriter& json, DeviceSession& session, const LogWriter&) {
    constexpr std::pair<const char*, DeviceText> texts[] = {
        {"alive", DeviceText::alive},       {"sysdelay", DeviceText::sysdelay},
        {"cell_text", DeviceText::cellText}, {"taddress", DeviceText::taddress},
        {"taddress2", DeviceText::taddress2}};
    json.beginObject();
    for (const auto& [name, which] : texts) json.key(name).text(session.device().text(which));
    json.endObject();
}

void writeRoutingArea(JsonWriter& json, DeviceSession& session, const LogWriter&) {
    writeRouting(json, session.device().routingState());
}

void writeAmpsArea(JsonWriter& json, DeviceSession& session, const LogWriter&) {
    MicampState* amps = session.device().micampIfMade();
    // Without a MicampState the area is null rather than an empty object.
    if (amps) {
        writeAmps(json, *amps);
    } else {
        json.null();
    }
}

void writeMetersArea(JsonWriter& json, DeviceSession& session, const LogWriter& writeLogOf) {
    MeterUnit* unit = session.device().metersIfMade();
    // A device without a meter unit gives null for the whole area.
    if (!unit) {
        json.null();
        return;
    }
    json.beginObject().key("meters");
    writeMeterTable(json, unit->table());
    json.key("level").text(unit->levelText());
    json.key("slider").number(unit->sliderValue());
    json.key("metercount").text(unit->metercount());
    json.key("generator");
    writeGenerator(json, session.generator());
    json.key("log");
    // This log is the meter table's lb1, not the device's lb1 that the logs area writes.
    writeLogOf(json, unit->table().lb1());
    json.endObject();
}

void writeLogs(JsonWriter& json, DeviceSession& session, const LogWriter& writeLogOf) {
    json.beginObject().key("lb1");
    writeLogOf(json, session.device().lb1());
    json.key("rxlb");
    writeLogOf(json, session.device().rxlbLog());
    json.endObject();
}

void writeConnections(JsonWriter& json, DeviceSession& session, const LogWriter&) {
    json.beginArray();
    // One object per connection, in the order connections() returns them, with line and byte
    // counts in each direction.
    for (const ConnectionInfo& c : session.device().connections()) {
        json.beginObject().key("number").number(c.number).key("peer").text(c.peer);
        json.key("lines_in").number(c.linesIn).key("bytes_in").number(c.bytesIn);
        json.key("lines_out").number(c.linesOut).key("bytes_out").number(c.bytesOut);
        json.endObject();
    }
    json.endArray();
}

using AreaWriter = void (*)(JsonWriter&, DeviceSession&, const LogWriter&);
// This order is the key order of the full state. Names must match the area text exactly, case
// included.
constexpr std::array<std::pair<std::string_view, AreaWriter>, 7> areas = {{
    {"device", writeDeviceArea},
    {"texts", writeTexts},
    {"routing", writeRoutingArea},
    {"amps", writeAmpsArea},
    {"meters", writeMetersArea},
    {"logs", writeLogs},
    {"connections", writeConnections},
}};

}  // namespace

void writeGenerator(JsonWriter& json, const std::optional<GeneratorSettings>& settings) {
    if (!settings) {
        json.null();
        return;
    }
    // The fields after kind and rate_hz depend on the kind. A ramp gives from, to and period_ms,
    // while noise gives center, amplitude and seed.
    json.beginObject().key("kind").text(levelGeneratorKindName(settings->kind));
    json.key("rate_hz").number(settings->rateHz);
    using Kind = GeneratorSettings::Kind;
    const auto decimal = [&](const char* name, double value) {
        // raw inserts levelText's output without quotes, so each value appears exactly as
        // levelText writes it.
        json.key(name).raw(levelText(value));
    };
    switch (settings->kind) {
        case Kind::constant:
            decimal("value", settings->value);
            break;
        case Kind::ramp:
            decimal("from", settings->from);
            decimal("to", settings->to);
            json.key("period_ms").number(settings->periodMs);
            break;
        case Kind::sine:
        case Kind::noise:
            decimal("center", settings->center);
            decimal("amplitude", settings->amplitude);
            if (settings->kind == Kind::sine) json.key("period_ms").number(settings->periodMs);
            if (settings->kind == Kind::noise)
                json.key("seed").number(static_cast<std::int64_t>(settings->seed));
            break;
        case Kind::clip:
            decimal("base", settings->base);
            decimal("peak", settings->peak);
            json.key("every_ms")
                .number(settings->everyMs)
                .key("burst_ms")
                .number(settings->burstMs);
            break;
    }
    json.endObject();
}

void writeDeviceSummary(JsonWriter& json, DeviceSession& session) {
    Device& device = session.device();
    // The list is taken once, so the connection count and the line sum come from the same
    // snapshot.
    const std::vector<ConnectionInfo> connections = device.connections();
    long long linesIn = 0;
    for (const ConnectionInfo& c : connections) linesIn += c.linesIn;
    const Journal* journal = session.journal();
    json.beginObject();
    writeIdentity(json, device);
    json.key("endpoints");
    writeEndpoints(json, device);
    json.key("connections").number(static_cast<std::int64_t>(connections.size()));
    json.key("lines_in")
        .number(journal ? static_cast<std::int64_t>(journal->linesReceived()) : linesIn);
    json.key("last_activity_us").number(journal ? journal->lastActivityUs() : 0);
    json.key("path").text("/devices/" + std::to_string(device.number()));
    json.endObject();
}

bool writeDeviceState(JsonWriter& json, DeviceSession& session, std::string_view area,
                      const LogWriter& writeLogOf) {
    // A single area is written bare, with no key or enclosing object: "amps" alone yields an
    // object or null.
    if (!area.empty()) {
        for (const auto& [name, writer] : areas) {
            if (name == area) {
                writer(json, session, writeLogOf);
                return true;
            }
        }
        return false;
    }
    json.beginObject();
    for (const auto& [name, writer] : areas) {
        json.key(name);
        writer(json, session, writeLogOf);
    }
    json.endObject();
    return true;
}

bool writeDeviceState(JsonWriter& json, DeviceSession& session, std::string_view area,
                      std::size_t logLimit) {
    // The limit is captured by value, so every log written in this call shows at most logLimit
    // rows.
    return writeDeviceState(json, session, area, [logLimit](JsonWriter& out, const MessageLog& log) {
        writeLog(out, log, logLimit);
    });
}

}  // namespace orvik
