/*
 * Reads the command line with QCommandLineParser: --headless, --bind ADDRESS, and the standard
 * help and version options. For help, version and unknown options, process() prints its text and
 * ends the program itself. A --bind value that is not an IP address is reported on stderr and ends
 * the program with status 2. Without --bind, the default any-IPv4 address in Options stays.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace orvik {

Options Options::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Emulates a networked audio routing device: UDP discovery on port 10002, the TCP "
        "control protocol on port 10003 and the meter stream from port 10004.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless("headless",
                                      "Show no window; everything else behaves the same.");
    const QCommandLineOption bind("bind", "Bind the UDP ports and the TCP server to ADDRESS.",
                                  "ADDRESS");
    parser.addOption(headless);
    parser.addOption(bind);
    parser.process(arguments);

    Options options;
    options.headless = parser.isSet(headless);
    if (parser.isSet(bind)) {
        const QString address = parser.value(bind);
        // setAddress takes IPv4 or IPv6 text only; a host name such as "localhost" fails here.
        if (!options.bindAddress.setAddress(address)) {
            std::fprintf(stderr, "orvik-emulator: --bind: '%s' is not an IP address\n",
                         qPrintable(address));
            std::exit(2);
        }
    }
    return options;
}

}  // namespace orvik
