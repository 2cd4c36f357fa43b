#include "ApiRoutes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "DeviceJson.h"
#include "DeviceSession.h"
#include "JournalJson.h"
#include "Snapshot.h"
#include "Device.h"
#include "MeterUnit.h"

namespace orvik {

namespace {

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

constexpr std::size_t defaultLogLimit = 100;
constexpr std::size_t defaultJournalLimit = 1000;
constexpr std::size_t maxJournalLimit = 100000;

struct HttpError {
    Status status;
    std::string message;
};

[[noreturn]] void fail(Status status, std::string message) {
    throw HttpError{status, std::move(message)};
}
[[noreturn]] void badRequest(std::string message) { fail(Status::BadRequest, std::move(message)); }

QHttpServerResponse jsonResponse(std::string body, Status status = Status::Ok) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QByteArray::fromStdString(body), status);
}

QHttpServerResponse errorResponse(Status status, const std::string& message) {
    JsonWriter json;
    json.beginObject().key("error").text(message).endObject();
    return jsonResponse(json.take(), status);
}

QByteArray header(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

// Both sides are hashed first, so neither the length nor any prefix of the
// token shows in the time a comparison takes.
bool sameToken(const QByteArray& given, const QString& token) {
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool authorized(const QString& token, const QByteArray& authorization, const QString& queryToken) {
    if (token.isEmpty()) return true;
    static const QByteArray bearer = "Bearer ";
    if (authorization.startsWith(bearer)) return sameToken(authorization.mid(bearer.size()), token);
    return !queryToken.isEmpty() && sameToken(queryToken.toUtf8(), token);
}

std::string text(const QString& s) { return s.toStdString(); }

const char* methodName(Method method) {
    switch (method) {
        case Method::Get: return "GET";
        case Method::Put: return "PUT";
        case Method::Post: return "POST";
        case Method::Delete: return "DELETE";
        default: return "this method";
    }
}

[[noreturn]] void wrongMethod(const QHttpServerRequest& request) {
    fail(Status::MethodNotAllowed,
         std::string(methodName(request.method())) + " is not allowed on " + text(request.url().path()));
}

QJsonObject bodyObject(const QHttpServerRequest& request, bool mayBeEmpty) {
    const QByteArray body = request.body();
    if (body.trimmed().isEmpty() && mayBeEmpty) return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        badRequest("malformed JSON at offset " + std::to_string(error.offset) + ": " +
                   text(error.errorString()));
    }
    if (!document.isObject()) badRequest("expected a JSON object");
    return document.object();
}

void onlyFields(const QJsonObject& object, std::initializer_list<const char*> known) {
    for (const QString& key : object.keys()) {
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
            badRequest("unknown field \"" + text(key) + "\"");
        }
    }
}

// A whole JSON number low..high.
std::int64_t wholeNumber(const QJsonValue& value, const char* name, std::int64_t low, std::int64_t high) {
    const double d = value.toDouble(std::nan(""));
    if (!value.isDouble() || d != std::floor(d) || d < static_cast<double>(low) ||
        d > static_cast<double>(high)) {
        badRequest(std::string(name) + " must be a whole number " + std::to_string(low) + ".." +
                   std::to_string(high));
    }
    return static_cast<std::int64_t>(d);
}

std::optional<int> optionalInt(const QJsonObject& o, const char* name, int low, int high) {
    if (!o.contains(name)) return std::nullopt;
    return static_cast<int>(wholeNumber(o.value(name), name, low, high));
}

double decimal(const QJsonObject& o, const char* name, double fallback) {
    if (!o.contains(name)) return fallback;
    const QJsonValue value = o.value(name);
    if (!value.isDouble()) badRequest(std::string(name) + " must be a number");
    return value.toDouble();
}

std::uint64_t queryNumber(const QString& value, const char* name, std::uint64_t high) {
    bool ok = false;
    const qulonglong n = value.toULongLong(&ok);
    if (!ok || n > high) badRequest(std::string(name) + " must be a whole number 0.." + std::to_string(high));
    return n;
}

