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
// A burst leaves in messages of about this size rather than one huge message
// at the end of the pass, so a client that reads can start at once.
constexpr std::size_t messageBytes = 256 << 10;

QString messageText(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

// A WebSocket listener: the journal of one device, or the device list.
struct LiveFeeds::Client {
    std::unique_ptr<QWebSocket> socket;
    const DeviceSession* journalOf = nullptr;  // nullptr: the device list
    std::string pending;                       // events of this pass, one JSON object per line
    std::uint64_t skipped = 0;                 // events left out since it fell behind
    bool takesCurrent = false;                 // takes the event being recorded
    bool listStale = false;                    // a device list was left out since it fell behind

    qint64 backlog() const { return socket->bytesToWrite() + static_cast<qint64>(pending.size()); }
    bool behind() const { return skipped > 0 || listStale; }
    bool caughtUp() const { return socket->bytesToWrite() == 0 && pending.empty(); }

    void sendPending() {
        if (pending.empty()) return;
        pending.pop_back();  // the last newline
        socket->sendTextMessage(messageText(pending));
        pending.clear();
    }
};

LiveFeeds::LiveFeeds(const ApiContext& context, QHttpServer& http, QObject* parent)
    : QObject(parent), context_(context), http_(http) {
    connect(&deviceListTimer_, &QTimer::timeout, this, &LiveFeeds::pushDeviceList);
    connect(&http_, &QAbstractHttpServer::newWebSocketConnection, this, &LiveFeeds::accept);
}

// The clients are taken out of the list first: a socket that goes calls
// drop(), which must not erase from a list being walked.
LiveFeeds::~LiveFeeds() {
    std::vector<std::unique_ptr<Client>> clients;
    clients.swap(clients_);
    for (const auto& client : clients) {
        client->socket->disconnect(this);
        client->socket->close(QWebSocketProtocol::CloseCodeGoingAway, "shutting down");
        client->socket->flush();
    }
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
        client->takesCurrent = !client->behind() && client->backlog() <= backlogLimit;
        if (client->takesCurrent) {
            listened = true;
        } else {
            ++client->skipped;
        }
    }
    return listened;
}

void LiveFeeds::send(const DeviceSession& session, const std::string& json) {
    for (const auto& client : clients_) {
        if (client->journalOf != &session || !client->takesCurrent) continue;
        client->pending += json;
        client->pending += '\n';
        if (client->pending.size() >= messageBytes) {
            client->sendPending();
            client->socket->flush();
        }
    }
    if (sendQueued_) return;
    sendQueued_ = true;
    QTimer::singleShot(0, this, &LiveFeeds::sendPending);
}

// One message per client and pass of the event loop: a busy device sends its
// events in batches rather than one frame each.
void LiveFeeds::sendPending() {
    sendQueued_ = false;
    for (const auto& client : clients_) client->sendPending();
}

void LiveFeeds::pushDeviceList() {
    std::string list = context_.deviceList();
    if (list == lastDeviceList_) return;
    lastDeviceList_ = std::move(list);
    const QString message = messageText(lastDeviceList_);
    for (const auto& client : clients_) {
        if (client->journalOf) continue;
        if (client->behind() || client->backlog() > backlogLimit) {
            client->listStale = true;
        } else {
            client->socket->sendTextMessage(message);
        }
    }
}

// A client that fell behind hears what it missed once everything queued for
// it has left: the count of events left out, or the newest device list.
void LiveFeeds::written(QWebSocket* socket) {
    Client* client = find(socket);
    if (!client || !client->behind() || !client->caughtUp()) return;
    if (client->skipped > 0) {
        socket->sendTextMessage(
            messageText("{\"skipped\":" + std::to_string(client->skipped) + "}"));
        client->skipped = 0;
    }
    if (client->listStale) {
        client->listStale = false;
        socket->sendTextMessage(messageText(lastDeviceList_));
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
        add(std::move(socket), *found);
    }
}

void LiveFeeds::add(std::unique_ptr<QWebSocket> socket, const DeviceSession* journalOf) {
    QWebSocket* raw = socket.get();
    connect(raw, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
    connect(raw, &QWebSocket::bytesWritten, this, [this, raw] { written(raw); });
    auto client = std::make_unique<Client>();
    client->socket = std::move(socket);
    client->journalOf = journalOf;
    clients_.push_back(std::move(client));
    if (journalOf) return;
    raw->sendTextMessage(messageText(context_.deviceList()));
    if (!deviceListTimer_.isActive()) deviceListTimer_.start(deviceListMilliseconds);
}

LiveFeeds::Client* LiveFeeds::find(const QWebSocket* socket) const {
    const auto found = std::find_if(clients_.begin(), clients_.end(), [socket](const auto& client) {
        return client->socket.get() == socket;
    });
    return found == clients_.end() ? nullptr : found->get();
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
