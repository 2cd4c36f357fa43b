/*
 * Wraps one Device for testing with four parts. The first is an optional journal that observes the
 * device's traffic and records fault firings. The second is a fault plan that is hooked into the
 * device only while it holds faults. The third is a simulated reboot driven by a single-shot
 * timer, and the fourth is a level generator that rewrites the meter level on a periodic timer.
 * Every reset path goes through startOver, which stops the generator before resetting the device.
 */
#include "DeviceSession.h"

#include <cstdio>

#include "Device.h"
#include "MeterUnit.h"
#include "Snapshot.h"

namespace orvik {

DeviceSession::DeviceSession(Device& device, std::size_t journalSize, std::size_t journalBytes,
                             bool observeTraffic, std::optional<std::uint64_t> seed,
                             QObject* parent)
    : QObject(parent), device_(device), faults_(seed) {
    // A journal exists only when there is something to keep or stream. Without one, no traffic
    // observer or fault listener is set, and journal_ stays null, which the other methods check.
    if (journalSize > 0 || observeTraffic) {
        journal_ =
            std::make_unique<Journal>(journalSize, Journal::steadyMicroseconds, journalBytes);
        device_.setTrafficObserver(journal_.get());
        faults_.setFiredListener(
            [this](const FaultPlan::Fault& fault, int connection, std::string_view subject) {
                journal_->faultFired(fault.id, static_cast<std::uint8_t>(fault.rule.kind),
                                     connection, subject);
            });
    }
    generatorTimer_.setTimerType(Qt::PreciseTimer);
    connect(&generatorTimer_, &QTimer::timeout, this, &DeviceSession::generateLevel);
    rebootTimer_.setSingleShot(true);
    rebootTimer_.setTimerType(Qt::PreciseTimer);
    connect(&rebootTimer_, &QTimer::timeout, this, &DeviceSession::comeBack);
}

DeviceSession::~DeviceSession() {
    // Each hook is removed only if the device still points at this session's object, so a hook set
    // since by other code stays.
    if (device_.trafficObserver() == journal_.get()) device_.setTrafficObserver(nullptr);
    if (device_.faultHooks() == &faults_) device_.setFaultHooks(nullptr);
}

void DeviceSession::clearJournal() {
    if (journal_) journal_->clear();
}

void DeviceSession::setEventListener(EventListener listener) {
    if (!journal_) return;
    listener_ = std::move(listener);
    // An empty listener detaches the journal's listener instead of wrapping one.
    if (!listener_) {
        journal_->setListener(nullptr);
        return;
    }
    journal_->setListener([this](const JournalEvent& event) { listener_(*this, event); });
}

int DeviceSession::addFault(const FaultRule& rule) {
    const int id = faults_.add(rule);
    hookFaults();
    // A reboot fault acts at once: the device goes down for durationMs, or for defaultRebootMs
    // when none is given.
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
    // If a reboot is pending, its timer is stopped and the device is reopened now rather than
    // later.
    const bool away = rebootTimer_.isActive();
    rebootTimer_.stop();
    startOver(true);
    if (away) comeBack();
    clearJournal();
    if (journal_) journal_->clearDiagnostics();
}

void DeviceSession::load(const Snapshot& snapshot) {
    startOver(false);
    snapshot.writeTo(device_);
}

void DeviceSession::reboot(int awayMs) {
    if (journal_) journal_->deviceDown("reboot");
    device_.shutdown();
    startOver(true);
    rebootTimer_.start(awayMs);
}

// A device that cannot take its endpoints back stays down, and says why.
void DeviceSession::comeBack() {
    // open returns an empty text on success; otherwise the text is the reason.
    const std::string failure = device_.open();
    if (failure.empty()) {
        if (journal_) journal_->deviceUp();
        return;
    }
    if (journal_) journal_->deviceDown("reopen failed: " + failure);
    std::fprintf(stderr, "orvik-emulator: device %d stays down after a reboot: %s\n",
                 device_.number(), failure.c_str());
}

// Every start over stops the level generator: it would write over the start state.
void DeviceSession::startOver(bool dropConnections) {
    stopGenerator();
    device_.reset(dropConnections);
}

void DeviceSession::setLevelText(std::string text) {
    // A level set by hand stops the generator, which would otherwise overwrite it on its next
    // tick.
    stopGenerator();
    device_.meterUnit().setLevelText(std::move(text));
}

void DeviceSession::startGenerator(const GeneratorSettings& settings) {
    generatorSettings_ = settings;
    generatorState_.emplace(settings);
    generatorClock_.start();
    // The interval is in milliseconds, so rateHz 20 gives 50 ms. QTimer::start restarts a running
    // timer, so a second call replaces the running generator.
    generatorTimer_.start(1000 / settings.rateHz);
    // The first level is written at once instead of one interval later.
    generateLevel();
}

void DeviceSession::stopGenerator() {
    generatorTimer_.stop();
    generatorSettings_.reset();
    generatorState_.reset();
}

void DeviceSession::generateLevel() {
    // The level depends only on the time elapsed since startGenerator, so a late tick writes the
    // value for its actual time.
    device_.meterUnit().setLevelText(
        levelText(generatorState_->levelAt(generatorClock_.elapsed())));
}

}  // namespace orvik
