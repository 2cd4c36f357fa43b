/*
 * Wires the control API's HTTP routes onto a QHttpServer. Every route goes through serve: admit
 * applies the origin rule and the bearer token, checkRequest checks the body's type and the query
 * parameter names, then the handler runs on a Call, and any HttpError or other exception becomes a
 * JSON error. respond writes the result, or for HEAD only its status line and headers. Large
 * answers go through answerInPieces and are streamed, and WebSocket paths go through
 * answerUpgrade. The routes keep a pointer to the context, so it must outlive the server's routes.
 */
#include "ApiRoutes.h"

#include <QHttpServer>
#include <QUrlQuery>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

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

// Only text for the root's JSON answer; routing itself is set up in install.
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
    "GET /devices/{n}/diagnostics",
    "GET, POST, DELETE /devices/{n}/faults",
    "DELETE /devices/{n}/faults/{id}",
    "GET, PUT /devices/{n}/meters/{m}/level",
    "GET, PUT /devices/{n}/snapshot",
};

using Parameters = std::vector<const char*>;
// Query parameters each path accepts; any other name gets a 400.
const Parameters none = {};
const Parameters stateParameters = {"log_limit"};
const Parameters upgradeParameters = {"token"};
const Parameters journalParameters = {"since", "direction", "word", "connection", "kind", "limit"};
const Parameters filterParameters = {"since", "direction", "word", "connection", "kind"};

// Who may be served at all: the origin rule, then the token.
void admit(const ApiContext& context, const QString& token, const QHttpServerRequest& request,
           bool queryTokenToo) {
    // The origin rule comes before the token, so a refused origin gets 403 even when its token is
    // right.
    const auto origin = optionalHeader(request, "origin");
    const std::string refused = context.origins().refusal(
        header(request, "host"), origin ? std::optional<QByteArrayView>(*origin) : std::nullopt);
    if (!refused.empty()) fail(Status::Forbidden, refused);
    // Only answerUpgrade passes true, so a token in the query string is honoured on WebSocket
    // paths alone.
    const QString queryToken =
        queryTokenToo ? request.query().queryItemValue("token", QUrl::FullyDecoded) : QString();
    if (!authorized(token, header(request, "authorization"), queryToken)) {
        fail(Status::Unauthorized, "missing or wrong bearer token");
    }
}

// A body is JSON or nothing: a page of another origin can send a form or
// text without asking, but not this.
// known: the query parameters the path takes; nullptr for a path that does not exist.
void checkRequest(const QHttpServerRequest& request, const Parameters* known) {
    if (!request.body().isEmpty()) {
        // Parameters after the semicolon are ignored and case does not matter: "Application/JSON;
        // charset=utf-8" passes.
        const QByteArray type = header(request, "content-type").split(';').front().trimmed();
        if (type.compare("application/json", Qt::CaseInsensitive) != 0) {
            fail(Status::UnsupportedMediaType, "the body must be application/json");
        }
    }
    // The catch-all route passes nullptr, so unknown paths with any query still end in 404 rather
    // than 400.
    if (!known) return;
    for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        // Every query item is checked, repeated names included.
        if (std::none_of(known->begin(), known->end(), [&](const char* k) { return key == k; })) {
            badRequest("unknown parameter \"" + quoted(key) + "\"");
        }
    }
}

// Every request passes here: admission and the request's form, then the
// handler, whose failures become one-line JSON errors.
template <typename Handler>
QHttpServerResponse serve(const ApiContext& context, const QString& token,
                          const QHttpServerRequest& request, const Parameters* known,
                          Handler handler, bool queryTokenToo = false) {
    try {
        admit(context, token, request, queryTokenToo);
        checkRequest(request, known);
        return handler(Call(context, request));
    } catch (const HttpError& error) {
        return errorResponse(error);
    } catch (const std::exception& error) {
        // Any other exception becomes a 500 carrying its message, so no failure escapes into the
        // server.
        return errorResponse({Status::InternalServerError, error.what()});
    }
}

