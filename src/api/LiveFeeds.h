#pragma once

#include <QElapsedTimer>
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
// as they happen.
class LiveFeeds : public QObject {
    Q_OBJECT

public:
    LiveFeeds(const ApiContext& context, QHttpServer& http, QObject* parent = nullptr);
    ~LiveFeeds() override;

    // The HTTP side of an upgrade to a live feed (device empty for the device
    // list): 101 when it may go on to the WebSocket server, else an HttpError.
    static QHttpServerResponse answerUpgrade(const Call& call, const QString& device);

    // Called once per journal event of session: whether a client takes it now.
    bool takesEvent(const DeviceSession& session);
    // The event's JSON for the clients that took it; sent on the next pass of the event loop.
    void send(const DeviceSession& session, const std::string& json);

private:
    struct Client;

    // nullptr for the device list, the session whose journal it follows, or
    // nothing when the upgrade is refused.
    std::optional<const DeviceSession*> target(const QNetworkRequest& request) const;
    void accept();
    void drop(QWebSocket* socket);
    void sendPending();
    void pushDeviceList();

    const ApiContext& context_;
    QHttpServer& http_;
    std::vector<std::unique_ptr<Client>> clients_;
    bool sendQueued_ = false;
    QElapsedTimer clock_;
    QTimer deviceListTimer_;
    std::string lastDeviceList_;
};

}  // namespace orvik
