#pragma once

#include <QHttpServerResponse>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHttpServer;
class QNetworkRequest;
class QWebSocket;

namespace orvik {

class ApiContext;
class Call;
class DeviceSession;

// The WebSocket endpoints: /devices/live sends the device list whenever it
// changes, /devices/{n}/journal/live sends the journal events of one device
// as they happen. Every client has the same bound on what may wait for it
// (backlogLimit bytes): a client that reads gets everything, one that falls
// that far behind misses what comes until it has caught up.
class LiveFeeds : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 backlogLimit = 8 << 20;

    LiveFeeds(const ApiContext& context, QHttpServer& http, QObject* parent = nullptr);
    // Each client gets a close frame (going away) as far as its socket takes it.
    ~LiveFeeds() override;

    // The HTTP side of an upgrade to a live feed (device empty for the device
    // list): 101 when it may go on to the WebSocket server, else an HttpError.
    static QHttpServerResponse answerUpgrade(const Call& call, const QString& device);

    // Called once per journal event of session: whether a client takes it now.
    bool takesEvent(const DeviceSession& session);
    // The event's JSON for the clients that took it; sent on the next pass of
    // the event loop, or at once when a burst has filled a message.
    void send(const DeviceSession& session, const std::string& json);

private:
    struct Client;

    // nullptr for the device list, the session whose journal it follows, or
    // nothing when the upgrade is refused.
    std::optional<const DeviceSession*> target(const QNetworkRequest& request) const;
    void accept();
    void add(std::unique_ptr<QWebSocket> socket, const DeviceSession* journalOf);
    Client* find(const QWebSocket* socket) const;
    void drop(QWebSocket* socket);
    void written(QWebSocket* socket);
    void sendPending();
    void pushDeviceList();

    const ApiContext& context_;
    QHttpServer& http_;
    std::vector<std::unique_ptr<Client>> clients_;
    bool sendQueued_ = false;
    QTimer deviceListTimer_;
    std::string lastDeviceList_;
};

}  // namespace orvik
