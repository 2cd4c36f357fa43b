/*
 * Turns the emulator's command line into an Options value and then into one DeviceConfig per
 * device. Options::parse registers its own options and those of ApiOptions, parses, and ends the
 * process for --help, --version or any error. It then rejects repeated options and API-only
 * options given without --api, and converts each option that was set through a helper in the
 * anonymous namespace. Each helper either returns a checked value or calls fail. deviceConfigs
 * later copies the shared settings into every device, giving each a consecutive address and a
 * serial counted on by countedSerial.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QJsonValue>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "protocol/Discovery.h"

namespace orvik {

namespace {

// Upper bound that positiveNumber enforces for --devices.
constexpr int maxDevices = 65000;
// 2^40 bytes; byteSize's error message prints limit >> 30, so this bound reads as 1024G.
constexpr std::size_t maxLogBytes = std::size_t{1} << 40;

const char* const description =
    "Emulates a networked audio routing device for controller development and tests.\n"
    "\n"
    "Each device answers the discovery request ?edev on UDP port 10002 (the reply goes to\n"
    "the sender's address, port 10004), serves the line-based control protocol on TCP port\n"
    "10003 (lines end with a carriage return; every line is acknowledged) and, while a\n"
    "meter is enabled, sends a meter datagram every 200 ms from UDP port 10004 to the\n"
    "address of the last datagram it received, port 10006 (until then to --meter-to).\n"
    "\n"
    "Exit codes: 0 after the window was closed or on SIGTERM/SIGINT; 2 for a bad option;\n"
    "3 when a headless device cannot bind one of its endpoints.";

// Never returns, so a caller needs no fallback value after a failed check; the exit status is
// exitBadOption (2), as the help text promises.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "orvik-emulator: %s\n", qPrintable(message));
    std::fprintf(stderr, "Try 'orvik-emulator --help' for more information.\n");
    std::exit(Options::exitBadOption);
}

// Accepts only whole numbers from 1 to limit: "0", "-3", "12abc" or anything above limit end the
// program.
int positiveNumber(const QString& option, const QString& text, int limit) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > limit) {
        fail(QStringLiteral("--%1: '%2' is not a number from 1 to %3").arg(option, text).arg(limit));
    }
    return value;
}

// A byte count, optionally with a binary suffix: 64M is 64 MiB.
std::size_t byteSize(const QString& option, const QString& text, std::size_t limit) {
    static const QString suffixes = QStringLiteral("KMG");
    // The suffix is matched case-insensitively, so "64m" works like "64M"; an empty text gets no
    // suffix and then fails the number conversion.
    const qsizetype suffix = text.isEmpty() ? -1 : suffixes.indexOf(text.back().toUpper());
    bool ok = false;
    const qulonglong number = (suffix < 0 ? text : text.chopped(1)).toULongLong(&ok);
    // K is index 0 and shifts by 10, M shifts by 20, G by 30; without a suffix the number is taken
    // as bytes.
    const int shift = suffix < 0 ? 0 : 10 * static_cast<int>(suffix + 1);
    // The number is compared with limit >> shift rather than shifting the number up, so the shift
    // cannot overflow. Example: "64M" gives number 64 and shift 20; 64 is within 2^40 >> 20 =
    // 1048576, so the result is 64 << 20 = 67108864. A bare "K" leaves an empty number and fails.
    if (!ok || number < 1 || number > (limit >> shift)) {
        fail(QStringLiteral(
                 "--%1: '%2' is not a size from 1 to %3G (bytes, or with a suffix K, M or G)")
                 .arg(option, text)
                 .arg(limit >> 30));
    }
    return static_cast<std::size_t>(number) << shift;
}

std::string identityText(const QString& option, const QString& text) {
    // The text is passed on as UTF-8 bytes; the empty case is rejected here, and the other
    // characters are judged by isValidIdentityText.
    const std::string bytes = text.toStdString();
    if (bytes.empty() || !isValidIdentityText(bytes)) {
        fail(QStringLiteral("--%1: must not be empty nor hold an apostrophe, comma, carriage "
                            "return or line feed")
                 .arg(option));
    }
    return bytes;
}

std::string destination(const QString& text) {
    // The port is whatever follows the last colon; without any colon the check below fails at
    // once.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon < 0 ? 0 : text.mid(colon + 1).toInt(&portOk);
    QHostAddress address;
    // Rejected are a missing or non-numeric port, a port outside 1 to 65535, an unparsable
    // address, and an address that parses but is not IPv4.
    if (colon < 0 || !portOk || port < 1 || port > 65535 || !address.setAddress(text.left(colon)) ||
        address.protocol() != QAbstractSocket::IPv4Protocol) {
        fail(QStringLiteral("--meter-to: '%1' is not an IPv4 ADDRESS:PORT").arg(text));
    }
    // Keeps the text exactly as typed, not a normalised form of the address.
    return text.toStdString();
}

QHostAddress ipv4Address(const QString& text) {
    QHostAddress address;
    // Two separate checks, so that an IPv6 address gets its own message rather than "not an IP
    // address".
    if (!address.setAddress(text)) {
        fail(QStringLiteral("--bind: '%1' is not an IP address").arg(text));
    }
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        fail(QStringLiteral("--bind: '%1' is not an IPv4 address; the device speaks IPv4 only")
                 .arg(text));
    }
    return address;
}

// Every option takes one value; a second one would silently replace the first.
void refuseRepeats(const QCommandLineParser& parser) {
    for (const QString& name : parser.optionNames()) {
        // values() collects every occurrence of an option, so "--name A --name B" yields two
        // values and ends the program here.
        if (parser.values(name).size() > 1) {
            fail(QStringLiteral("--%1: given more than once").arg(name));
        }
    }
}

// These only change what the control API does.
void refuseApiOptionsWithoutApi(const QCommandLineParser& parser) {
    // With --api present all of these options are allowed, so there is nothing to check.
    if (parser.isSet(QStringLiteral("api"))) return;
    const struct {
        const char* option;
        const char* why;
    } needApi[] = {
        {"api-token", "protects the API"},
        {"journal-size", "sizes the API's journal"},
        {"seed", "seeds the API's faults"},
    };
    for (const auto& [option, why] : needApi) {
        if (parser.isSet(QString::fromLatin1(option))) {
            fail(QStringLiteral("--%1: %2; give --api ADDRESS:PORT too")
                     .arg(QLatin1String(option), QLatin1String(why)));
        }
    }
}

// A file of another shape (a device list, say) would start every device as new
// without a word.
void checkStateFile(const QJsonObject& state, const QString& path) {
    static const QStringList areas = {"texts", "routing", "amps", "meters", "logs"};
    static const QStringList informative = {"snapshot", "device", "connections"};
    const QString save = QStringLiteral("; save one with GET /devices/{n}/snapshot");
    // Every top-level key must be a known area or one of the informative keys; a single unknown
    // key rejects the file.
    for (const QString& key : state.keys()) {
        if (!areas.contains(key) && !informative.contains(key)) {
            fail(QStringLiteral("--state: %1 is not a snapshot: unknown part \"%2\"%3")
                     .arg(path, key, save));
        }
    }
    // A "snapshot" key, when present, must be the number 1; a file without the key passes this
    // check.
    if (state.contains("snapshot") && state.value("snapshot") != QJsonValue(1)) {
        fail(QStringLiteral("--state: %1: unknown snapshot version").arg(path));
    }
    // At least one area must be present and non-null; a file holding only "snapshot", "device" or
    // "connections" is refused.
    const bool any = std::any_of(areas.begin(), areas.end(), [&state](const QString& area) {
        return state.contains(area) && !state.value(area).isNull();
    });
    if (!any) fail(QStringLiteral("--state: %1 holds no device state%2").arg(path, save));
}

void showHelp(const QCommandLineParser& parser) {
    QString help = parser.helpText();
    // The first line of helpText is the usage line built from the program name given to parse; it
    // is replaced up to, but not including, its newline.
    const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    help.replace(0, lineEnd, QStringLiteral("Usage: orvik-emulator [options]"));
    std::fputs(qPrintable(help), stdout);
    std::exit(0);
}

}  // namespace

Options Options::parse(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    // Makes "-help" or "-devices 3" read as long options; grouped short flags such as "-hv" are
    // therefore not split.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption headless("headless",
                                      "Show no window; no display is needed. Without a display the "
                                      "emulator runs headless by itself.");
    const QCommandLineOption bind("bind",
                                  "Bind the UDP ports and the TCP server of the first device to "
                                  "the IPv4 ADDRESS (default: every address).",
                                  "ADDRESS");
    const QCommandLineOption devices("devices",
                                     "Run N devices (headless only), on consecutive IPv4 addresses "
                                     "from the --bind address: 127.0.0.2, 127.0.0.3, ...",
                                     "N");
    const QCommandLineOption name("name", "The device name in the discovery reply (default QZ-Test).",
                                  "TEXT");
    const QCommandLineOption serial("serial",
                                    "The serial number in the discovery reply (default K41-00039); "
                                    "further devices count on from it.",
                                    "TEXT");
    const QCommandLineOption meterTo("meter-to",
                                     "Send the meter stream to ADDRESS:PORT until a datagram "
                                     "teaches another address (default 192.168.0.255:10002).",
                                     "ADDRESS:PORT");
    const QCommandLineOption idle("idle-timeout",
                                  "Close a control connection from which nothing has arrived for "
                                  "SECONDS (default: never, as on the device). Useful when crashed "
                                  "or forgotten controllers would hold all ten connections.",
                                  "SECONDS");
    const QCommandLineOption logRows("log-rows",
                                     "Keep at most N rows in each of a device's logs (default "
                                     "1000000); the oldest rows go first.",
                                     "N");
    const QCommandLineOption logBytes("log-bytes",
                                      "Keep at most SIZE bytes of text in each of a device's logs "
                                      "(default 64M; suffixes K, M, G); the oldest rows go first.",
                                      "SIZE");
    const QCommandLineOption quiet("quiet", "Print no ready line per device on standard output.");
    parser.addOptions({help, version, headless, bind, devices, name, serial, meterTo, idle, logRows,
                       logBytes, quiet});
    ApiOptions::add(parser);
    // QCommandLineParser::parse treats the first element as the program name, so one is prepended
    // to the bare arguments.
    if (!parser.parse(QStringList{QStringLiteral("orvik-emulator")} + arguments)) {
        fail(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    }
    // Help wins over --version. Both are honoured only after parse errors and stray positional
    // arguments have been ruled out.
    if (parser.isSet(help)) showHelp(parser);
    if (parser.isSet(version)) {
        std::printf("orvik-emulator %s\n", ORVIK_VERSION);
        std::exit(0);
    }
    // Run after the help and version checks, so those still answer when other options are
    // repeated.
    refuseRepeats(parser);
    refuseApiOptionsWithoutApi(parser);

    Options options;
    options.headless = parser.isSet(headless);
    options.quiet = parser.isSet(quiet);
    if (parser.isSet(bind)) options.bindAddress = ipv4Address(parser.value(bind));
    if (parser.isSet(devices)) options.devices = positiveNumber("devices", parser.value(devices), maxDevices);
    if (options.devices > 1 && options.bindAddress == QHostAddress(QHostAddress::AnyIPv4)) {
        fail(QStringLiteral("--devices: needs --bind with the first device's IPv4 address"));
    }
    if (parser.isSet(name)) options.name = identityText("name", parser.value(name));
    if (parser.isSet(serial)) options.serial = identityText("serial", parser.value(serial));
    if (parser.isSet(meterTo)) options.meterTo = destination(parser.value(meterTo));
    if (parser.isSet(idle)) {
        // 86400 * 365 = 31536000 seconds, one year, is the longest idle timeout accepted.
        options.idleTimeoutSeconds = positiveNumber("idle-timeout", parser.value(idle), 86400 * 365);
    }
    if (parser.isSet(logRows)) {
        options.logLimits.rows = static_cast<std::size_t>(positiveNumber(
            "log-rows", parser.value(logRows), static_cast<int>(LogLimits::maxRows)));
    }
    if (parser.isSet(logBytes))
        options.logLimits.bytes = byteSize("log-bytes", parser.value(logBytes), maxLogBytes);
    QString apiError;
    // An empty result means the API options were invalid, with the reason left in apiError.
    const auto api = ApiOptions::read(parser, apiError);
    if (!api) fail(apiError);
    options.api = *api;
    if (options.api.state) {
        // The --state path is passed only for the error messages; the parsed JSON is already in
        // options.api.state.
        checkStateFile(*options.api.state, parser.value(QStringLiteral("state")));
    }
    return options;
}

std::vector<DeviceConfig> Options::deviceConfigs() const {
    std::vector<DeviceConfig> configs;
    // Every device gets the same name, meter target, idle timeout and log limits; only number,
    // address and serial differ.
    for (int i = 0; i < devices; ++i) {
        DeviceConfig config;
        config.number = i + 1;
        config.address =
            devices > 1 ? QHostAddress(bindAddress.toIPv4Address() + static_cast<quint32>(i)) : bindAddress;
        config.name = name;
        // Step 0 returns the serial unchanged, so the first device carries exactly the given
        // serial.
        config.serial = countedSerial(serial, i);
        config.meterTo = meterTo;
        config.idleTimeoutSeconds = idleTimeoutSeconds;
        config.logLimits = logLimits;
        configs.push_back(std::move(config));
    }
    return configs;
}

// Example: "AB-0099" with step 5 gives "AB-0104"; "QZ" with step 2 has no trailing digits and
// becomes "QZ-2".
std::string countedSerial(const std::string& first, int step) {
    if (step == 0) return first;
    std::size_t digitsAt = first.size();
    while (digitsAt > 0 && first[digitsAt - 1] >= '0' && first[digitsAt - 1] <= '9') --digitsAt;
    const std::string digits = first.substr(digitsAt);
    // At most 17 digits are converted, which keeps std::stoll within the range of long long.
    const long long counted = (digits.empty() ? 0 : std::stoll(digits.substr(0, 17))) + step;
    std::string number = std::to_string(counted);
    // Pads with zeros back to the original width; a longer result is kept whole, so "X-99" with
    // step 1 becomes "X-100".
    if (number.size() < digits.size()) number.insert(0, digits.size() - number.size(), '0');
    return first.substr(0, digitsAt) + (digits.empty() ? "-" : "") + number;
}

}  // namespace orvik
