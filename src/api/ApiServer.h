#pragma once

#include <QHttpServer>
#include <QObject>
#include <memory>
#include <vector>

#include "ApiContext.h"
#include "ApiOptions.h"
#include "JournalOutput.h"
#include "LiveFeeds.h"
#include "Metrics.h"
#include "WaitRegistry.h"

namespace orvik {

class Device;
class DeviceSession;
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
    QString openJournalOutput();
    QString loadStartState();
    void eventRecorded(const DeviceSession& session, const JournalEvent& event);

    // Destroyed from the bottom: the live clients, then the devices, and the
    // journal output last, so nothing is recorded into a closed stream.
    ApiOptions options_;
    JournalOutput journalOut_;
    ApiContext::Sessions sessions_;
    ApiContext context_;
    Metrics metrics_;
    QHttpServer http_;
    WaitRegistry waits_;
    quint16 port_ = 0;
    LiveFeeds live_;
};

// What the program gets from starting the API: the server (kept while the
// program runs) or one line saying why it could not start.
struct ApiStart {
    static constexpr int exitBadOption = 2;   // --state or --journal-out unusable
    static constexpr int exitBindFailed = 3;  // --api cannot listen

    std::unique_ptr<ApiServer> server;
    QString error;
    int exitCode = 0;
};

// Call once the devices exist and before the event loop runs.
ApiStart startApi(const ApiOptions& options, std::vector<Device*> devices);

}  // namespace orvik
