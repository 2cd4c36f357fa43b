/*
 * Catches any exception that escapes an event handler, passes it to the last-chance handler when
 * one is set, and reports the event as handled.
 */
#include "App.h"

namespace orvik {

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (lastChance_) lastChance_(std::current_exception());
        return true;
    }
}

}  // namespace orvik
