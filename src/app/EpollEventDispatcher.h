#pragma once

#include <QAbstractEventDispatcher>
#include <atomic>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orvik {

// The event loop of the headless program: socket notifiers are watched with
// epoll and timers kept in order of their due time, so a pass of the loop
// costs what is ready, not what is registered. Qt's own dispatchers poll every
// descriptor on every pass; with a thousand idle devices (three descriptors
// each) that was nearly all of a round trip. For the thread it is made in.
class EpollEventDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT

public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    // The notifiers of one descriptor. A descriptor closed and opened again
    // gets a new generation, so that events read before are not given to the
    // new notifiers.
    struct Watch {
        QSocketNotifier* notifiers[3] = {};
        std::uint32_t generation = 0;
    };
    struct Timer {
        QObject* object;
        qint64 interval;
        Qt::TimerType type;
        qint64 dueNs;
        bool firing = false;
    };

    static qint64 nowNs();
    void updateWatch(int descriptor, Watch& watch, bool added);
    void activateAlwaysReady();
    void activate(int descriptor, std::uint32_t generation, int type);
    int waitMs() const;
    bool fireDueTimers();
    void schedule(int timerId, Timer& timer, qint64 dueNs);

    int epoll_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> interrupted_{false};
    std::uint32_t nextGeneration_ = 0;
    std::unordered_map<int, Watch> watches_;
    // Descriptors epoll cannot watch (regular files): ready on every pass, as
    // poll() reports them.
    std::unordered_set<int> alwaysReady_;
    std::unordered_map<int, Timer> timers_;
    std::set<std::pair<qint64, int>> dueOrder_;
};

}  // namespace orvik