// HEAD gets what GET would, without the body.
void respond(const QHttpServerResponse& response, const QHttpServerRequest& request,
             QHttpServerResponder&& responder) {
    if (request.method() != Method::Head) {
        response.write(std::move(responder));
        return;
    }
    responder.writeStatusLine(response.statusCode());
    responder.writeHeader("Content-Type", response.mimeType());
    // Content-Length is the length GET would send, while the body written is empty.
    responder.writeHeader("Content-Length", QByteArray::number(response.data().size()));
    // Of the response's headers, only Allow and WWW-Authenticate are copied onto a HEAD answer.
    for (const char* name : {"Allow", "WWW-Authenticate"}) {
        for (const QByteArray& value : response.headers(name)) responder.writeHeader(name, value);
    }
    responder.writeBody(QByteArray());
}

// The web console for a browser, otherwise what the API offers.
QHttpServerResponse root(const Call& call, bool console) {
    // Any other method is refused, with GET and HEAD given as allowed.
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    // console is true only when the request prefers HTML and console files exist.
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
        context, context.token(), request, &upgradeParameters,
        [&](const Call& call) {
            // Only the per-device journal feed needs the journal; /devices/live has an empty
            // device and is not refused here.
            if (!device.isEmpty() && context.options().journalSize == 0) {
                fail(Status::Conflict, "the journal is off (--journal-size 0)");
            }
            return LiveFeeds::answerUpgrade(call, device);
        },
        true);
    // 101 means LiveFeeds has taken the connection for the WebSocket server, so nothing more is
    // written; an error is written whole, without HEAD handling.
    if (response.statusCode() != Status::SwitchingProtocols) response.write(std::move(responder));
}

// An answer that can be large: errors as every route has them, the body
// written piece by piece as the client reads it.
template <typename Handler>
void answerInPieces(const ApiContext& context, const QHttpServerRequest& request,
                    QHttpServerResponder&& responder, const Parameters* known, Handler handler) {
    // Set only when the handler returns; on an error it stays empty and the response holds the
    // error.
    std::optional<BodyPieces> body;
    const QHttpServerResponse response =
        serve(context, context.token(), request, known, [&](const Call& call) {
            body = handler(call);
            return QHttpServerResponse(Status::Ok);
        });
    if (!body) {
        respond(response, request, std::move(responder));
    } else if (request.method() == Method::Head) {
        // The length GET would answer with, so the body is made once and dropped.
        std::string whole;
        // Drains every piece so the length of the whole body is known.
        while (body->next(whole)) {
        }
        respond(QHttpServerResponse(body->contentType, QByteArray::fromStdString(whole)), request,
                std::move(responder));
    } else {
        // The 200 built inside serve is not used here; StreamedAnswer takes over the responder
        // together with the body.
        StreamedAnswer::start(std::move(responder), std::move(*body));
    }
}

}  // namespace

