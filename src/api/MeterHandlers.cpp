/*
 * Serves one meter's level over HTTP. A PUT first changes the level, then the response is built
 * the same way as for a GET. The change is either fixed level text, a generator to start, or null
 * to stop the running generator. changeLevel decides which of these applies, and generatorSettings
 * turns a generator object into checked GeneratorSettings. Any bad input is refused with a 400
 * before the session is touched.
 */
#include <QJsonObject>
#include <limits>

#include "Call.h"
#include "Device.h"
#include "DeviceJson.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "MeterUnit.h"
#include "RequestDecoding.h"

namespace orvik::handlers {

namespace {

GeneratorSettings generatorSettings(const QJsonObject& o) {
    // Unknown fields are refused first. Any field the object leaves out keeps the default from a
    // fresh GeneratorSettings.
    onlyFields(o, {"kind", "value", "from", "to", "center", "amplitude", "base", "peak",
                   "period_ms", "every_ms", "burst_ms", "rate_hz", "seed"});
    const auto kind = levelGeneratorKindFromName(text(o.value("kind").toString()));
    if (!kind) badRequest("generator kind must be constant, ramp, sine, noise or clip");
    GeneratorSettings settings;
    settings.kind = *kind;
    settings.value = decimal(o, "value", settings.value);
    settings.from = decimal(o, "from", settings.from);
    settings.to = decimal(o, "to", settings.to);
    settings.center = decimal(o, "center", settings.center);
    settings.amplitude = decimal(o, "amplitude", settings.amplitude);
    settings.base = decimal(o, "base", settings.base);
    settings.peak = decimal(o, "peak", settings.peak);
    // Each field gets its own range: period_ms and every_ms need at least 1, burst_ms may be 0,
    // and rate_hz is held to 1..100.
    constexpr int big = std::numeric_limits<int>::max();
    settings.periodMs = optionalInt(o, "period_ms", 1, big).value_or(settings.periodMs);
    settings.everyMs = optionalInt(o, "every_ms", 1, big).value_or(settings.everyMs);
    settings.burstMs = optionalInt(o, "burst_ms", 0, big).value_or(settings.burstMs);
    settings.rateHz = optionalInt(o, "rate_hz", 1, 100).value_or(settings.rateHz);
    // The seed is capped at 2^53 because a JSON number is a double, and above that not every whole
    // number can be held exactly.
    if (o.contains("seed")) {
        settings.seed =
            static_cast<std::uint64_t>(wholeNumber(o.value("seed"), "seed", 0, 1LL << 53));
    }
    // The per-field checks above are only ranges. How the fields fit together is left to
    // problem(), and a non-empty answer becomes the 400 message.
    const std::string problem = settings.problem();
    if (!problem.empty()) badRequest(problem);
    return settings;
}

void changeLevel(const Call& call, DeviceSession& session) {
    const QJsonObject body = bodyObject(call.request(), false);
    onlyFields(body, {"level", "generator"});
    // Exactly one of the two must be given: a body with both or with neither is refused.
    if (body.contains("level") == body.contains("generator")) {
        badRequest("give either level or generator");
    }
    if (body.contains("level")) {
        if (!body.value("level").isString()) badRequest("level must be a string");
        session.setLevelText(body.value("level").toString().toUtf8().toStdString());
    } else if (body.value("generator").isNull()) {
        session.stopGenerator();
    } else {
        if (!body.value("generator").isObject()) badRequest("generator must be an object or null");
        session.startGenerator(generatorSettings(body.value("generator").toObject()));
    }
}

}  // namespace

// The meter must be given as the number 1 or 2; anything else, such as "3" or "x", is a 404 rather
// than a 400.
QHttpServerResponse level(const Call& call, DeviceSession& session, const QString& meter) {
    bool isNumber = false;
    const int number = meter.toInt(&isNumber);
    if (!isNumber || number < 1 || number > 2) fail(Status::NotFound, "unknown meter " + quoted(meter));
    if (call.method() == Method::Put) {
        changeLevel(call, session);
    } else if (call.method() != Method::Get) {
        wrongMethod(call.request(), "GET, HEAD, PUT");
    }
    JsonWriter json;
    json.beginObject().key("meter").number(number);
    // Before the device has made its meters this is null. Level and slider are then written as
    // JSON null, so the response always has the same keys.
    const MeterUnit* unit = session.device().metersIfMade();
    json.key("level");
    if (unit) {
        json.text(unit->levelText()).key("slider").number(unit->sliderValue());
    } else {
        json.null().key("slider").null();
    }
    json.key("generator");
    writeGenerator(json, session.generator());
    json.endObject();
    return jsonResponse(json.take());
}

}  // namespace orvik::handlers
