#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "ControlServer.h"
#include "Device.h"
#include "MainWindow.h"

// Owns the device, so that it is made before its window and outlives it.
struct DeviceHolder {
    explicit DeviceHolder(const QString& address) {
        orvik::DeviceConfig config;
        config.address = QHostAddress(address);
        held = std::make_unique<orvik::Device>(config);
    }
    std::unique_ptr<orvik::Device> held;
};

// A device with its main window, as the program runs it with windows.
class Emulator : private DeviceHolder, public orvik::main {
public:
    explicit Emulator(const QString& address) : DeviceHolder(address), orvik::main(*held) {}

    orvik::MessageLog& lb1() { return held->lb1(); }
    orvik::MessageLog& rxlb() { return held->rxlbLog(); }
    orvik::RoutingState& routingState() { return held->routingState(); }
    orvik::ControlServer& ServerSocket1() { return held->ServerSocket1(); }
    const orvik::Dispatcher& dispatcher() const { return held->dispatcher(); }
    void send(const std::string& datagram) { held->send(datagram); }
};

// An emulator bound to a loopback address of its own, so that test programs
// running side by side never share a port. Shown unless headless.
inline std::unique_ptr<Emulator> startEmulator(const QString& address, bool headless = true) {
    auto emulator = std::make_unique<Emulator>(address);
    emulator->device().open();
    if (!headless) emulator->show();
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
