#pragma once

#include <QHttpServer>
#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ApiOptions.h"

class QWebSocket;

namespace orvik {

class Device;
class DeviceSession;
class JournalWriter;
struct JournalEvent;

// The HTTP control API over a set of devices, in the program's event loop.
class ApiServer : public QObject {
    Q_OBJECT

public:
    ApiServer(const ApiOptions& options, std::vector<Device*> devices, QObject* parent = nullptr);
    ~ApiServer() override;

    // Both return an empty text, or one line saying what failed.
    // Opens --journal-out and loads --state.
    QString prepare();
    // Listens when --api was given.
    QString listen();
    // The port listened on, 0 without --api.
    quint16 port() const { return port_; }

private:
    struct LiveClient;
    class Routes;

    QString openJournalOutput();
    QString loadStartState();
    void eventRecorded(const DeviceSession& session, const JournalEvent& event);
    void sendLiveEvents();
    void acceptWebSockets();
    void dropWebSocket(QWebSocket* socket);
    void pushDeviceList();
    std::string deviceList();

    ApiOptions options_;
    std::vector<std::unique_ptr<DeviceSession>> sessions_;
    QHttpServer http_;
    quint16 port_ = 0;
    std::unique_ptr<JournalWriter> journalOut_;
    std::vector<std::unique_ptr<LiveClient>> live_;
    bool liveSendQueued_ = false;
    QElapsedTimer liveClock_;
    QTimer deviceListTimer_;
    std::string lastDeviceList_;
};

// What the program gets from starting the API: the server (kept while the
// program runs) or one line saying why it could not start.
struct ApiStart {
    static constexpr int exitBadOption = 2;  // --state or --journal-out unusable
    static constexpr int exitBindFailed = 3;  // --api cannot listen

    std::unique_ptr<ApiServer> server;
    QString error;
    int exitCode = 0;
};

// Call once the devices exist and before the event loop runs.
ApiStart startApi(const ApiOptions& options, std::vector<Device*> devices);

}  // namespace orvik
