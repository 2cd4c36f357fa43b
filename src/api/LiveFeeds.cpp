#include "LiveFeeds.h"

#include <QHttpServer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

#include "ApiContext.h"
#include "Authentication.h"
#include "Call.h"
#include "HttpSupport.h"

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
struct LiveFeeds::Client {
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

LiveFeeds::LiveFeeds(const ApiContext& context, QHttpServer& http, QObject* parent)
    : QObject(parent), context_(context), http_(http) {
    clock_.start();
    connect(&deviceListTimer_, &QTimer::timeout, this, &LiveFeeds::pushDeviceList);
    connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &LiveFeeds::accept);
}

LiveFeeds::~LiveFeeds() {
    for (auto& client : clients_) client->socket->abort();
    clients_.clear();
}

QHttpServerResponse LiveFeeds::answerUpgrade(const Call& call, const QString& device) {
    if (!device.isEmpty()) call.device(device);
    if (header(call.request(), "upgrade").compare("websocket", Qt::CaseInsensitive) != 0) {
        badRequest(quoted(call.request().url().path()) + " is a WebSocket endpoint");
    }
    return QHttpServerResponse(Status::SwitchingProtocols);
}

bool LiveFeeds::takesEvent(const DeviceSession& session) {
    bool listened = false;
    for (const auto& client : clients_) {
        if (client->journalOf != &session) continue;
        if (client->takes(clock_.elapsed())) {
            listened = true;
        } else {
            ++client->skipped;
        }
    }
    return listened;
}

void LiveFeeds::send(const DeviceSession& session, const std::string& json) {
    for (const auto& client : clients_) {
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
    if (sendQueued_) return;
    sendQueued_ = true;
    QTimer::singleShot(0, this, &LiveFeeds::sendPending);
}

// One message per client and pass of the event loop: a busy device sends its
// events in batches rather than one frame each.
void LiveFeeds::sendPending() {
    sendQueued_ = false;
    for (const auto& client : clients_) {
        if (client->pending.empty()) continue;
        client->pending.pop_back();
        client->socket->sendTextMessage(QString::fromStdString(client->pending));
        client->pending.clear();
    }
}

void LiveFeeds::pushDeviceList() {
    std::string list = context_.deviceList();
    if (list == lastDeviceList_) return;
    lastDeviceList_ = std::move(list);
    const QString message = QString::fromStdString(lastDeviceList_);
    for (const auto& client : clients_) {
        if (!client->journalOf) client->socket->sendTextMessage(message);
    }
}

std::optional<const DeviceSession*> LiveFeeds::target(const QNetworkRequest& request) const {
    const QByteArray origin = request.rawHeader("Origin");
    const bool hasOrigin = request.hasRawHeader("Origin");
    if (!context_.origins()
             .refusal(request.rawHeader("Host"),
                      hasOrigin ? std::optional<QByteArrayView>(origin) : std::nullopt)
             .empty()) {
        return std::nullopt;
    }
    const QUrl url = request.url();
    const QString queryToken = QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded);
    if (!authorized(context_.token(), request.rawHeader("Authorization"), queryToken)) {
        return std::nullopt;
    }
    const QStringList parts = url.path().split('/', Qt::SkipEmptyParts);
    if (parts == QStringList{"devices", "live"}) return nullptr;
    if (parts.size() != 4 || parts[0] != "devices" || parts[2] != "journal" || parts[3] != "live") {
        return std::nullopt;
    }
    if (context_.options().journalSize == 0) return std::nullopt;
    try {
        return &context_.device(parts[1]);
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

void LiveFeeds::accept() {
    while (http_.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http_.nextPendingWebSocketConnection();
        QWebSocket* raw = socket.get();
        const auto found = target(raw->request());
        if (!found) {
            // The upgrade is answered before we see it; what is refused is closed at once.
            raw->close(QWebSocketProtocol::CloseCodePolicyViolated, "refused");
            socket.release()->deleteLater();
            continue;
        }
        connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
        clients_.push_back(std::make_unique<Client>(Client{std::move(socket), *found, 0, {}}));
        if (!*found) {
            raw->sendTextMessage(QString::fromStdString(context_.deviceList()));
            if (!deviceListTimer_.isActive()) deviceListTimer_.start(deviceListMilliseconds);
        }
    }
}

void LiveFeeds::drop(QWebSocket* socket) {
    const auto found = std::find_if(clients_.begin(), clients_.end(), [socket](const auto& client) {
        return client->socket.get() == socket;
    });
    if (found == clients_.end()) return;
    (*found)->socket.release()->deleteLater();
    clients_.erase(found);
    const bool listsLeft = std::any_of(clients_.begin(), clients_.end(),
                                       [](const auto& client) { return !client->journalOf; });
    if (!listsLeft) deviceListTimer_.stop();
}

}  // namespace orvik
