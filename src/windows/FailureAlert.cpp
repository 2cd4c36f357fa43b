/*
 * Opens one non-modal out-of-bounds warning at a time and returns at once while one is open. The
 * box deletes itself on close, and the QPointer then becomes null, so the next failure can open a
 * new one.
 */
#include "FailureAlert.h"

namespace orvik {

void FailureAlert::showOutOfBounds() {
    if (alert_) return;
    alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Orvik Emulator 2"),
                             QStringLiteral("An OutOfBounds Exception error has occurred!"),
                             QMessageBox::Ok, parent_);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->setModal(false);
    alert_->show();
}

}  // namespace orvik