JournalFilter journalFilter(const QHttpServerRequest& request, bool limited) {
    JournalFilter filter;
    if (limited) filter.limit = defaultJournalLimit;
    for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        if (key == "since") {
            filter.since = queryNumber(value, "since", std::numeric_limits<std::uint64_t>::max());
        } else if (key == "direction") {
            if (value != "in" && value != "out") badRequest("direction must be in or out");
            filter.direction = value == "in" ? JournalEvent::Direction::in : JournalEvent::Direction::out;
        } else if (key == "word") {
            if (value.isEmpty()) badRequest("word must not be empty");
            filter.word = value.toUtf8().toStdString();
        } else if (key == "connection") {
            bool ok = false;
            filter.connection = value.toInt(&ok);
            if (!ok) badRequest("connection must be a whole number");
        } else if (key == "kind") {
            JournalEvent::Kind kind;
            if (!kindFromName(value.toStdString(), kind)) badRequest("unknown kind \"" + text(value) + "\"");
            filter.kind = kind;
        } else if (key == "limit" && limited) {
            filter.limit = queryNumber(value, "limit", maxJournalLimit);
            if (filter.limit == 0) badRequest("limit must be 1.." + std::to_string(maxJournalLimit));
        } else {
            badRequest("unknown parameter \"" + text(key) + "\"");
        }
    }
    return filter;
}

FaultRule faultRule(const QJsonObject& o) {
    onlyFields(o, {"kind", "ms", "jitter_ms", "count", "after", "duration_ms", "word", "connection", "seed"});
    if (!o.value("kind").isString()) badRequest("kind is required");
    const auto kind = faultKindFromName(text(o.value("kind").toString()));
    if (!kind) badRequest("unknown kind \"" + text(o.value("kind").toString()) + "\"");
    constexpr int big = std::numeric_limits<int>::max();
    FaultRule rule;
    rule.kind = *kind;
    rule.ms = optionalInt(o, "ms", 0, big).value_or(0);
    rule.jitterMs = optionalInt(o, "jitter_ms", 0, big).value_or(0);
    rule.count = optionalInt(o, "count", 1, big);
    rule.after = optionalInt(o, "after", 1, big);
    rule.durationMs = optionalInt(o, "duration_ms", 1, big);
    rule.connection = optionalInt(o, "connection", std::numeric_limits<int>::min(), big);
    if (o.contains("word")) {
        if (!o.value("word").isString()) badRequest("word must be a string");
        rule.word = o.value("word").toString().toUtf8().toStdString();
    }
    if (o.contains("seed")) {
        rule.seed = static_cast<std::uint64_t>(wholeNumber(o.value("seed"), "seed", 0, 1LL << 53));
    }
    const std::string problem = rule.problem();
    if (!problem.empty()) badRequest(problem);
    return rule;
}

GeneratorSettings generatorSettings(const QJsonObject& o) {
    onlyFields(o, {"kind", "value", "from", "to", "center", "amplitude", "base", "peak", "period_ms",
                   "every_ms", "burst_ms", "rate_hz", "seed"});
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
    constexpr int big = std::numeric_limits<int>::max();
    settings.periodMs = optionalInt(o, "period_ms", 1, big).value_or(settings.periodMs);
    settings.everyMs = optionalInt(o, "every_ms", 1, big).value_or(settings.everyMs);
    settings.burstMs = optionalInt(o, "burst_ms", 0, big).value_or(settings.burstMs);
    settings.rateHz = optionalInt(o, "rate_hz", 1, 100).value_or(settings.rateHz);
    if (o.contains("seed")) {
        settings.seed = static_cast<std::uint64_t>(wholeNumber(o.value("seed"), "seed", 0, 1LL << 53));
    }
    const std::string problem = settings.problem();
    if (!problem.empty()) badRequest(problem);
    return settings;
}

