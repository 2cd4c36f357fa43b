#pragma once

#include <QHttpServerResponder>
#include <QObject>
#include <cstddef>
#include <list>
#include <map>
#include <memory>

#include "JournalFilter.h"

namespace orvik {

class DeviceSession;

// The parked requests of GET /devices/{n}/journal/wait. A wait holds its
// responder, its filter and a timer, no thread: each recorded event is tested
// against the waits of its device, and a wait is answered once enough events
// matched, when its time is up (408), or dropped when its client leaves.
class WaitRegistry : public QObject {
public:
    static constexpr int maxTimeoutMs = 60000;
    static constexpr std::size_t maxWaits = 10000;

    explicit WaitRegistry(QObject* parent = nullptr);
    ~WaitRegistry() override;

    // Answers at once when count events after the filter's since already
    // match; otherwise parks the responder for at most timeoutMs.
    void wait(const DeviceSession& session, JournalFilter filter, std::size_t count, int timeoutMs,
              QHttpServerResponder& responder);
    void eventRecorded(const DeviceSession& session, const JournalEvent& event);
    std::size_t size() const;

private:
    struct Wait;
    using Waits = std::list<std::unique_ptr<Wait>>;

    void park(std::unique_ptr<Wait> wait, int timeoutMs);
    void answerDue();
    static void answer(Wait& wait);
    static void timeOut(Wait& wait);
    void remove(const DeviceSession* session, const Wait* wait);

    std::map<const DeviceSession*, Waits> waits_;
    bool answerQueued_ = false;
};

}  // namespace orvik
