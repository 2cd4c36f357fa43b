/*
 * Qt tests drive a Device that listens on a loopback address, talking to its control port over
 * real TCP connections. init builds and opens a fresh Device for each test and requires an empty
 * error string, and cleanup destroys it. The device runs in the test's own thread, so exchange and
 * the QTRY macros must spin the event loop with waits for it to accept, parse and acknowledge
 * lines. Results are read back from the device's lb1 log grid, its texts and its state.
 */
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include "ControlServer.h"
#include "Device.h"
#include "micamp/MicampState.h"

using namespace orvik;

namespace {

const QString address = QStringLiteral("127.0.61.1");

// Sends lines and collects the acknowledgements while the device runs in this thread.
QByteArray exchange(const QString& to, const QByteArray& lines, qsizetype expected) {
    QTcpSocket controller;
    controller.connectToHost(QHostAddress(to), ControlServer::port);
    if (!controller.waitForConnected(5000)) return "not connected";
    controller.write(lines);
    QByteArray received;
    for (int i = 0; i < 500 && received.size() < expected; ++i) {
        QTest::qWait(10);
        received += controller.readAll();
    }
    return received;
}

}  // namespace

class TestDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<Device> device;

private slots:
    void init() {
        DeviceConfig config;
        config.address = QHostAddress(address);
        device = std::make_unique<Device>(config);
        QCOMPARE(device->open(), std::string());
    }

    void cleanup() { device.reset(); }

    void missingModuleFailsWithoutTheAlert() {
        QSignalSpy alerts(device.get(), &Device::outOfBounds);
        // Both lines are acknowledged with status 1, but only the -7 line raises outOfBounds; 977
        // fails through a returned error.
        const QByteArray acks = exchange(address, "%scross,977,1\r%scross,-7,1\r", 30);
        QCOMPARE(acks, QByteArray(":scross,1,977,1\r:scross,1,-7,1\r"));
        QCOMPARE(alerts.count(), 1);  // the second line only
        // The newest log entry is in row 0, so row 1 holds the first line.
        QCOMPARE(device->lb1().text(1, 0).rfind("Failed (", 0), 0u);
    }

    // A returned failure is logged with the same text as a raised one.
    void missingChannelOrControlIsLoggedWithItsReason() {
        const QByteArray acks = exchange(address, "%scross,977,1\r%sadmute,5,9,1\r", 33);
        QCOMPARE(acks, QByteArray(":scross,1,977,1\r:sadmute,1,5,9,1\r"));
        QCOMPARE(device->lb1().text(1, 0),
                 std::string("Failed (no module for this channel): %scross,977,1"));
        QCOMPARE(device->lb1().text(0, 0),
                 std::string("Failed (no control with index 8): %sadmute,5,9,1"));
    }

    void failedInterfaceChoiceKeepsTheOldListener() {
        // An address this machine does not have: the new listener cannot bind.
        QVERIFY(!device->chooseInterface(QHostAddress("192.0.2.1")));
        // The bind failure is logged, and the old listener keeps its address and still answers.
        QCOMPARE(device->lb1().text(0, 0).rfind("TCP Error: ", 0), 0u);
        QCOMPARE(device->ServerSocket1().address(), QHostAddress(address));
        QCOMPARE(exchange(address, "?aliverequest\r", 17), QByteArray(":aliverequest,0,\r"));
    }

    void resetBringsBackTheStartStateAndKeepsConnections() {
        QTcpSocket controller;
        controller.connectToHost(QHostAddress(address), ControlServer::port);
        QVERIFY(controller.waitForConnected(5000));
        controller.write("%slabel,0,1,Kick\r%sadmute,5,1,1\r%ssystemdelay,9\r?aliverequest\r");
        // Waits for all four acknowledgements before checking the state they changed.
        QTRY_COMPARE(controller.bytesAvailable(), qint64(19 + 17 + 18 + 17));
        controller.readAll();
        QVERIFY(device->micampIfMade());
        QCOMPARE(device->text(DeviceText::sysdelay), std::string("sysdelay:9"));

        // reset clears labels, the mic amp state, the texts, the alive counter and the log, yet
        // the open connection is kept and still answered.
        device->reset(false);
        QCOMPARE(device->routingState().lbin(0).text(1, 1), std::string());
        QVERIFY(!device->micampIfMade());
        QCOMPARE(device->text(DeviceText::sysdelay), std::string("Sysdelay"));
        QCOMPARE(device->falive(), 0);
        QCOMPARE(device->rxlbLog().rowCount(), 0);
        controller.write("?aliverequest\r");
        QTRY_COMPARE(controller.bytesAvailable(), qint64(17));
        QCOMPARE(controller.readAll(), QByteArray(":aliverequest,0,\r"));
        QCOMPARE(device->connections().size(), 1u);
    }

    void testLineRunsWithoutAConnection() {
        // test feeds a line as if it had been received, with no socket, and logs it like one.
        device->test("%ssystemdelay,4");
        QCOMPARE(device->text(DeviceText::sysdelay), std::string("sysdelay:4"));
        QCOMPARE(device->rxlbLog().text(0, 0), std::string("%ssystemdelay,4"));
    }
};

QTEST_MAIN(TestDevice)
#include "tst_device.moc"
