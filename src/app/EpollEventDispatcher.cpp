/*
 * Serves as Qt's event dispatcher using epoll and an ordered timer set. Each processEvents pass
 * delivers posted events, then waits until a socket is ready, the earliest timer is due, or wakeUp
 * writes the eventfd. It then sends socket activations and fires due timers. Notifiers are kept
 * per descriptor in watches_, tagged with a generation so stale events are dropped. Timers live in
 * timers_ by id and in dueOrder_ by due time, and schedule keeps the two in step.
 */
#include "EpollEventDispatcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace orvik {

namespace {

constexpr int maxEventsPerPass = 256;
constexpr qint64 nsPerMs = 1'000'000;

int makeEpoll() {
    const int descriptor = ::epoll_create1(EPOLL_CLOEXEC);
    if (descriptor < 0) {
        std::fprintf(stderr, "orvik-emulator: epoll: %s\n", std::strerror(errno));
        std::abort();
    }
    return descriptor;
}

// Descriptor in the low 32 bits, generation in the high 32, so each event carries both back to
// activate.
std::uint64_t tag(int descriptor, std::uint32_t generation) {
    return static_cast<std::uint32_t>(descriptor) | (std::uint64_t{generation} << 32);
}

}  // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent),
      epoll_(makeEpoll()),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    epoll_event event{};
    event.events = EPOLLIN;
    // Generation 0 marks the wake descriptor; watches take theirs from ++nextGeneration_, starting
    // at 1.
    event.data.u64 = tag(wakeFd_, 0);
    if (wakeFd_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &event) != 0) {
        std::fprintf(stderr, "orvik-emulator: eventfd: %s\n", std::strerror(errno));
        std::abort();
    }
}

EpollEventDispatcher::~EpollEventDispatcher() {
    ::close(wakeFd_);
    ::close(epoll_);
}

qint64 EpollEventDispatcher::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_ = false;
    emit awake();
    QCoreApplication::sendPostedEvents();
    // An interrupt during the posted events keeps this pass from blocking.
    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted_;
    if (mayWait) emit aboutToBlock();
    epoll_event events[maxEventsPerPass];
    // Descriptors in alwaysReady_ are activated in every pass anyway, so the wait must not block.
    const int waitFor = mayWait && alwaysReady_.empty() ? waitMs() : 0;
    const int ready = ::epoll_wait(epoll_, events, maxEventsPerPass, waitFor);
    if (mayWait) emit awake();
    bool didWork = false;
    for (int i = 0; i < ready; ++i) {
        const std::uint64_t data = events[i].data.u64;
        const int descriptor = static_cast<int>(data & 0xffffffffU);
        if (descriptor == wakeFd_) {
            // Reading resets the eventfd counter, so any number of wakeUp calls costs one wake.
            eventfd_t count = 0;
            ::eventfd_read(wakeFd_, &count);
            continue;
        }
        if (flags.testFlag(QEventLoop::ExcludeSocketNotifiers)) continue;
        const auto generation = static_cast<std::uint32_t>(data >> 32);
        const std::uint32_t happened = events[i].events;
        // Hangup and error go to both the read and write notifiers, so either handler sees the
        // closed or failed socket.
        if (happened & (EPOLLIN | EPOLLHUP | EPOLLERR))
            activate(descriptor, generation, QSocketNotifier::Read);
        if (happened & (EPOLLOUT | EPOLLHUP | EPOLLERR))
            activate(descriptor, generation, QSocketNotifier::Write);
        if (happened & EPOLLPRI) activate(descriptor, generation, QSocketNotifier::Exception);
        didWork = true;
    }
    if (!flags.testFlag(QEventLoop::ExcludeSocketNotifiers) && !alwaysReady_.empty()) {
        activateAlwaysReady();
        didWork = true;
    }
    // fireDueTimers comes first in the expression so that it runs even when sockets already did
    // work.
    if (!flags.testFlag(QEventLoop::X11ExcludeTimers)) didWork = fireDueTimers() || didWork;
    return didWork;
}

