#pragma once

class QHttpServer;

namespace orvik {

class ApiContext;

// The route table: which path each endpoint is served from. Every request
// passes the token check first; the console's files need none.
class ApiRoutes {
public:
    // The context must outlive the server.
    static void install(QHttpServer& http, const ApiContext& context);
};

}  // namespace orvik
