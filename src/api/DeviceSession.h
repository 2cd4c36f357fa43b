#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "FaultPlan.h"
#include "Journal.h"
#include "LevelGenerator.h"

namespace orvik {

class Device;
class Snapshot;

// What the control API keeps beside one device: its journal, its faults and
// the meter level generator. Everything else it asks the device.
class DeviceSession : public QObject {
    Q_OBJECT

public:
    using EventListener = std::function<void(const DeviceSession&, const JournalEvent&)>;

    DeviceSession(Device& device, std::size_t journalSize, std::size_t journalBytes,
                  bool observeTraffic, std::optional<std::uint64_t> seed,
                  QObject* parent = nullptr);
    ~DeviceSession() override;

    Device& device() const { return device_; }
    // nullptr when the journal is off.
    const Journal* journal() const { return journal_.get(); }
    Journal* journal() { return journal_.get(); }
    void clearJournal();
    // Told of every journal event, even with no capacity.
    void setEventListener(EventListener listener);

    // The controller mistakes seen in the journal's events since the last reset of scope all.

    const FaultPlan& faults() const { return faults_; }
    bool isFaultActive(const FaultPlan::Fault& fault) const { return faults_.isActive(fault); }
    // The rule must have no problem(); a reboot happens at once.
    int addFault(const FaultRule& rule);
    bool removeFault(int id);
    void clearFaults();

    // A reset, a snapshot load and a reboot all start the device over in startOver().
    void reset(bool dropConnections);
    // Everything as at start: state, faults, journal, generator, learnt
    // addresses; connections closed and a reboot in progress ended.
    void resetAll();
    // Resets the device (connections kept) and writes the snapshot; a running
    // level generator stops, as on a reset, so it cannot overwrite the loaded level.
    void load(const Snapshot& snapshot);

    void setLevelText(std::string text);
    void startGenerator(const GeneratorSettings& settings);
    void stopGenerator();
    const std::optional<GeneratorSettings>& generator() const { return generatorSettings_; }

private:
    void reboot(int awayMs);
    void startOver(bool dropConnections);
    void comeBack();
    void hookFaults();
    void generateLevel();

    Device& device_;
    std::unique_ptr<Journal> journal_;
    FaultPlan faults_;
    EventListener listener_;
    std::optional<LevelGenerator> generatorState_;
    std::optional<GeneratorSettings> generatorSettings_;
    QTimer generatorTimer_;
    QElapsedTimer generatorClock_;
    QTimer rebootTimer_;
};

}  // namespace orvik
