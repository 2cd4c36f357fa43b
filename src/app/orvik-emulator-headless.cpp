// The headless program: the devices and the API without any widget, so that a
// server or a container needs neither a display nor the GUI libraries. It
// takes the desktop program's options and behaves as it does with --headless.
#include <QCoreApplication>

#include "EpollEventDispatcher.h"
#include "Options.h"
#include "Startup.h"

int main(int argc, char** argv) {
    orvik::Options options = orvik::readCommandLine(argc, argv);
    options.headless = true;
    orvik::prepareProcess("orvik-emulator-headless");
    QCoreApplication::setEventDispatcher(new orvik::EpollEventDispatcher);
    QCoreApplication app(argc, argv);
    return orvik::runHeadless(options);
}
