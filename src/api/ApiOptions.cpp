/*
 * Registers the control API's command-line options and reads them back into an ApiOptions,
 * checking each value. Each failed check throws BadOption through the local fail, and read catches
 * it in one place, turning it into a one-line message and an empty result. Helpers parse the
 * listen address, the journal byte limit with its suffix, and the state file. The loopback rule is
 * checked only after the token has been read, and the state file is read last, once every other
 * option has passed.
 */
#include "ApiOptions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <stdexcept>

namespace orvik {

namespace {

// Journal limits: up to ten million events, and from 4 MiB up to 64 GiB in bytes.
constexpr std::size_t maxJournalSize = 10000000;
constexpr std::uint64_t minJournalBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t maxJournalBytes = std::uint64_t{64} << 30;

// A type of its own, so read catches only option errors; any other exception passes through it.
struct BadOption : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text) { throw BadOption(text.toStdString()); }

// Splits at the last colon, so an IPv6 form works: "[::1]:8080" gives host "[::1]", which loses
// its brackets to become "::1", and port 8080. Text with no colon gets no port and is refused.
void readAddress(const QString& text, ApiOptions& options) {
    const qsizetype colon = text.lastIndexOf(':');
    bool portOk = false;
    const uint port = colon < 0 ? 0 : text.mid(colon + 1).toUInt(&portOk);
    QString host = colon < 0 ? QString() : text.left(colon);
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    QHostAddress address;
    if (!portOk || port > 65535) {
        fail("--api: expected ADDRESS:PORT (PORT 0 takes a free one), got \"" + text + "\"");
    }
    // Only an IP literal is accepted; a name such as localhost is refused with an example built
    // from the given port.
    if (!address.setAddress(host)) {
        fail("--api: \"" + host +
             "\" is not an IP address; give one, such as 127.0.0.1:" + QString::number(port));
    }
    options.address = address;
    options.port = static_cast<quint16>(port);
}

// A byte count, optionally with a binary K, M or G suffix (64M: 64 MiB).
std::size_t readJournalBytes(QString text) {
    int shift = 0;
    const QChar suffix = text.isEmpty() ? QChar() : text.back().toUpper();
    if (suffix == 'K' || suffix == 'M' || suffix == 'G') {
        shift = suffix == 'K' ? 10 : suffix == 'M' ? 20 : 30;
        text.chop(1);
    }
    bool ok = false;
    const qulonglong number = text.toULongLong(&ok);
    // number is compared with the maximum shifted down before number itself is shifted up, so the
    // shift cannot overflow: "65G" fails on 65 > 64, and "1K" fails because 1024 is under 4 MiB.
    if (!ok || number > (maxJournalBytes >> shift) || (number << shift) < minJournalBytes) {
        fail("--journal-bytes: expected 4M..64G bytes");
    }
    return static_cast<std::size_t>(number << shift);
}

// The file must open, parse as JSON and hold an object at its top; each failure names the path.
QJsonObject readState(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail("--state: cannot read " + path + ": " + file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail("--state: " + path + " is not JSON: " + parseError.errorString());
    }
    if (!document.isObject()) fail("--state: " + path + " does not hold a JSON object");
    return document.object();
}

}  // namespace

void ApiOptions::add(QCommandLineParser& parser) {
    parser.addOption({"api",
                      "Serve the HTTP control API and the web console on ADDRESS:PORT "
                      "(loopback unless --api-token; PORT 0 takes a free one).",
                      "ADDRESS:PORT"});
    parser.addOption({"api-token", "Require \"Authorization: Bearer TOKEN\" on every API request.",
                      "TOKEN"});
    parser.addOption({"api-host",
                      "Also answer API requests addressed to host NAME (repeatable; the address "
                      "itself and, on loopback, localhost are always answered).",
                      "NAME"});
    parser.addOption({"journal-size",
                      "Traffic journal events kept per device (default 100000, 0: no journal).", "N"});
    parser.addOption({"journal-bytes",
                      "Bytes the traffic journal of each device may take (default 64M; K, M, G "
                      "suffixes; at least 4M). The oldest events go first.",
                      "N"});
    parser.addOption({"journal-out", "Also write each journal event as a JSON line to FILE (- for "
                      "standard output).", "FILE"});
    parser.addOption({"seed", "Seed of the API's faults that bring no seed of their own.", "N"});
    parser.addOption({"state", "Load a snapshot (JSON) into every device at start.", "FILE"});
}

std::optional<ApiOptions> ApiOptions::read(const QCommandLineParser& parser, QString& error) {
    ApiOptions options;
    try {
        if (parser.isSet("api")) readAddress(parser.value("api"), options);
        if (parser.isSet("api-token")) {
            options.token = parser.value("api-token");
            // An empty token is refused because elsewhere an empty token means no token at all,
            // which would turn authentication off.
            if (options.token.isEmpty()) fail("--api-token: the token must not be empty");
        }
        for (const QString& name : parser.values("api-host")) {
            // Letters and digits, with dots and hyphens allowed only between them; names are kept
            // in lower case, and a bad one is echoed back cut to 64 characters.
            static const QRegularExpression hostName("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$");
            if (!hostName.match(name).hasMatch()) {
                fail("--api-host: expected a host name, got \"" + name.left(64) + "\"");
            }
            options.hostNames << name.toLower();
        }
        // Checked after the token is read: an address off loopback is allowed only together with a
        // token.
        if (options.address && !options.address->isLoopback() && options.token.isEmpty()) {
            fail("--api: " + options.address->toString() +
                 " is not a loopback address; give --api-token too");
        }
        if (parser.isSet("journal-size")) {
            bool ok = false;
            const qulonglong size = parser.value("journal-size").toULongLong(&ok);
            // Zero is accepted and turns the journal off.
            if (!ok || size > maxJournalSize) {
                fail("--journal-size: expected 0.." + QString::number(maxJournalSize));
            }
            options.journalSize = static_cast<std::size_t>(size);
        }
        if (parser.isSet("journal-bytes")) {
            options.journalBytes = readJournalBytes(parser.value("journal-bytes"));
        }
        // Read even when unset, in which case it is empty and no journal file is written.
        options.journalOut = parser.value("journal-out");
        if (parser.isSet("seed")) {
            bool ok = false;
            options.seed = parser.value("seed").toULongLong(&ok);
            if (!ok) fail("--seed: expected a whole number 0.." + QString::number(UINT64_MAX));
        }
        // Reached only when every option above has passed, so a bad option never costs a file
        // read.
        if (parser.isSet("state")) options.state = readState(parser.value("state"));
    } catch (const BadOption& bad) {
        error = QString::fromStdString(bad.what());
        return std::nullopt;
    }
    return options;
}

}  // namespace orvik
