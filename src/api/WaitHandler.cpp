/*
 * Parses a journal wait request. count (1..100000, default 1) and timeout_ms (up to
 * WaitRegistry::maxTimeoutMs, default 10000) are taken out of the query. Every other item is
 * passed on as a journal filter. The registry then answers at once or parks the responder.
 */
#include <QUrlQuery>

#include "Call.h"
#include "DeviceSession.h"
#include "Handlers.h"
#include "HttpSupport.h"
#include "JournalQuery.h"
#include "RequestDecoding.h"
#include "WaitRegistry.h"

namespace orvik::handlers {

namespace {

constexpr std::uint64_t maxCount = 100000;
constexpr int defaultTimeoutMs = 10000;

}  // namespace

void journalWait(const Call& call, DeviceSession& session, WaitRegistry& waits,
                 QHttpServerResponder& responder) {
    if (call.method() != Method::Get) wrongMethod(call.request(), "GET, HEAD");
    // The returned journal is discarded. The call is made before the query is read.
    journalOf(call, session);
    std::size_t count = 1;
    int timeoutMs = defaultTimeoutMs;
    QueryItems filters;
    for (const auto& item : call.request().query().queryItems(QUrl::FullyDecoded)) {
        if (item.first == "count") {
            count = queryNumber(item.second, "count", maxCount);
            if (count == 0) badRequest("count must be 1.." + std::to_string(maxCount));
        } else if (item.first == "timeout_ms") {
            // timeout_ms=0 is accepted. The registry then answers at once, with a timeout answer
            // when too few events match.
            timeoutMs = static_cast<int>(
                queryNumber(item.second, "timeout_ms", WaitRegistry::maxTimeoutMs));
        } else {
            filters.push_back(item);
        }
    }
    waits.wait(session, journalFilter(filters, session, false), count, timeoutMs, responder);
}

}  // namespace orvik::handlers
