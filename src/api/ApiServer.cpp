#include "ApiServer.h"

#include <QTcpServer>
#include <QWebSocket>
#include <algorithm>

#include "ApiRoutes.h"
#include "DeviceJson.h"
#include "DeviceSession.h"
#include "JournalJson.h"
#include "JournalWriter.h"
#include "Snapshot.h"
#include "Device.h"

namespace orvik {

namespace {

constexpr int deviceListMilliseconds = 250;
// A journal client that does not keep up misses events rather than growing
// the program's memory.
constexpr qint64 liveBacklogLimit = 4 << 20;
// A live feed is for eyes: past this many events a second it says how many it
// left out (the journal keeps them all), so a busy device does not spend its
// time formatting what nobody can read.
constexpr int liveEventsPerWindow = 4000;
constexpr qint64 liveWindowMs = 100;

}  // namespace

// A WebSocket listener: the journal of one device, or the device list.
struct ApiServer::LiveClient {
    std::unique_ptr<QWebSocket> socket;
    const DeviceSession* journalOf = nullptr;
    std::uint64_t skipped = 0;  // events not sent while the client lagged
    std::string pending;        // events of this pass, one JSON object per line
    qint64 windowStartMs = 0;
    int sentInWindow = 0;

    bool takes(qint64 nowMs) {
        if (nowMs - windowStartMs >= liveWindowMs) {
            windowStartMs = nowMs;
            sentInWindow = 0;
        }
        return ++sentInWindow <= liveEventsPerWindow && socket->bytesToWrite() <= liveBacklogLimit;
    }
};

ApiServer::ApiServer(const ApiOptions& options, std::vector<Device*> devices, QObject* parent)
    : QObject(parent), options_(options) {
    liveClock_.start();
    // Without the API nobody could read a journal; only a stream needs the traffic then.
    const bool streamed = !options_.journalOut.isEmpty();
    const std::size_t kept = options_.address ? options_.journalSize : 0;
    for (Device* device : devices) {
        sessions_.push_back(
            std::make_unique<DeviceSession>(*device, kept, options_.journalBytes, streamed,
                                            options_.seed));
        sessions_.back()->setEventListener(
            [this](const DeviceSession& session, const JournalEvent& event) {
                eventRecorded(session, event);
            });
    }
    connect(&deviceListTimer_, &QTimer::timeout, this, &ApiServer::pushDeviceList);
    connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this,
            &ApiServer::acceptWebSockets);
    Routes::install(*this);
}

ApiServer::~ApiServer() {
    for (auto& client : live_) client->socket->abort();
    live_.clear();
    sessions_.clear();
    journalOut_.reset();
}

QString ApiServer::prepare() {
    const QString error = openJournalOutput();
    return error.isEmpty() ? loadStartState() : error;
}

QString ApiServer::openJournalOutput() {
    if (options_.journalOut.isEmpty()) return {};
    QString error;
    journalOut_ = JournalWriter::open(options_.journalOut, error);
    return error;
}

QString ApiServer::loadStartState() {
    if (!options_.state) return {};
    for (auto& session : sessions_) {
        QString error;
        const auto snapshot = Snapshot::parse(*options_.state, session->device(), error);
        if (!snapshot) return "--state: " + error;
        snapshot->applyTo(session->device());
    }
    return {};
}

QString ApiServer::listen() {
    if (!options_.address) return {};
    auto* tcp = new QTcpServer(&http_);
    if (!tcp->listen(*options_.address, options_.port)) {
        const QString reason = tcp->errorString();
        delete tcp;
        return "--api: cannot listen on " + options_.address->toString() + ":" +
               QString::number(options_.port) + ": " + reason;
    }
    port_ = tcp->serverPort();
    http_.bind(tcp);
    return {};
}

