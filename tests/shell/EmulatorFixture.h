#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "shell/Options.h"
#include "shell/main.h"

// An emulator bound to a loopback address of its own, so that test programs
// running side by side never share a port.
inline std::unique_ptr<orvik::main> startEmulator(const QString& address, bool headless = true) {
    orvik::Options options;
    options.headless = headless;
    options.bindAddress = QHostAddress(address);
    auto emulator = std::make_unique<orvik::main>(options);
    emulator->open();
    return emulator;
}

// A controller on a TCP connection to the emulator.
class Controller {
public:
    explicit Controller(const QString& address) {
        socket.connectToHost(QHostAddress(address), 10003);
        connected = socket.waitForConnected(5000);
    }

    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }

    // Reads until exactly `size` bytes came or the time is up.
    QByteArray receive(qsizetype size, int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (received.size() < size && clock.elapsed() < timeoutMs) {
            QTest::qWait(5);
            received += socket.readAll();
        }
        return std::exchange(received, received.mid(size)).left(size);
    }

    // Whatever arrives within the given time.
    QByteArray drain(int ms) {
        QTest::qWait(ms);
        received += socket.readAll();
        return std::exchange(received, QByteArray());
    }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;
};

// Processes events until the condition holds or five seconds pass.
template <typename Condition>
bool eventually(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) QTest::qWait(5);
    return condition();
}
