#include <sys/resource.h>

#include <QCoreApplication>
#include <QIcon>
#include <QtGlobal>
#include <cstdio>

#include "App.h"
#include "Device.h"
#include "DeviceSet.h"
#include "EpollEventDispatcher.h"
#include "Options.h"
#include "QuitOnSignal.h"
#include "ApiServer.h"
#include "MainWindow.h"

namespace {

using orvik::Options;

bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Each device holds a handful of descriptors and every connection one more.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void printLines(const std::vector<std::string>& lines, FILE* stream) {
    for (const std::string& line : lines) std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

Options readOptions(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    Options options = Options::parse(arguments);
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

int runHeadless(const Options& options) {
    const orvik::QuitOnSignal quitOnSignal;
    orvik::DeviceSet devices(options);
    const std::vector<std::string> failures = devices.open();
    if (!failures.empty()) {
        std::fprintf(stderr, "orvik-emulator: %s\n", failures.front().c_str());
        return Options::exitBindFailed;
    }
    const orvik::ApiStart api = orvik::startApi(options.api, devices.devices());
    if (!api.server) {
        std::fprintf(stderr, "orvik-emulator: %s\n", qPrintable(api.error));
        return api.exitCode;
    }
    if (!options.quiet) printLines(devices.readyLines(), stdout);
    return QCoreApplication::exec();
}

int runWithWindows(const Options& options, orvik::App& app) {
    const orvik::QuitOnSignal quitOnSignal;
    orvik::DeviceSet devices(options);
    orvik::Device& device = devices.first();
    orvik::main window(device);
    app.setLastChance([&device](std::exception_ptr failure) { device.lastChance(failure); });
    window.show();
    const std::vector<std::string> failures = devices.open();
    for (const std::string& failure : failures) std::fprintf(stderr, "orvik-emulator: %s\n", failure.c_str());
    const orvik::ApiStart api = orvik::startApi(options.api, devices.devices());
    if (!api.server) {
        std::fprintf(stderr, "orvik-emulator: %s\n", qPrintable(api.error));
        return api.exitCode;
    }
    if (failures.empty() && !options.quiet) printLines(devices.readyLines(), stdout);
    return orvik::App::exec();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = readOptions(argc, argv);
    raiseDescriptorLimit();
    QCoreApplication::setApplicationName(QStringLiteral("orvik-emulator"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVIK_VERSION));
    if (options.headless) {
        QCoreApplication::setEventDispatcher(new orvik::EpollEventDispatcher);
        QCoreApplication app(argc, argv);
        return runHeadless(options);
    }
    orvik::App app(argc, argv);
    orvik::App::setDesktopFileName(QStringLiteral("orvik-emulator"));
    orvik::App::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvik-emulator")));
    return runWithWindows(options, app);
}
