/*
 * Tests the emulator's UDP discovery and logging with one QUdpSocket bound at the controller
 * address on port 10004. That socket sends datagrams to the emulator's ports 10002 and 10004 and
 * gathers whatever comes back. A request starting with "?edev" in any letter case, sent to 10002,
 * is answered with the fixed reply. Each datagram also updates the taddress and taddress2 fields
 * from its sender and is logged in rxlb unless pause is checked. The other tests cover the meter
 * port, the log order, a bad meter address and ports already in use.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "EmulatorFixture.h"
#include "grid/MessageLog.h"

using namespace orvik;

namespace {
const QString emulatorAddress = QStringLiteral("127.0.12.1");
const QString controllerAddress = QStringLiteral("127.0.12.2");
// The exact bytes expected for every answered request.
const QByteArray reply(":edev,0,1,33,'QZ-Test','K41',0,'K41-00039'\r");
}  // namespace

// The controller listens where discovery replies go: its own address, port 10004.
class TestDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> emulator;
    QUdpSocket controller;

    void sendTo(quint16 port, const QByteArray& payload) {
        controller.writeDatagram(payload, QHostAddress(emulatorAddress), port);
    }

    // Waits a fixed time and then drains every pending datagram, so a missing reply shows up as an
    // empty list rather than a timeout.
    QList<QByteArray> repliesWithin(int ms) {
        QTest::qWait(ms);
        QList<QByteArray> replies;
        while (controller.hasPendingDatagrams()) replies << controller.receiveDatagram().data();
        return replies;
    }

    // Reads the row at lastIndex, which is where datagrams go. Returns an empty string for an
    // empty log instead of reading a row.
    QString lastLogRow() const {
        const MessageLog& log = emulator->rxlb();
        return log.rowCount() ? QString::fromStdString(log.text(log.lastIndex(), 0)) : QString();
    }

private slots:
    // Bound once for the whole run; only the emulator is restarted between tests.
    void initTestCase() { QVERIFY(controller.bind(QHostAddress(controllerAddress), 10004)); }

    void init() { emulator = startEmulator(emulatorAddress); }
    void cleanup() { emulator.reset(); }

    // Only the first five bytes matter, compared without case, so "?ede" and an empty datagram go
    // unanswered while trailing bytes are ignored.
    void requestIsAnsweredByteForByte_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("answered");
        QTest::newRow("lower case") << QByteArray("?edev") << true;
        QTest::newRow("upper case") << QByteArray("?EDEV") << true;
        QTest::newRow("mixed case") << QByteArray("?Edev") << true;
        QTest::newRow("further bytes") << QByteArray("?edev,anything\r") << true;
        QTest::newRow("too short") << QByteArray("?ede") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("other word") << QByteArray("?gppmid") << false;
    }

    void requestIsAnsweredByteForByte() {
        QFETCH(QByteArray, request);
        QFETCH(bool, answered);
        sendTo(10002, request);
        // Every request is logged, answered or not, so exactly one rxlb row appears. The two
        // address fields are updated in both cases.
        QVERIFY(eventually([&] { return emulator->rxlb().rowCount() == 1; }));
        QCOMPARE(lastLogRow(), QString::fromLatin1(request));
        // After a request on 10002, taddress holds the sender's address with port 10004 and
        // taddress2 holds the same address with port 10006.
        QCOMPARE(emulator->controls().taddress->text(), controllerAddress + ":10004");
        QCOMPARE(emulator->controls().taddress2->text(), controllerAddress + ":10006");
        QCOMPARE(repliesWithin(150), answered ? QList<QByteArray>{reply} : QList<QByteArray>{});
    }

    void pauseStopsOnlyTheLogging() {
        emulator->controls().chkpause->setChecked(true);
        emulator->controls().taddress->setText("192.0.2.1:1");
        sendTo(10002, "?edev");
        QCOMPARE(repliesWithin(150), QList<QByteArray>{reply});
        QCOMPARE(emulator->controls().taddress->text(), controllerAddress + ":10004");
        QCOMPARE(emulator->rxlb().rowCount(), 0);
    }

    // A request on 10004 is logged and sets taddress2, but taddress keeps its default and no reply
    // is sent.
    void meterPortOnlyLearnsAndLogs() {
        sendTo(10004, "?edev");
        QVERIFY(eventually([&] { return lastLogRow() == "?edev"; }));
        QCOMPARE(emulator->controls().taddress->text(), QStringLiteral("192.168.0.255:10002"));
        QCOMPARE(emulator->controls().taddress2->text(), controllerAddress + ":10006");
        QCOMPARE(repliesWithin(150), QList<QByteArray>{});
    }

    // BevelButton4 empties the log first. Datagrams are appended at the bottom, while a line run
    // by the Test button goes on top. After three entries, row 0 is the Test line, row 1 is the
    // first datagram, and the last row is the second datagram.
    void datagramsGoToTheBottomAndLinesToTheTop() {
        emulator->controls().BevelButton4->click();
        sendTo(10002, "first datagram");
        QVERIFY(eventually([&] { return emulator->rxlb().rowCount() == 1; }));
        emulator->controls().test->setText("%ssystemdelay,3");
        emulator->controls().BevelButton2->click();
        sendTo(10004, "second datagram");
        QVERIFY(eventually([&] { return emulator->rxlb().rowCount() == 3; }));
        QCOMPARE(QString::fromStdString(emulator->rxlb().text(0, 0)), QStringLiteral("%ssystemdelay,3"));
        QCOMPARE(QString::fromStdString(emulator->rxlb().text(1, 0)), QStringLiteral("first datagram"));
        QCOMPARE(lastLogRow(), QStringLiteral("second datagram"));
    }

    // Sending to an unparseable meter address logs the error at row 0 of lb1 immediately, so no
    // waiting is needed.
    void unusableMeterAddressIsLoggedAsAnError() {
        emulator->controls().taddress2->setText("nowhere");
        emulator->send("datagram");
        QCOMPARE(QString::fromStdString(emulator->lb1().text(0, 0)),
                 QStringLiteral("UDP2 Error: 103: Wrong IP"));
    }

    // A second emulator on the same address reports "address in use" for all three sockets. The
    // collected rows are joined into the failure message to show what was logged instead.
    void portInUseIsReported() {
        auto second = startEmulator(emulatorAddress);
        QVERIFY(eventually([&] { return second->lb1().rowCount() >= 5; }));
        QStringList rows;
        for (int row = 0; row < second->lb1().rowCount(); ++row) {
            rows << QString::fromStdString(second->lb1().text(row, 0));
        }
        QVERIFY2(rows.contains("UDP1 Error: 105: address in use"), qPrintable(rows.join(" | ")));
        QVERIFY2(rows.contains("UDP2 Error: 105: address in use"), qPrintable(rows.join(" | ")));
        QVERIFY2(rows.contains("TCP Error: 105: address in use"), qPrintable(rows.join(" | ")));
    }
};

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
