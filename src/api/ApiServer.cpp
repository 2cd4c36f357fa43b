/*
 * Builds one DeviceSession per device, sends every journal event those sessions record to the
 * metrics, the wait registry, the journal output stream and the live feeds, and installs the HTTP
 * routes. Startup runs in a fixed order: the constructor, then prepare (journal output first, then
 * the start state), then listen. startApi follows that order and turns the first failure into an
 * exit code.
 */
#include "ApiServer.h"


#include "ApiRoutes.h"
#include "Device.h"
#include "GuardedServer.h"
#include "DeviceSession.h"
#include "JournalJson.h"
#include "Snapshot.h"

namespace orvik {

ApiServer::ApiServer(const ApiOptions& options, std::vector<Device*> devices, QObject* parent)
    : QObject(parent), options_(options), context_(options_, sessions_), live_(context_, http_) {
    // Without the API nobody could read a journal; only a stream needs the traffic then.
    const bool streamed = !options_.journalOut.isEmpty();
    // Events are kept in memory only when the API can serve them. Without --api, kept is 0 and a
    // session makes a journal only if streamed is true, so no --api and no --journal-out leaves
    // every session without one.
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
    ApiRoutes::install(http_, context_, waits_, metrics_);
}

ApiServer::~ApiServer() = default;

QString ApiServer::prepare() {
    const QString error = openJournalOutput();
    // The state is loaded only after the journal output has opened, so the first error is the one
    // returned.
    return error.isEmpty() ? loadStartState() : error;
}

QString ApiServer::openJournalOutput() {
    if (options_.journalOut.isEmpty()) return {};
    return journalOut_.open(options_.journalOut);
}

QString ApiServer::loadStartState() {
    if (!options_.state) return {};
    for (auto& session : sessions_) {
        QString error;
        // Every session parses the same state text against its own device. A failure stops the
        // loop, and sessions already loaded keep their loaded state.
        const auto snapshot = Snapshot::parse(*options_.state, session->device(), error);
        if (!snapshot) return "--state: " + error;
        session->load(*snapshot);
    }
    return {};
}

QString ApiServer::listen() {
    if (!options_.address) return {};
    auto* tcp = new GuardedServer(
        [this](const RequestHead& head) -> std::optional<Refusal> {
            const std::vector<QByteArray> hosts = head.values("host");
            const std::vector<QByteArray> origins = head.values("origin");
            std::string why = context_.origins().refusal(
                hosts.empty() ? QByteArrayView() : QByteArrayView(hosts.front()),
                origins.empty() ? std::nullopt : std::optional<QByteArrayView>(origins.front()));
            if (why.empty()) return std::nullopt;
            return Refusal{403, std::move(why)};
        },
        &http_);
    if (!tcp->listen(*options_.address, options_.port)) {
        const QString reason = tcp->errorString();
        delete tcp;
        return "--api: cannot listen on " + options_.address->toString() + ":" +
               QString::number(options_.port) + ": " + reason;
    }
    port_ = tcp->serverPort();
    // The context learns the port before http_ starts serving on tcp.
    context_.listeningOn(port_);
    http_.bind(tcp);
    return {};
}

// One JSON text per event, made only when the stream or a live client wants it.
void ApiServer::eventRecorded(const DeviceSession& session, const JournalEvent& event) {
    // Metrics and waits see every event, before the check below can return early.
    metrics_.eventRecorded(session, event);
    waits_.eventRecorded(session, event);
    const bool listened = live_.takesEvent(session);
    if (!journalOut_.isOpen() && !listened) return;
    const std::string json = journalEventJson(event);
    if (journalOut_.isOpen()) journalOut_.write(session.device().number(), json);
    if (listened) live_.send(session, json);
}

ApiStart startApi(const ApiOptions& options, std::vector<Device*> devices) {
    ApiStart start;
    start.server = std::make_unique<ApiServer>(options, std::move(devices));
    start.error = start.server->prepare();
    // The exit code is set before each step, so it names the step whose error remains: 2 when
    // prepare fails, 3 when listen fails, and 0 when both return empty, which includes running
    // without --api.
    start.exitCode = ApiStart::exitBadOption;
    if (start.error.isEmpty()) {
        start.error = start.server->listen();
        start.exitCode = ApiStart::exitBindFailed;
    }
    if (start.error.isEmpty()) {
        start.exitCode = 0;
        return start;
    }
    // On failure only the error text and the exit code are handed back.
    start.server.reset();
    return start;
}

}  // namespace orvik
