/*
 * Starts the emulator's window and event loop, choosing headless mode when asked with --headless
 * or when no display is found. Headless mode picks Qt's offscreen platform through
 * QT_QPA_PLATFORM, unless that variable is already set. The window gets the options, and the
 * application reports uncaught failures to the window's last-chance handler.
 */
#include <QtGlobal>
#include <cstdio>
#include <cstring>

#include "App.h"
#include "Options.h"
#include "QuitOnSignal.h"
#include "main.h"

namespace {

bool askedForHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

// A set QT_QPA_PLATFORM counts as a display, because the platform has been chosen explicitly.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    const bool noDisplay = !hasDisplay();
    const bool headless = askedForHeadless(argc, argv) || noDisplay;
    // The platform must be set before the App is constructed, because QApplication picks its
    // platform plugin then.
    if (headless && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    orvik::App app(argc, argv);
    const orvik::QuitOnSignal quitOnSignal;
    orvik::App::setApplicationName(QStringLiteral("orvik-emulator"));
    orvik::App::setApplicationVersion(QStringLiteral(ORVIK_VERSION));
    orvik::Options options = orvik::Options::parse(orvik::App::arguments());
    // The note is printed only when the missing display, and not the options, caused headless
    // mode.
    if (noDisplay && !options.headless) {
        std::fputs("orvik-emulator: no display found, running headless\n", stderr);
    }
    options.headless = headless;

    orvik::main window(options);
    // The lambda holds the window by reference; the window outlives exec, which runs on this
    // stack.
    app.setLastChance([&window](std::exception_ptr failure) { window.lastChance(failure); });
    window.open();
    if (!options.headless) window.show();
    return orvik::App::exec();
}