// Looks the notifier up again for each kind of event: the one before may
// have removed it.
void EpollEventDispatcher::activate(int descriptor, std::uint32_t generation, int type) {
    const auto found = watches_.find(descriptor);
    // A different generation means the descriptor was closed and reused after epoll reported it.
    if (found == watches_.end() || found->second.generation != generation) return;
    QSocketNotifier* notifier = found->second.notifiers[type];
    if (!notifier) return;
    QEvent event(QEvent::SockAct);
    QCoreApplication::sendEvent(notifier, &event);
}

void EpollEventDispatcher::activateAlwaysReady() {
    // Copied before any handler runs, because a handler may unregister its notifier and erase from
    // alwaysReady_ mid-loop.
    std::vector<std::pair<int, std::uint32_t>> ready;
    for (const int descriptor : alwaysReady_) {
        const auto found = watches_.find(descriptor);
        if (found != watches_.end()) ready.emplace_back(descriptor, found->second.generation);
    }
    for (const auto& [descriptor, generation] : ready) {
        activate(descriptor, generation, QSocketNotifier::Read);
        activate(descriptor, generation, QSocketNotifier::Write);
    }
}

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int descriptor = static_cast<int>(notifier->socket());
    // A second notifier type on a known descriptor keeps the generation; only a new entry takes a
    // fresh one.
    const auto [place, added] = watches_.try_emplace(descriptor);
    Watch& watch = place->second;
    if (added) watch.generation = ++nextGeneration_;
    watch.notifiers[notifier->type()] = notifier;
    updateWatch(descriptor, watch, added);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    const int descriptor = static_cast<int>(notifier->socket());
    const auto found = watches_.find(descriptor);
    if (found == watches_.end()) return;
    Watch& watch = found->second;
    // Cleared only if this very notifier holds the slot, so a replaced one leaves its successor in
    // place.
    if (watch.notifiers[notifier->type()] == notifier) watch.notifiers[notifier->type()] = nullptr;
    if (std::any_of(std::begin(watch.notifiers), std::end(watch.notifiers),
                    [](auto* n) { return n != nullptr; })) {
        updateWatch(descriptor, watch, false);
        return;
    }
    // Fails harmlessly when the descriptor was closed first: the kernel
    // forgot it then.
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, descriptor, nullptr);
    // With no notifier left, the descriptor leaves epoll, alwaysReady_ and watches_ together.
    alwaysReady_.erase(descriptor);
    watches_.erase(found);
}

void EpollEventDispatcher::updateWatch(int descriptor, Watch& watch, bool added) {
    epoll_event event{};
    if (watch.notifiers[QSocketNotifier::Read]) event.events |= EPOLLIN;
    if (watch.notifiers[QSocketNotifier::Write]) event.events |= EPOLLOUT;
    if (watch.notifiers[QSocketNotifier::Exception]) event.events |= EPOLLPRI;
    event.data.u64 = tag(descriptor, watch.generation);
    // A descriptor closed and reused before its notifiers went is new to the kernel.
    if (!added && ::epoll_ctl(epoll_, EPOLL_CTL_MOD, descriptor, &event) == 0) return;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, descriptor, &event) == 0) {
        alwaysReady_.erase(descriptor);
        return;
    }
    // epoll_ctl gives EPERM for descriptors it cannot watch; those are served by activating them
    // every pass.
    if (errno == EPERM) {
        alwaysReady_.insert(descriptor);
    } else {
        qWarning("EpollEventDispatcher: cannot watch descriptor %d: %s", descriptor,
                 std::strerror(errno));
    }
}

void EpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                         QObject* object) {
    // A negative interval is clamped to 0; the timer is first due one interval from now.
    Timer& timer = timers_[timerId] = Timer{object, std::max<qint64>(interval, 0), timerType, 0};
    schedule(timerId, timer, nowNs() + timer.interval * nsPerMs);
}