void writeOptional(JsonWriter& json, const char* name, const std::optional<int>& value) {
    json.key(name);
    if (value) {
        json.number(*value);
    } else {
        json.null();
    }
}

std::string faultList(const DeviceSession& session) {
    JsonWriter json;
    json.beginObject().key("faults").beginArray();
    for (const FaultPlan::Fault& f : session.faults().faults()) {
        json.beginObject().key("id").number(f.id).key("kind").text(faultKindName(f.rule.kind));
        json.key("ms").number(f.rule.ms).key("jitter_ms").number(f.rule.jitterMs);
        writeOptional(json, "count", f.rule.count);
        writeOptional(json, "after", f.rule.after);
        writeOptional(json, "duration_ms", f.rule.durationMs);
        json.key("word");
        if (f.rule.word) {
            json.text(*f.rule.word);
        } else {
            json.null();
        }
        writeOptional(json, "connection", f.rule.connection);
        json.key("seed").raw(std::to_string(f.seed));
        json.key("fired").number(f.fired).key("active").boolean(session.isFaultActive(f));
        json.endObject();
    }
    json.endArray().endObject();
    return json.take();
}

QByteArray contentType(const QString& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
        {".svg", "image/svg+xml"},            {".png", "image/png"},
        {".ico", "image/x-icon"},             {".txt", "text/plain; charset=utf-8"}};
    for (const auto& [suffix, type] : types) {
        if (file.endsWith(suffix)) return type;
    }
    return "application/octet-stream";
}

QHttpServerResponse consoleFile(const QString& file) {
    if (file.isEmpty() || file.split('/').contains("..")) fail(Status::NotFound, "no such file");
    QFile resource(":/console/" + file);
    if (!resource.open(QIODevice::ReadOnly)) fail(Status::NotFound, "no such file: " + text(file));
    return QHttpServerResponse(contentType(file), resource.readAll());
}

bool prefersHtml(const QHttpServerRequest& request) {
    const QByteArray accept = header(request, "accept");
    const qsizetype html = accept.indexOf("text/html");
    const qsizetype json = accept.indexOf("application/json");
    return html >= 0 && (json < 0 || html < json);
}

constexpr const char* endpoints[] = {
    "GET /devices",
    "GET /devices/{n}",
    "GET /devices/{n}/state",
    "GET /devices/{n}/state/{area}",
    "POST /devices/{n}/reset",
    "POST /devices/{n}/lines",
    "GET /devices/{n}/journal",
    "GET /devices/{n}/journal/count",
    "GET /devices/{n}/journal/export",
    "DELETE /devices/{n}/journal",
    "WebSocket /devices/{n}/journal/live",
    "WebSocket /devices/live",
    "GET, POST, DELETE /devices/{n}/faults",
    "DELETE /devices/{n}/faults/{id}",
    "GET, PUT /devices/{n}/meters/{m}/level",
    "GET, PUT /devices/{n}/snapshot",
};

}  // namespace

// A device by its number or its address.
DeviceSession& findDevice(std::vector<std::unique_ptr<DeviceSession>>& sessions, const QString& id) {
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    for (auto& session : sessions) {
        const Device& device = session->device();
        if (isNumber ? device.number() == number : device.config().address.toString() == id) {
            return *session;
        }
    }
    fail(Status::NotFound, "unknown device " + text(id));
}

// One request: the device it names and its body, with every failure an HttpError.
class Call {
public:
    Call(std::vector<std::unique_ptr<DeviceSession>>& sessions, const QHttpServerRequest& request)
        : sessions_(sessions), request_(request) {}

    const QHttpServerRequest& request() const { return request_; }
    Method method() const { return request_.method(); }

    DeviceSession& device(const QString& id) const { return findDevice(sessions_, id); }

private:
    std::vector<std::unique_ptr<DeviceSession>>& sessions_;
    const QHttpServerRequest& request_;
};

