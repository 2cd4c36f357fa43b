#pragma once

#include <QObject>

class QSocketNotifier;

namespace orvik {

// Ends the event loop with exit code 0 on SIGTERM or SIGINT, so that a test
// harness or a terminal can stop the emulator cleanly.
class QuitOnSignal : public QObject {
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* parent = nullptr);

private:
    static void onSignal(int number);
    static int pipe_[2];
    QSocketNotifier* notifier_;
};

}  // namespace orvik