void EpollEventDispatcher::schedule(int timerId, Timer& timer, qint64 dueNs) {
    // dueOrder_ is keyed by due time then id, so the old key must go before the time changes, or a
    // stale entry would stay in the set.
    dueOrder_.erase({timer.dueNs, timerId});
    timer.dueNs = dueNs;
    dueOrder_.insert({dueNs, timerId});
}

bool EpollEventDispatcher::unregisterTimer(int timerId) {
    const auto found = timers_.find(timerId);
    if (found == timers_.end()) return false;
    dueOrder_.erase({found->second.dueNs, timerId});
    timers_.erase(found);
    return true;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object) {
    bool any = false;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.object != object) {
            ++it;
            continue;
        }
        dueOrder_.erase({it->second.dueNs, it->first});
        it = timers_.erase(it);
        any = true;
    }
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(
    QObject* object) const {
    QList<TimerInfo> list;
    for (const auto& [id, timer] : timers_) {
        if (timer.object == object)
            list.append(TimerInfo(id, static_cast<int>(timer.interval), timer.type));
    }
    return list;
}

int EpollEventDispatcher::remainingTime(int timerId) {
    const auto found = timers_.find(timerId);
    if (found == timers_.end()) return -1;
    return static_cast<int>(std::max<qint64>(found->second.dueNs - nowNs(), 0) / nsPerMs);
}

// Until the next timer is due, rounded up so that the loop wakes once for it;
// for ever when no timer runs.
int EpollEventDispatcher::waitMs() const {
    if (dueOrder_.empty()) return -1;
    // 1.2 ms left gives (1,200,000 + 999,999) / 1,000,000 = 2 ms; rounding down to 1 would wake
    // the loop before the timer is due.
    const qint64 left = dueOrder_.begin()->first - nowNs();
    if (left <= 0) return 0;
    return static_cast<int>(
        std::min<qint64>((left + nsPerMs - 1) / nsPerMs, std::numeric_limits<int>::max()));
}

// Fires the timers due now, each once, in order; a timer's next due time is
// set before its event, so that the handler may stop or restart it.
bool EpollEventDispatcher::fireDueTimers() {
    const qint64 now = nowNs();
    std::vector<int> due;
    // Ids are collected first, since handlers may start or stop timers and change dueOrder_ while
    // it is walked.
    for (auto it = dueOrder_.begin(); it != dueOrder_.end() && it->first <= now; ++it)
        due.push_back(it->second);
    bool fired = false;
    for (const int timerId : due) {
        auto found = timers_.find(timerId);
        // firing skips a timer whose own handler is running a nested loop, so the handler is not
        // entered again.
        if (found == timers_.end() || found->second.firing) continue;
        Timer& timer = found->second;
        const qint64 next = timer.dueNs + timer.interval * nsPerMs;
        // Keeps the cadence while on time, but a late timer skips missed intervals. With interval
        // 100 ms and due at 1000, now 1250 gives 1100, already past, so 1350. A zero interval
        // makes it due again at now, for the next pass.
        schedule(timerId, timer, next > now ? next : now + timer.interval * nsPerMs);
        timer.firing = true;
        QObject* object = timer.object;
        QTimerEvent event(timerId);
        QCoreApplication::sendEvent(object, &event);
        // Found again because the handler may have unregistered the timer, which leaves the
        // earlier reference dangling.
        found = timers_.find(timerId);
        if (found != timers_.end()) found->second.firing = false;
        fired = true;
    }
    return fired;
}

void EpollEventDispatcher::wakeUp() { ::eventfd_write(wakeFd_, 1); }

void EpollEventDispatcher::interrupt() {
    // The flag stops the current pass from waiting; the write wakes a pass already blocked in
    // epoll_wait.
    interrupted_ = true;
    wakeUp();
}

}  // namespace orvik
