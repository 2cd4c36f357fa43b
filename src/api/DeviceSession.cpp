#include "DeviceSession.h"

#include "Device.h"
#include "MeterUnit.h"
#include "Snapshot.h"

namespace orvik {

DeviceSession::DeviceSession(Device& device, std::size_t journalSize, bool observeTraffic,
                             std::optional<std::uint64_t> seed, QObject* parent)
    : QObject(parent), device_(device), faults_(seed) {
    if (journalSize > 0 || observeTraffic) {
        journal_ = std::make_unique<Journal>(journalSize);
        device_.setTrafficObserver(journal_.get());
    }
    generatorTimer_.setTimerType(Qt::PreciseTimer);
    connect(&generatorTimer_, &QTimer::timeout, this, &DeviceSession::generateLevel);
    rebootTimer_.setSingleShot(true);
    connect(&rebootTimer_, &QTimer::timeout, this, [this] { device_.open(); });
}

DeviceSession::~DeviceSession() {
    if (device_.trafficObserver() == journal_.get()) device_.setTrafficObserver(nullptr);
    if (device_.faultHooks() == &faults_) device_.setFaultHooks(nullptr);
}

void DeviceSession::clearJournal() {
    if (journal_) journal_->clear();
}

void DeviceSession::setEventListener(EventListener listener) {
    if (!journal_) return;
    listener_ = std::move(listener);
    if (!listener_) {
        journal_->setListener(nullptr);
        return;
    }
    journal_->setListener([this](const JournalEvent& event) {
        diagnostics_.eventRecorded(event);
        listener_(*this, event);
    });
}

int DeviceSession::addFault(const FaultRule& rule) {
    const int id = faults_.add(rule);
    hookFaults();
    if (rule.kind == FaultRule::Kind::reboot) reboot(rule.durationMs.value_or(FaultRule::defaultRebootMs));
    return id;
}

bool DeviceSession::removeFault(int id) {
    const bool removed = faults_.remove(id);
    hookFaults();
    return removed;
}

void DeviceSession::clearFaults() {
    faults_.clear();
    hookFaults();
}

// A device with no faults runs without hooks, exactly as the real one.
void DeviceSession::hookFaults() {
    device_.setFaultHooks(faults_.faults().empty() ? nullptr : &faults_);
}

void DeviceSession::reset(bool dropConnections) { startOver(dropConnections); }

// Faults go first so none acts on the closing connections; the journal is
// emptied last, so the closes are not left for the next test to read.
void DeviceSession::resetAll() {
    clearFaults();
    const bool away = rebootTimer_.isActive();
    rebootTimer_.stop();
    startOver(true);
    if (away) device_.open();
    clearJournal();
    diagnostics_.clear();
}

void DeviceSession::load(const Snapshot& snapshot) {
    startOver(false);
    snapshot.writeTo(device_);
}

void DeviceSession::reboot(int awayMs) {
    device_.shutdown();
    startOver(true);
    rebootTimer_.start(awayMs);
}

// Every start over stops the level generator: it would write over the start state.
void DeviceSession::startOver(bool dropConnections) {
    stopGenerator();
    device_.reset(dropConnections);
}

void DeviceSession::setLevelText(std::string text) {
    stopGenerator();
    device_.meterUnit().setLevelText(std::move(text));
}

void DeviceSession::startGenerator(const GeneratorSettings& settings) {
    generatorSettings_ = settings;
    generatorState_.emplace(settings);
    generatorClock_.start();
    generatorTimer_.start(1000 / settings.rateHz);
    generateLevel();
}

void DeviceSession::stopGenerator() {
    generatorTimer_.stop();
    generatorSettings_.reset();
    generatorState_.reset();
}

void DeviceSession::generateLevel() {
    device_.meterUnit().setLevelText(
        levelText(generatorState_->levelAt(generatorClock_.elapsed())));
}

}  // namespace orvik
