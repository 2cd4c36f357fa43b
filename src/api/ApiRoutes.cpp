#include "ApiRoutes.h"

#include <QHttpServer>
#include <QUrlQuery>
#include <optional>
#include <stdexcept>

#include "ApiContext.h"
#include "Authentication.h"
#include "Call.h"
#include "ConsoleFiles.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JsonWriter.h"
#include "LiveFeeds.h"
#include "StreamedAnswer.h"

namespace orvik {

namespace {

constexpr const char* endpoints[] = {
    "GET /",
    "GET /console/{file}",
    "GET /openapi.json",
    "GET /metrics",
    "GET /devices",
    "GET /devices/{n}",
    "GET /devices/{n}/state",
    "GET /devices/{n}/state/{area}",
    "POST /devices/{n}/reset",
    "POST /reset",
    "GET /devices/{n}/channels/{ch}",
    "GET /devices/{n}/mixer/{sum}",
    "GET /devices/{n}/diagnostics",
    "POST /devices/{n}/lines",
    "GET /devices/{n}/journal",
    "GET /devices/{n}/journal/count",
    "GET /devices/{n}/journal/export",
    "GET /devices/{n}/journal/wait",
    "POST /devices/{n}/verify",
    "DELETE /devices/{n}/journal",
    "WebSocket /devices/{n}/journal/live",
    "WebSocket /devices/live",
    "GET, POST, DELETE /devices/{n}/faults",
    "DELETE /devices/{n}/faults/{id}",
    "GET, PUT /devices/{n}/meters/{m}/level",
    "GET, PUT /devices/{n}/snapshot",
};

// Every request passes here: the token first, then the handler, whose
// failures become one-line JSON errors.
template <typename Handler>
QHttpServerResponse serve(const ApiContext& context, const QString& token,
                          const QHttpServerRequest& request, Handler handler,
                          bool queryTokenToo = false) {
    try {
        const QString queryToken =
            queryTokenToo ? request.query().queryItemValue("token", QUrl::FullyDecoded) : QString();
        if (!authorized(token, header(request, "authorization"), queryToken)) {
            fail(Status::Unauthorized, "missing or wrong bearer token");
        }
        return handler(Call(context, request));
    } catch (const HttpError& error) {
        return errorResponse(error.status, error.message);
    } catch (const std::exception& error) {
        return errorResponse(Status::InternalServerError, error.what());
    }
}

// The web console for a browser, otherwise what the API offers.
QHttpServerResponse root(const Call& call, bool console) {
    if (call.method() != Method::Get) wrongMethod(call.request());
    if (console) return consoleFile("index.html");
    JsonWriter json;
    json.beginObject().key("name").text("orvik-emulator control API");
    json.key("devices").number(static_cast<std::int64_t>(call.context().sessions().size()));
    json.key("endpoints").beginArray();
    for (const char* endpoint : endpoints) json.text(endpoint);
    json.endArray().endObject();
    return jsonResponse(json.take());
}

// An upgrade that a route takes without answering goes on to the WebSocket
// server; a refused one gets its HTTP error first.
void answerUpgrade(const ApiContext& context, const QHttpServerRequest& request,
                   QHttpServerResponder&& responder, const QString& device) {
    const QHttpServerResponse response = serve(
        context, context.token(), request,
        [&](const Call& call) { return LiveFeeds::answerUpgrade(call, device); }, true);
    if (response.statusCode() != Status::SwitchingProtocols) response.write(std::move(responder));
}

// A request that answers later through its responder: the handler takes the
// responder, or throws before it does and the error is answered here.
template <typename Handler>
void serveLater(const ApiContext& context, const QHttpServerRequest& request,
                QHttpServerResponder& responder, Handler handler) {
    bool taken = false;
    const QHttpServerResponse refused =
        serve(context, context.token(), request, [&](const Call& call) {
            handler(call);
            taken = true;
            return QHttpServerResponse(Status::Ok);
        });
    if (!taken) refused.write(std::move(responder));
}

// An answer that can be large: errors as every route has them, the body
// written piece by piece as the client reads it.
template <typename Handler>
void answerInPieces(const ApiContext& context, const QHttpServerRequest& request,
                    QHttpServerResponder&& responder, Handler handler) {
    std::optional<BodyPieces> body;
    const QHttpServerResponse response = serve(context, context.token(), request, [&](const Call& call) {
        body = handler(call);
        return QHttpServerResponse(Status::Ok);
    });
    if (body) {
        StreamedAnswer::start(std::move(responder), std::move(*body));
    } else {
        response.write(std::move(responder));
    }
}

}  // namespace

void ApiRoutes::install(QHttpServer& http, const ApiContext& context, WaitRegistry& waits,
                        Metrics& metrics) {
    const ApiContext* c = &context;
    WaitRegistry* w = &waits;
    Metrics* m = &metrics;
    // Routes that name a device: the handler gets the call, the device and the other captures.
    auto onDevice = [&](const char* path, auto handler) {
        http.route(path, [c, handler](const QString& id, const QHttpServerRequest& r) {
            return serve(*c, c->token(), r,
                         [&](const Call& call) { return handler(call, call.device(id)); });
        });
    };
    auto onDeviceAnd = [&](const char* path, auto handler) {
        http.route(path, [c, handler](const QString& id, const QString& second,
                                      const QHttpServerRequest& r) {
            return serve(*c, c->token(), r,
                         [&](const Call& call) { return handler(call, call.device(id), second); });
        });
    };

    // The console's own files are served without the token.
    http.route("/", [c](const QHttpServerRequest& r) {
        const bool console = prefersHtml(r) && hasConsole();
        return serve(*c, console ? QString() : c->token(), r,
                     [&](const Call& call) { return root(call, console); });
    });
    http.route("/console/<arg>", [c](const QUrl& file, const QHttpServerRequest& r) {
        return serve(*c, QString(), r, [&](const Call& call) {
            if (call.method() != Method::Get) wrongMethod(r);
            return consoleFile(file.path());
        });
    });
    http.route("/devices", [c](const QHttpServerRequest& r) {
        return serve(*c, c->token(), r, handlers::devices);
    });
    http.route("/openapi.json", [c](const QHttpServerRequest& r) {
        return serve(*c, c->token(), r, handlers::openApi);
    });
    http.route("/metrics", [c, m](const QHttpServerRequest& r) {
        return serve(*c, c->token(), r,
                     [&](const Call& call) { return handlers::metrics(call, *m); });
    });
    http.route("/devices/live", [c](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        answerUpgrade(*c, r, std::move(responder), {});
    });
    http.route("/devices/<arg>/journal/live", [c](const QString& id, const QHttpServerRequest& r,
                                                  QHttpServerResponder&& responder) {
        answerUpgrade(*c, r, std::move(responder), id);
    });
    onDevice("/devices/<arg>", handlers::device);
    // Routes whose answer can be large.
    auto inPieces = [&](const char* path, auto handler) {
        http.route(path, [c, handler](const QString& id, const QHttpServerRequest& r,
                                      QHttpServerResponder&& responder) {
            answerInPieces(*c, r, std::move(responder),
                           [&](const Call& call) { return handler(call, call.device(id)); });
        });
    };
    inPieces("/devices/<arg>/state", [](const Call& call, DeviceSession& session) {
        return handlers::state(call, session, {});
    });
    http.route("/devices/<arg>/state/<arg>", [c](const QString& id, const QString& area,
                                                 const QHttpServerRequest& r,
                                                 QHttpServerResponder&& responder) {
        answerInPieces(*c, r, std::move(responder), [&](const Call& call) {
            return handlers::state(call, call.device(id), area);
        });
    });
    onDevice("/devices/<arg>/reset", handlers::reset);
    http.route("/reset", [c](const QHttpServerRequest& r) {
        return serve(*c, c->token(), r, handlers::resetEveryDevice);
    });
    onDeviceAnd("/devices/<arg>/channels/<arg>", handlers::channel);
    onDeviceAnd("/devices/<arg>/mixer/<arg>", handlers::mixer);
    onDevice("/devices/<arg>/diagnostics", handlers::diagnostics);
    onDevice("/devices/<arg>/lines", handlers::lines);
    onDevice("/devices/<arg>/journal", handlers::journal);
    onDevice("/devices/<arg>/journal/count", handlers::journalCount);
    inPieces("/devices/<arg>/journal/export", handlers::journalExport);
    http.route("/devices/<arg>/journal/wait", [c, w](const QString& id, const QHttpServerRequest& r,
                                                     QHttpServerResponder&& responder) {
        serveLater(*c, r, responder, [&](const Call& call) {
            handlers::journalWait(call, call.device(id), *w, responder);
        });
    });
    onDevice("/devices/<arg>/verify", handlers::verify);
    onDevice("/devices/<arg>/faults", handlers::faults);
    onDeviceAnd("/devices/<arg>/faults/<arg>", handlers::fault);
    onDeviceAnd("/devices/<arg>/meters/<arg>/level", handlers::level);
    onDevice("/devices/<arg>/snapshot", handlers::snapshot);
    // Last: everything no route above took.
    http.route("/<arg>", [c](const QUrl&, const QHttpServerRequest& r) {
        return serve(*c, c->token(), r, [&](const Call&) -> QHttpServerResponse {
            fail(Status::NotFound, "no such path: " + text(r.url().path()));
        });
    });
}

}  // namespace orvik
