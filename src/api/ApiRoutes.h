#pragma once

class QHttpServer;

namespace orvik {

class ApiContext;
class Metrics;
class WaitRegistry;

// The route table: which path each endpoint is served from. Every request
// passes the token check first; the console's files need none.
class ApiRoutes {
public:
    // The context, the waits and the metrics must outlive the server.
    static void install(QHttpServer& http, const ApiContext& context, WaitRegistry& waits,
                        Metrics& metrics);
};

}  // namespace orvik
