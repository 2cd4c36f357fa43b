#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "FaultRule.h"
#include "hosts/FaultHooks.h"

namespace orvik {

// The faults a test asked for on one device, deciding the fate of each line,
// discovery request and meter datagram. Random choices come from each fault's
// own seeded generator, so a seeded run repeats exactly.
class FaultPlan : public FaultHooks {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    struct Fault;
    // Told each time a fault fires: the line it acted on and its connection,
    // or an empty subject and FaultPlan::noConnection for datagram faults.
    using FiredListener =
        std::function<void(const Fault& fault, int connection, std::string_view subject)>;
    static constexpr int noConnection = INT32_MIN;

    struct Fault {
        int id;
        FaultRule rule;
        std::uint64_t seed;
        std::int64_t startMs;
        std::int64_t fired = 0;
        int matchedSinceFire = 0;  // close-after and reset-after
        std::mt19937_64 random;
    };

    explicit FaultPlan(std::optional<std::uint64_t> baseSeed = std::nullopt,
                       Clock clock = steadyMilliseconds);

    static std::int64_t steadyMilliseconds();

    void setFiredListener(FiredListener listener) { firedListener_ = std::move(listener); }

    // The rule must have no problem(). A reboot counts as fired at once.
    int add(const FaultRule& rule);
    bool remove(int id);
    void clear() { faults_.clear(); }
    const std::vector<Fault>& faults() const { return faults_; }
    bool isActive(const Fault& fault) const;

    // FaultHooks
    LineFate lineArrived(int connection, std::string_view line) override;
    void garble(std::string& ack) override;
    bool answerDiscovery() override;
    DatagramFate meterDatagram() override;

private:
    bool matchesLine(const Fault& fault, int connection, std::string_view word) const;
    bool applyToLine(Fault& fault, LineFate& fate);
    void fire(Fault& fault, int connection, std::string_view subject);
    static int delayOf(Fault& fault);

    std::optional<std::uint64_t> baseSeed_;
    Clock clock_;
    std::vector<Fault> faults_;
    int nextId_ = 1;
    std::mt19937_64 garbleRandom_;
    FiredListener firedListener_;
};

}  // namespace orvik
