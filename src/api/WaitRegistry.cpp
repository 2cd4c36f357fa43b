/*
 * Keeps long-poll journal waits for each device session. wait counts the matches already recorded
 * and answers at once, times out at once, or parks a Wait that owns the responder and a
 * single-shot timer. eventRecorded advances each parked wait as events arrive and marks it due.
 * answerDue, run on a later event-loop pass, answers due waits and erases them. A parked wait also
 * leaves the map when its timer fires or its socket disconnects or is destroyed.
 */
#include "WaitRegistry.h"

#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "DeviceSession.h"
#include "HttpSupport.h"
#include "Journal.h"
#include "JournalJson.h"
#include "JsonWriter.h"

namespace orvik {

// session is a reference, not owned, so it must outlive the wait. socket is initialized after
// responder, following declaration order, so it reads the responder already moved in. The QPointer
// turns null when the socket is destroyed.
struct WaitRegistry::Wait {
    Wait(const DeviceSession& session, JournalFilter filter, std::size_t count,
         QHttpServerResponder&& responder)
        : session(session),
          filter(std::move(filter)),
          count(count),
          responder(std::move(responder)),
          socket(this->responder.socket()) {}

    const DeviceSession& session;
    JournalFilter filter;
    std::size_t count;
    std::size_t seen = 0;
    // Set once count matches are seen. It stops further counting and marks the wait for answerDue.
    bool due = false;
    QHttpServerResponder responder;
    QTimer timer;
    QPointer<QTcpSocket> socket;
};

WaitRegistry::WaitRegistry(QObject* parent) : QObject(parent) {}

WaitRegistry::~WaitRegistry() = default;

std::size_t WaitRegistry::size() const {
    std::size_t n = 0;
    for (const auto& [session, waits] : waits_) n += waits.size();
    return n;
}

// The maxWaits limit is checked only for waits that would be parked. Requests already satisfied,
// or with timeout 0, are still answered when the registry is full.
void WaitRegistry::wait(const DeviceSession& session, JournalFilter filter, std::size_t count,
                        int timeoutMs, QHttpServerResponder& responder) {
    const std::size_t seen = session.journal()->count(filter);
    if (seen < count && timeoutMs > 0 && size() >= maxWaits) {
        fail(Status::ServiceUnavailable,
             "too many waits at once (" + std::to_string(maxWaits) + ")");
    }
    // The caller's responder is moved into the Wait here and is empty afterwards.
    auto wait = std::make_unique<Wait>(session, std::move(filter), count, std::move(responder));
    wait->seen = seen;
    if (seen >= count) return answer(*wait);
    if (timeoutMs == 0) return timeOut(*wait);
    park(std::move(wait), timeoutMs);
}

void WaitRegistry::park(std::unique_ptr<Wait> wait, int timeoutMs) {
    // A raw pointer and the session key are captured because the unique_ptr itself moves into the
    // list.
    Wait* parked = wait.get();
    const DeviceSession* key = &parked->session;
    // A client that leaves takes its wait along. The timer is the context of
    // every connection, so they end with the wait.
    QTimer* context = &parked->timer;
    // The timer is the context of all three connections. Destroying the Wait destroys the timer
    // and drops them. Disconnect and destroy may both arrive; remove finds nothing the second
    // time.
    connect(parked->socket, &QObject::destroyed, context,
            [this, key, parked] { remove(key, parked); });
    connect(parked->socket, &QTcpSocket::disconnected, context,
            [this, key, parked] { remove(key, parked); });
    parked->timer.setSingleShot(true);
    connect(context, &QTimer::timeout, this, [this, key, parked] {
        timeOut(*parked);
        remove(key, parked);
    });
    parked->timer.start(timeoutMs);
    waits_[key].push_back(std::move(wait));
}

// Called while the device records, so the answers leave from the event loop,
// once per pass, after the event that completed them.
void WaitRegistry::eventRecorded(const DeviceSession& session, const JournalEvent& event) {
    // Every wait's filter follows each event, due or not, before matching. Example: count 3 with 1
    // seen at park; the second matching event makes seen 3 and the wait due.
    const auto found = waits_.find(&session);
    if (found == waits_.end()) return;
    for (const auto& wait : found->second) {
        wait->filter.follow(event);
        if (wait->due || !wait->filter.matches(event)) continue;
        if (++wait->seen < wait->count) continue;
        wait->due = true;
        // answerQueued_ lets all waits completed in one pass share a single queued answerDue.
        if (!answerQueued_) {
            answerQueued_ = true;
            QTimer::singleShot(0, this, &WaitRegistry::answerDue);
        }
    }
}

void WaitRegistry::answerDue() {
    // Cleared first, so events recorded while answering queue a new pass.
    answerQueued_ = false;
    for (auto entry = waits_.begin(); entry != waits_.end();) {
        Waits& waits = entry->second;
        for (auto it = waits.begin(); it != waits.end();) {
            if ((*it)->due) {
                answer(**it);
                it = waits.erase(it);
            } else {
                ++it;
            }
        }
        // Sessions with no waits left are erased, so waits_ holds only sessions with parked waits.
        entry = waits.empty() ? waits_.erase(entry) : std::next(entry);
    }
}

// The first count matching events, as the journal still holds them.
void WaitRegistry::answer(Wait& wait) {
    // A null socket means the client is gone, so nothing is written.
    if (wait.socket.isNull()) return;
    const Journal& journal = *wait.session.journal();
    JournalFilter first = wait.filter;
    first.limit = wait.count;
    JsonWriter json;
    json.beginObject().key("events").beginArray();
    for (const auto& event : journal.select(first)) json.raw(journalEventJson(event));
    json.endArray();
    // "last" is the journal's latest sequence number when the answer is made.
    json.key("last").number(static_cast<std::int64_t>(journal.lastSeq()));
    json.endObject();
    jsonResponse(json.take()).write(std::move(wait.responder));
}

void WaitRegistry::timeOut(Wait& wait) {
    if (wait.socket.isNull()) return;
    JsonWriter json;
    json.beginObject().key("error").text("the events did not come in time");
    json.key("seen").number(static_cast<std::int64_t>(wait.seen));
    json.key("count").number(static_cast<std::int64_t>(wait.count));
    json.key("last").number(static_cast<std::int64_t>(wait.session.journal()->lastSeq()));
    json.endObject();
    jsonResponse(json.take(), Status::RequestTimeout).write(std::move(wait.responder));
}

// Matches by pointer identity. It is a no-op when the session or the wait is already gone.
void WaitRegistry::remove(const DeviceSession* session, const Wait* wait) {
    const auto found = waits_.find(session);
    if (found == waits_.end()) return;
    found->second.remove_if([wait](const std::unique_ptr<Wait>& w) { return w.get() == wait; });
    if (found->second.empty()) waits_.erase(found);
}

}  // namespace orvik