void ApiRoutes::install(QHttpServer& http, const ApiContext& context) {
    // Route lambdas capture this pointer by value, so context must outlive the HTTP server.
    const ApiContext* c = &context;
    // Routes that name a device: the handler gets the call, the device and the other captures.
    auto onDevice = [&](const char* path, auto handler, Parameters known = none) {
        // call.device runs inside serve, so an unknown id becomes a JSON 404.
        http.route(path, [c, handler, known](const QString& id, const QHttpServerRequest& r,
                                             QHttpServerResponder&& responder) {
            respond(serve(*c, c->token(), r, &known,
                          [&](const Call& call) { return handler(call, call.device(id)); }),
                    r, std::move(responder));
        });
    };
    // The second path argument, such as a fault id or meter number, goes to the handler as text;
    // no query parameters are accepted.
    auto onDeviceAnd = [&](const char* path, auto handler) {
        http.route(path, [c, handler](const QString& id, const QString& second,
                                      const QHttpServerRequest& r,
                                      QHttpServerResponder&& responder) {
            respond(serve(*c, c->token(), r, &none,
                          [&](const Call& call) { return handler(call, call.device(id), second); }),
                    r, std::move(responder));
        });
    };

    // The console's own files are served without the token.
    http.route("/", [c](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        // The console page is served without the token only to a request preferring HTML when
        // console files exist; any other request needs the token and gets the JSON summary.
        const bool console = prefersHtml(r) && hasConsole();
        respond(serve(*c, console ? QString() : c->token(), r, &none,
                      [&](const Call& call) { return root(call, console); }),
                r, std::move(responder));
    });
    http.route("/console/<arg>", [c](const QUrl& file, const QHttpServerRequest& r,
                                     QHttpServerResponder&& responder) {
        // The console's files need no token, and only GET is accepted.
        respond(serve(*c, QString(), r, &none,
                      [&](const Call& call) {
                          if (call.method() != Method::Get) wrongMethod(r, "GET, HEAD");
                          return consoleFile(file.path());
                      }),
                r, std::move(responder));
    });
    http.route("/devices", [c](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        respond(serve(*c, c->token(), r, &none, handlers::devices), r, std::move(responder));
    });
    // Registered before the /devices/<arg> patterns, so "live" is not taken for a device id.
    http.route("/devices/live", [c](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        answerUpgrade(*c, r, std::move(responder), {});
    });
    http.route("/devices/<arg>/journal/live", [c](const QString& id, const QHttpServerRequest& r,
                                                  QHttpServerResponder&& responder) {
        answerUpgrade(*c, r, std::move(responder), id);
    });
    onDevice("/devices/<arg>", handlers::device);
    // Routes whose answer can be large.
    auto inPieces = [&](const char* path, auto handler, const Parameters& known) {
        // known is captured by reference, so every list given to inPieces must live as long as the
        // server; the namespace-scope lists do.
        http.route(path, [c, handler, &known](const QString& id, const QHttpServerRequest& r,
                                              QHttpServerResponder&& responder) {
            answerInPieces(*c, r, std::move(responder), &known,
                           [&](const Call& call) { return handler(call, call.device(id)); });
        });
    };
    // An empty area asks for the device's whole state.
    inPieces(
        "/devices/<arg>/state",
        [](const Call& call, DeviceSession& session) { return handlers::state(call, session, {}); },
        stateParameters);
    // One area of the state, with the same query parameters as the whole state.
    http.route("/devices/<arg>/state/<arg>", [c](const QString& id, const QString& area,
                                                 const QHttpServerRequest& r,
                                                 QHttpServerResponder&& responder) {
        answerInPieces(*c, r, std::move(responder), &stateParameters, [&](const Call& call) {
            return handlers::state(call, call.device(id), area);
        });
    });
    onDevice("/devices/<arg>/reset", handlers::reset);
    onDevice("/devices/<arg>/lines", handlers::lines);
    onDevice("/devices/<arg>/journal", handlers::journal, journalParameters);
    onDevice("/devices/<arg>/journal/count", handlers::journalCount, filterParameters);
    inPieces("/devices/<arg>/journal/export", handlers::journalExport, filterParameters);
    onDevice("/devices/<arg>/diagnostics", handlers::diagnostics);
    onDevice("/devices/<arg>/faults", handlers::faults);
    onDeviceAnd("/devices/<arg>/faults/<arg>", handlers::fault);
    onDeviceAnd("/devices/<arg>/meters/<arg>/level", handlers::level);
    onDevice("/devices/<arg>/snapshot", handlers::snapshot);
    // Last: everything no route above took.
    http.route(
        "/<arg>", [c](const QUrl&, const QHttpServerRequest& r, QHttpServerResponder&& responder) {
            respond(serve(*c, c->token(), r, nullptr,
                          [&](const Call&) -> QHttpServerResponse {
                              // The return type is spelled out because fail never returns and the
                              // lambda has no return statement of its own.
                              fail(Status::NotFound, "no such path: " + quoted(r.url().path()));
                          }),
                    r, std::move(responder));
        });
}

}  // namespace orvik