void ApiServer::eventRecorded(const DeviceSession& session, const JournalEvent& event) {
    bool listened = false;
    for (const auto& client : live_) {
        if (client->journalOf != &session) continue;
        if (client->takes(liveClock_.elapsed())) {
            listened = true;
        } else {
            ++client->skipped;
        }
    }
    if (!journalOut_ && !listened) return;
    const std::string json = journalEventJson(event);
    if (journalOut_) {
        const std::string line =
            "{\"device\":" + std::to_string(session.device().number()) + "," + json.substr(1) + "\n";
        journalOut_->write(line);
        if (journalOut_->hasFailed()) journalOut_.reset();
    }
    if (!listened) return;
    for (const auto& client : live_) {
        if (client->journalOf != &session || client->sentInWindow > liveEventsPerWindow ||
            client->socket->bytesToWrite() > liveBacklogLimit) {
            continue;
        }
        if (client->skipped > 0) {
            client->pending += "{\"skipped\":" + std::to_string(client->skipped) + "}\n";
            client->skipped = 0;
        }
        client->pending += json;
        client->pending += '\n';
    }
    if (liveSendQueued_) return;
    liveSendQueued_ = true;
    QTimer::singleShot(0, this, &ApiServer::sendLiveEvents);
}

// One message per client and pass of the event loop: a busy device sends its
// events in batches rather than one frame each.
void ApiServer::sendLiveEvents() {
    liveSendQueued_ = false;
    for (const auto& client : live_) {
        if (client->pending.empty()) continue;
        client->pending.pop_back();
        client->socket->sendTextMessage(QString::fromStdString(client->pending));
        client->pending.clear();
    }
}

std::string ApiServer::deviceList() {
    JsonWriter json;
    json.beginObject().key("devices").beginArray();
    for (auto& session : sessions_) writeDeviceSummary(json, *session);
    json.endArray().endObject();
    return json.take();
}

void ApiServer::pushDeviceList() {
    std::string list = deviceList();
    if (list == lastDeviceList_) return;
    lastDeviceList_ = std::move(list);
    const QString message = QString::fromStdString(lastDeviceList_);
    for (const auto& client : live_) {
        if (!client->journalOf) client->socket->sendTextMessage(message);
    }
}

void ApiServer::acceptWebSockets() {
    while (http_.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http_.nextPendingWebSocketConnection();
        QWebSocket* raw = socket.get();
        const auto target = Routes::liveTarget(*this, raw->request());
        if (!target) {
            // The upgrade is answered before we see it; what is refused is closed at once.
            raw->close(QWebSocketProtocol::CloseCodePolicyViolated, "refused");
            socket.release()->deleteLater();
            continue;
        }
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { dropWebSocket(raw); });
        live_.push_back(std::make_unique<LiveClient>(LiveClient{std::move(socket), *target, 0, {}}));
        if (!*target) {
            raw->sendTextMessage(QString::fromStdString(deviceList()));
            if (!deviceListTimer_.isActive()) deviceListTimer_.start(deviceListMilliseconds);
        }
    }
}

void ApiServer::dropWebSocket(QWebSocket* socket) {
    const auto found = std::find_if(live_.begin(), live_.end(),
                                    [socket](const auto& client) { return client->socket.get() == socket; });
    if (found == live_.end()) return;
    (*found)->socket.release()->deleteLater();
    live_.erase(found);
    const bool listsLeft = std::any_of(live_.begin(), live_.end(),
                                       [](const auto& client) { return !client->journalOf; });
    if (!listsLeft) deviceListTimer_.stop();
}

ApiStart startApi(const ApiOptions& options, std::vector<Device*> devices) {
    ApiStart start;
    start.server = std::make_unique<ApiServer>(options, std::move(devices));
    start.error = start.server->prepare();
    start.exitCode = ApiStart::exitBadOption;
    if (start.error.isEmpty()) {
        start.error = start.server->listen();
        start.exitCode = ApiStart::exitBindFailed;
    }
    if (start.error.isEmpty()) {
        start.exitCode = 0;
        return start;
    }
    start.server.reset();
    return start;
}

}  // namespace orvik
