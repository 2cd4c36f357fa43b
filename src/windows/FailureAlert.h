#pragma once

#include <QMessageBox>
#include <QPointer>

namespace orvik {

// The out-of-bounds alert. It never blocks the event loop, and while one is
// open further failures are only logged.
class FailureAlert {
public:
    explicit FailureAlert(QWidget* parent) : parent_(parent) {}

    void showOutOfBounds();
    bool isOpen() const { return !alert_.isNull(); }

private:
    QWidget* parent_;
    QPointer<QMessageBox> alert_;
};

}  // namespace orvik
