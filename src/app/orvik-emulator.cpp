/*
 * Entry point of the desktop program. It falls back to running headless when no display is found.
 * Otherwise it shows a window for the first device and runs the same devices and API as the
 * headless program, but keeps running when a device fails to bind.
 */
#include <QIcon>
#include <QtGlobal>
#include <cstdio>

#include "ApiServer.h"
#include "App.h"
#include "Device.h"
#include "DeviceSet.h"
#include "EpollEventDispatcher.h"
#include "MainWindow.h"
#include "Options.h"
#include "QuitOnSignal.h"
#include "Startup.h"

namespace {

using orvik::Options;

bool hasDisplay() {
    // QT_QPA_PLATFORM counts when merely set, even if empty; DISPLAY and WAYLAND_DISPLAY must be
    // non-empty.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

Options readOptions(int argc, char** argv) {
    Options options = orvik::readCommandLine(argc, argv);
    // The fallback to headless comes before the --devices check, so several devices without a
    // display are accepted.
    if (!options.headless && !hasDisplay()) {
        std::fputs("orvik-emulator: no display found, running headless\n", stderr);
        options.headless = true;
    }
    if (!options.headless && options.devices > 1) {
        std::fputs("orvik-emulator: --devices: more than one device needs --headless\n", stderr);
        std::exit(Options::exitBadOption);
    }
    return options;
}

int runWithWindows(const Options& options, orvik::App& app) {
    const orvik::QuitOnSignal quitOnSignal;
    orvik::DeviceSet devices(options);
    orvik::Device& device = devices.first();
    orvik::main window(device);
    app.setLastChance([&device](std::exception_ptr failure) { device.lastChance(failure); });
    // The window is shown before the devices open, so bind failures are only printed and the
    // window stays up; headless mode exits with code 3 instead.
    window.show();
    const std::vector<std::string> failures = devices.open();
    for (const std::string& failure : failures) std::fprintf(stderr, "orvik-emulator: %s\n", failure.c_str());
    const orvik::ApiStart api = orvik::startApi(options.api, devices.devices());
    if (!api.server) {
        std::fprintf(stderr, "orvik-emulator: %s\n", qPrintable(api.error));
        return api.exitCode;
    }
    // Ready lines are printed only when every endpoint opened, so a harness never reads them for a
    // partly failed device.
    if (failures.empty() && !options.quiet) {
        orvik::printLines(devices.readyLines(api.server->port()), stdout);
    }
    orvik::printLines(devices.notices(), stderr);
    return orvik::App::exec();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = readOptions(argc, argv);
    orvik::prepareProcess("orvik-emulator");
    if (options.headless) {
        // The event dispatcher has to be installed before the QCoreApplication object is
        // constructed, or it would not be used.
        QCoreApplication::setEventDispatcher(new orvik::EpollEventDispatcher);
        QCoreApplication app(argc, argv);
        return orvik::runHeadless(options);
    }
    orvik::App app(argc, argv);
    orvik::App::setDesktopFileName(QStringLiteral("orvik-emulator"));
    orvik::App::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvik-emulator")));
    return runWithWindows(options, app);
}