namespace {

QHttpServerResponse state(const Call& call, DeviceSession& session, const QString& area) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    std::size_t logLimit = defaultLogLimit;
    for (const auto& [key, value] : call.request().query().queryItems()) {
        if (key != "log_limit") badRequest("unknown parameter \"" + text(key) + "\"");
        logLimit = value == "all" ? std::numeric_limits<std::size_t>::max()
                                  : queryNumber(value, "log_limit", std::numeric_limits<int>::max());
    }
    JsonWriter json;
    if (!writeDeviceState(json, session, text(area), logLimit)) {
        fail(Status::NotFound, "unknown state area " + text(area));
    }
    return jsonResponse(json.take());
}

QHttpServerResponse reset(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request());
    const QJsonObject body = bodyObject(call.request(), true);
    onlyFields(body, {"drop_connections"});
    const QJsonValue drop = body.value("drop_connections");
    if (!drop.isUndefined() && !drop.isBool()) badRequest("drop_connections must be true or false");
    session.reset(drop.toBool(false));
    return jsonResponse(R"({"reset":true})");
}

QHttpServerResponse lines(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Post) wrongMethod(call.request());
    const QJsonObject body = bodyObject(call.request(), false);
    onlyFields(body, {"lines"});
    if (!body.value("lines").isArray()) badRequest("lines must be an array of strings");
    std::vector<std::string> lines;
    for (const QJsonValue& line : body.value("lines").toArray()) {
        if (!line.isString()) badRequest("lines must be an array of strings");
        lines.push_back(line.toString().toUtf8().toStdString());
    }
    for (const std::string& line : lines) session.device().test(line);
    return jsonResponse("{\"lines\":" + std::to_string(lines.size()) + "}");
}

const Journal& journalOf(DeviceSession& session) {
    if (!session.journal()) fail(Status::Conflict, "the journal is off (--journal-size 0)");
    return *session.journal();
}

QHttpServerResponse journal(const Call& call, DeviceSession& session) {
    if (call.method() == Method::Delete) {
        session.clearJournal();
        return jsonResponse(R"({"cleared":true})");
    }
    if (call.method() != Method::Get) wrongMethod(call.request());
    const Journal& journal = journalOf(session);
    const JournalFilter filter = journalFilter(call.request(), true);
    JsonWriter json;
    json.beginObject().key("events").beginArray();
    for (const JournalEvent& event : journal.select(filter)) json.raw(journalEventJson(event));
    json.endArray();
    json.key("last").number(static_cast<std::int64_t>(journal.lastSeq()));
    json.key("dropped").number(static_cast<std::int64_t>(journal.dropped()));
    json.key("bytes").number(static_cast<std::int64_t>(journal.bytesUsed()));
    json.endObject();
    return jsonResponse(json.take());
}

QHttpServerResponse journalCount(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    const std::size_t n = journalOf(session).count(journalFilter(call.request(), false));
    return jsonResponse("{\"count\":" + std::to_string(n) + "}");
}

QHttpServerResponse journalExport(const Call& call, DeviceSession& session) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    JournalFilter filter = journalFilter(call.request(), false);
    std::string lines;
    for (const JournalEvent& event : journalOf(session).select(filter)) {
        lines += journalEventJson(event);
        lines += '\n';
    }
    return QHttpServerResponse(QByteArrayLiteral("application/x-ndjson"),
                               QByteArray::fromStdString(lines));
}

QHttpServerResponse faults(const Call& call, DeviceSession& session) {
    switch (call.method()) {
        case Method::Get: return jsonResponse(faultList(session));
        case Method::Delete:
            session.clearFaults();
            return jsonResponse(R"({"cleared":true})");
        case Method::Post: {
            const int id = session.addFault(faultRule(bodyObject(call.request(), false)));
            return jsonResponse("{\"id\":" + std::to_string(id) + "}", Status::Created);
        }
        default: wrongMethod(call.request());
    }
}

