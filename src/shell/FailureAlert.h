#pragma once

#include <QMessageBox>
#include <QPointer>

namespace orvik {

// The out-of-bounds alert. It never blocks the event loop, and while one is
// open further failures are only logged.
class FailureAlert {
public:
    explicit FailureAlert(bool headless) : headless_(headless) {}

    void showOutOfBounds();
    bool isOpen() const { return !alert_.isNull(); }

private:
    bool headless_;
    QPointer<QMessageBox> alert_;
};

}  // namespace orvik
