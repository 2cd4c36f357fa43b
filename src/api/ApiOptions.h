#pragma once

#include <QCommandLineParser>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvik {

// The control API's part of the command line.
struct ApiOptions {
    static constexpr std::size_t defaultJournalSize = 100000;
    static constexpr std::size_t defaultJournalBytes = std::size_t{64} << 20;

    std::optional<QHostAddress> address;  // --api; no API without it
    quint16 port = 0;
    QString token;  // --api-token
    QStringList hostNames;  // --api-host, lower case: names the API answers to besides its address
    std::size_t journalSize = defaultJournalSize;
    std::size_t journalBytes = defaultJournalBytes;  // --journal-bytes
    QString journalOut;  // --journal-out; "-" is standard output
    std::optional<std::uint64_t> seed;
    std::optional<QJsonObject> state;  // --state, already read and parsed

    static void add(QCommandLineParser& parser);
    // On a bad value: nothing, and error holds one line naming the option
    // (the program prints it and exits with code 2).
    static std::optional<ApiOptions> read(const QCommandLineParser& parser, QString& error);
};

}  // namespace orvik
