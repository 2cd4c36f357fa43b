#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvik {

class DeviceSession;
struct JournalEvent;

// The counters behind GET /metrics, kept from the journal events as they are
// recorded (so they count nothing while a device has no journal), written in
// the Prometheus text format.
class Metrics {
public:
    // Upper bounds (seconds) of the arrival-to-acknowledgement histogram.
    static constexpr std::array<double, 12> ackBuckets = {
        0.0001, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5, 1.0, 5.0};

    Metrics();
    ~Metrics();

    void eventRecorded(const DeviceSession& session, const JournalEvent& event);
    // perDevice: one series per device with a "device" label; otherwise the
    // sums over all devices (for large fleets).
    std::string text(const std::vector<std::unique_ptr<DeviceSession>>& sessions, bool perDevice);

    struct Counters;

private:
    Counters& countersOf(const DeviceSession& session);

    std::unordered_map<const DeviceSession*, std::unique_ptr<Counters>> counters_;
    const DeviceSession* lastSession_ = nullptr;
    Counters* lastCounters_ = nullptr;
};

}  // namespace orvik