QHttpServerResponse fault(const Call& call, DeviceSession& session, const QString& id) {
    if (call.method() != Method::Delete) wrongMethod(call.request());
    bool ok = false;
    const int number = id.toInt(&ok);
    if (!ok || !session.removeFault(number)) fail(Status::NotFound, "unknown fault " + text(id));
    return jsonResponse(R"({"cleared":true})");
}

QHttpServerResponse level(const Call& call, DeviceSession& session, const QString& meter) {
    if (meter != "1" && meter != "2") fail(Status::NotFound, "unknown meter " + text(meter));
    if (call.method() == Method::Put) {
        const QJsonObject body = bodyObject(call.request(), false);
        onlyFields(body, {"level", "generator"});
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
    } else if (call.method() != Method::Get) {
        wrongMethod(call.request());
    }
    JsonWriter json;
    json.beginObject().key("meter").number(meter.toInt());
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

QHttpServerResponse snapshot(const Call& call, DeviceSession& session) {
    if (call.method() == Method::Get) {
        JsonWriter json;
        writeDeviceState(json, session, {}, std::numeric_limits<std::size_t>::max());
        return jsonResponse("{\"snapshot\":1," + json.str().substr(1));
    }
    if (call.method() != Method::Put) wrongMethod(call.request());
    const QJsonObject body = bodyObject(call.request(), false);
    if (body.contains("snapshot") && body.value("snapshot") != QJsonValue(1)) {
        badRequest("unknown snapshot version");
    }
    QString error;
    const auto loaded = Snapshot::parse(body, session.device(), error);
    if (!loaded) badRequest(text(error));
    loaded->applyTo(session.device());
    return jsonResponse(R"({"loaded":true})");
}

}  // namespace

namespace {

// Every request passes here: the token first, then the handler, whose
// failures become one-line JSON errors.
template <typename Handler>
QHttpServerResponse serve(std::vector<std::unique_ptr<DeviceSession>>& sessions, const QString& token,
                          const QHttpServerRequest& request, Handler handler,
                          bool queryTokenToo = false) {
    try {
        const QString queryToken =
            queryTokenToo ? request.query().queryItemValue("token", QUrl::FullyDecoded) : QString();
        if (!authorized(token, header(request, "authorization"), queryToken)) {
            fail(Status::Unauthorized, "missing or wrong bearer token");
        }
        return handler(Call(sessions, request));
    } catch (const HttpError& error) {
        return errorResponse(error.status, error.message);
    } catch (const std::exception& error) {
        return errorResponse(Status::InternalServerError, error.what());
    }
}

}  // namespace

void ApiServer::Routes::answerUpgrade(ApiServer& api, const QHttpServerRequest& request,
                                      QHttpServerResponder&& responder, const QString& device) {
    const QHttpServerResponse response =
        serve(api.sessions_, api.options_.token, request, [&](const Call& call) {
            if (!device.isEmpty()) call.device(device);
            if (header(request, "upgrade").compare("websocket", Qt::CaseInsensitive) != 0) {
                badRequest(text(request.url().path()) + " is a WebSocket endpoint");
            }
            return QHttpServerResponse(Status::SwitchingProtocols);
        }, true);
    if (response.statusCode() != Status::SwitchingProtocols) response.write(std::move(responder));
}

