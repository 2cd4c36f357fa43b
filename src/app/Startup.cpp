/*
 * Holds the start-up steps the desktop and headless programs share. readCommandLine comes first,
 * then prepareProcess before any application object exists. runHeadless then opens the devices and
 * the API, prints their lines and runs the event loop that a QCoreApplication must already
 * provide.
 */
#include "Startup.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "ApiServer.h"
#include "DeviceSet.h"
#include "QuitOnSignal.h"

namespace orvik {

namespace {

// Each device holds a handful of descriptors and every connection one more.
void raiseDescriptorLimit() {
    rlimit limit{};
    // Only the soft limit is raised, up to the hard limit; if querying or setting it fails, the
    // process goes on with the limit it has.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

Options readCommandLine(int argc, char** argv) {
    QStringList arguments;
    // argv[0] is skipped because Options::parse expects the arguments without the program name.
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return Options::parse(arguments);
}

void prepareProcess(const char* applicationName) {
    raiseDescriptorLimit();
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVIK_VERSION));
}

int runHeadless(const Options& options) {
    // Installed before anything opens, so a signal during start-up leaves its byte waiting until
    // exec runs.
    const QuitOnSignal quitOnSignal;
    DeviceSet devices(options);
    const std::vector<std::string> failures = devices.open();
    // Only the first bind failure is reported, and the program ends with exitBindFailed.
    if (!failures.empty()) {
        std::fprintf(stderr, "orvik-emulator: %s\n", failures.front().c_str());
        return Options::exitBindFailed;
    }
    const ApiStart api = startApi(options.api, devices.devices());
    if (!api.server) {
        std::fprintf(stderr, "orvik-emulator: %s\n", qPrintable(api.error));
        return api.exitCode;
    }
    // The API port is needed because the ready lines include it.
    if (!options.quiet) printLines(devices.readyLines(api.server->port()), stdout);
    printLines(devices.notices(), stderr);
    return QCoreApplication::exec();
}

void printLines(const std::vector<std::string>& lines, FILE* stream) {
    for (const std::string& line : lines) std::fprintf(stream, "%s\n", line.c_str());
    // Flushing matters when stdout is a pipe, where it is fully buffered, so that a harness sees
    // the ready lines before the event loop starts.
    std::fflush(stream);
}

}  // namespace orvik
