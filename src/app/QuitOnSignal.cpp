/*
 * Turns SIGTERM and SIGINT into a normal end of the Qt event loop through a socket pair. The
 * handler only writes a byte into one end, and a QSocketNotifier on the other end wakes the loop,
 * which then calls QCoreApplication::exit(0).
 */
#include "QuitOnSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>

namespace orvik {

// Static, because the signal handler is a plain function with no object to reach.
int QuitOnSignal::pipe_[2] = {-1, -1};

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent), notifier_(nullptr) {
    // If the pair cannot be created, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipe_) != 0) return;
    notifier_ = new QSocketNotifier(pipe_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = &QuitOnSignal::onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Only async-signal-safe work here: the event loop does the rest.
void QuitOnSignal::onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipe_[0], &byte, 1);
}

}  // namespace orvik