void ApiServer::Routes::install(ApiServer& api) {
    ApiServer* self = &api;
    QHttpServer& http = api.http_;
    // Routes that name a device: the handler gets the call, the device and the other captures.
    auto onDevice = [&](const char* path, auto handler) {
        http.route(path, [self, handler](const QString& id, const QHttpServerRequest& r) {
            return serve(self->sessions_, self->options_.token, r, [&](const Call& call) { return handler(call, call.device(id)); });
        });
    };
    auto onDeviceAnd = [&](const char* path, auto handler) {
        http.route(path, [self, handler](const QString& id, const QString& second,
                                                     const QHttpServerRequest& r) {
            return serve(self->sessions_, self->options_.token, r,
                         [&](const Call& call) { return handler(call, call.device(id), second); });
        });
    };

    // The console's own files hold no device data: a browser loads them before
    // it can ask for the token, so they are served without one.
    http.route("/", [self](const QHttpServerRequest& r) {
        const bool console = prefersHtml(r) && QFile::exists(":/console/index.html");
        return serve(self->sessions_, console ? QString() : self->options_.token, r, [&](const Call& call) {
            if (call.method() != Method::Get) wrongMethod(r);
            if (console) return consoleFile("index.html");
            JsonWriter json;
            json.beginObject().key("name").text("orvik-emulator control API");
            json.key("devices").number(static_cast<std::int64_t>(self->sessions_.size()));
            json.key("endpoints").beginArray();
            for (const char* endpoint : endpoints) json.text(endpoint);
            json.endArray().endObject();
            return jsonResponse(json.take());
        });
    });
    http.route("/console/<arg>", [self](const QUrl& file, const QHttpServerRequest& r) {
        return serve(self->sessions_, QString(), r, [&](const Call& call) {
            if (call.method() != Method::Get) wrongMethod(r);
            return consoleFile(file.path());
        });
    });
    http.route("/devices", [self](const QHttpServerRequest& r) {
        return serve(self->sessions_, self->options_.token, r, [&](const Call& call) {
            if (call.method() != Method::Get) wrongMethod(r);
            return jsonResponse(self->deviceList());
        });
    });
    // The WebSocket endpoints: an upgrade that a route takes without answering
    // goes on to the WebSocket server; a refused one gets its HTTP error first.
    http.route("/devices/live", [self](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        answerUpgrade(*self, r, std::move(responder), {});
    });
    http.route("/devices/<arg>/journal/live", [self](const QString& id, const QHttpServerRequest& r,
                                                     QHttpServerResponder&& responder) {
        answerUpgrade(*self, r, std::move(responder), id);
    });
    onDevice("/devices/<arg>", [](const Call& call, DeviceSession& session) {
        if (call.method() != Method::Get) wrongMethod(call.request());
        JsonWriter json;
        writeDeviceSummary(json, session);
        return jsonResponse(json.take());
    });
    onDevice("/devices/<arg>/state",
             [](const Call& call, DeviceSession& session) { return state(call, session, {}); });
    onDeviceAnd("/devices/<arg>/state/<arg>", state);
    onDevice("/devices/<arg>/reset", reset);
    onDevice("/devices/<arg>/lines", lines);
    onDevice("/devices/<arg>/journal", journal);
    onDevice("/devices/<arg>/journal/count", journalCount);
    onDevice("/devices/<arg>/journal/export", journalExport);
    onDevice("/devices/<arg>/faults", faults);
    onDeviceAnd("/devices/<arg>/faults/<arg>", fault);
    onDeviceAnd("/devices/<arg>/meters/<arg>/level", level);
    onDevice("/devices/<arg>/snapshot", snapshot);
    // Last: everything no route above took.
    http.route("/<arg>", [self](const QUrl&, const QHttpServerRequest& r) {
        return serve(self->sessions_, self->options_.token, r, [&](const Call&) -> QHttpServerResponse {
            fail(Status::NotFound, "no such path: " + text(r.url().path()));
        });
    });
}

std::optional<const DeviceSession*> ApiServer::Routes::liveTarget(ApiServer& api,
                                                                  const QNetworkRequest& request) {
    const QUrl url = request.url();
    const QString queryToken = QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded);
    if (!authorized(api.options_.token, request.rawHeader("Authorization"), queryToken)) {
        return std::nullopt;
    }
    const QStringList parts = url.path().split('/', Qt::SkipEmptyParts);
    if (parts == QStringList{"devices", "live"}) return nullptr;
    if (parts.size() != 4 || parts[0] != "devices" || parts[2] != "journal" || parts[3] != "live") {
        return std::nullopt;
    }
    try {
        return &findDevice(api.sessions_, parts[1]);
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

}  // namespace orvik
