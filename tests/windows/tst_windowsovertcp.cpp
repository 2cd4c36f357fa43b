/*
 * Drives the emulator through real TCP and UDP sockets. It checks that controller commands open
 * and update the Mic/Line Amps and meters windows and that closing a window discards its state. It
 * also checks that main-window buttons bring back minimised windows and that meter streaming
 * follows the enable commands. init starts a fresh emulator for each test and cleanup destroys it,
 * so no window state carries from one test to the next. serve sends one command and requires the
 * acknowledgement built by ack.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ControlServer.h"
#include "EmulatorFixture.h"
#include "MetersWindow.h"
#include "MicampWindow.h"
#include "meters/MeterTable.h"
#include "qzkey.h"

using namespace orvik;

namespace {
const QString emulatorAddress = QStringLiteral("127.0.16.1");
// The controller has a loopback address of its own, separate from the emulator's, so the address
// the emulator learns from a datagram can be told apart.
const QString controllerAddress = QStringLiteral("127.0.16.2");

// Builds the reply from the command line: for "%sadinpmode,5,2,0" the word "%sadinpmode" loses its
// first character and the result is ":sadinpmode,0,5,2,0\r". With no comma the arguments are
// empty, so "?x" gives ":x,0,\r".
QByteArray ack(const QByteArray& line, char status = '0') {
    const qsizetype comma = line.indexOf(',');
    const QByteArray word = comma < 0 ? line : line.left(comma);
    const QByteArray args = comma < 0 ? QByteArray() : line.mid(comma + 1);
    return ":" + word.mid(1) + "," + status + "," + args + "\r";
}
}  // namespace

// Commands that reach the Mic/Line Amps and meters windows, sent by real controllers.
class TestWindowsOverTcp : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> emulator;

    void serve(Controller& controller, const QByteArray& line, char status = '0') {
        controller.send(line + "\r");
        const QByteArray expected = ack(line, status);
        // Exactly the expected number of bytes is read, so a longer or extra reply shows up in
        // later reads.
        QCOMPARE(controller.receive(expected.size()), expected);
    }

    void closeWindow(QWidget& window) {
        // The QPointer becomes null only when the window object is deleted, so this passes only if
        // closing destroys the window rather than hiding it.
        QPointer<QWidget> closing(&window);
        window.close();
        QTRY_VERIFY(closing.isNull());
    }

private slots:
    void init() { emulator = startEmulator(emulatorAddress, false); }
    void cleanup() { emulator.reset(); }

    void amplifierCommandsOpenTheWindowAndCloseDiscardsIt() {
        Controller controller(emulatorAddress);
        QVERIFY(!emulator->hasMicampWindow());
        serve(controller, "%sadinpmode,5,2,0");
        QVERIFY(emulator->hasMicampWindow());
        MicampWindow& window = emulator->micampWindow();
        QVERIFY(window.isVisible());
        QCOMPARE(window.key("kmicline", 1)->caption(), QStringLiteral("Line"));
        QVERIFY(window.key("kmicline", 1)->lit());
        serve(controller, "&sdaoutlevel,A,3,12");
        QCOMPARE(window.label("aoutgain", 2)->text(), QStringLiteral("12"));
        QCOMPARE(window.label("d2a1")->text(), QStringLiteral("A"));
        // A status of '1' means the command failed, and the check after it requires that no alert
        // opened.
        serve(controller, "%sadphase,5,9,1", '1');  // no ninth channel: failed, no alert
        QVERIFY(!emulator->alert().isOpen());

        closeWindow(window);
        serve(controller, "%sadmute,5,8,1");
        // The earlier reference is gone with the closed window. A new window is created with
        // design captions and a "?" label, so none of the old settings survived.
        MicampWindow& fresh = emulator->micampWindow();
        QCOMPARE(fresh.key("kmicline", 1)->caption(), QStringLiteral("Caption"));
        QCOMPARE(fresh.label("d2a1")->text(), QStringLiteral("?"));
        QCOMPARE(fresh.key("kmute", 7)->caption(), QStringLiteral("Mute"));
    }

    // The user keeps typing in the main window while a controller opens a window:
    // it is shown without asking to be activated (the offscreen platform activates
    // every window it shows, so the request is what can be seen here).
    void aControllersCommandOpensItsWindowWithoutAskingForTheFocus_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("mic/line amps")
            << QByteArray("%sadinpmode,1,1,0") << QByteArray(":sadinpmode,0,1,1,0\r");
        QTest::newRow("meters") << QByteArray("?gppmid") << QByteArray(":gppmid,0,1\r:gppmid,0,\r");
    }

    void aControllersCommandOpensItsWindowWithoutAskingForTheFocus() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, answer);
        Controller controller(emulatorAddress);
        controller.send(line + "\r");
        QCOMPARE(controller.receive(answer.size()), answer);
        // Whichever window the command opened is checked, since only one of the two is created per
        // row.
        QWidget* opened = emulator->hasMicampWindow()
                              ? static_cast<QWidget*>(&emulator->micampWindow())
                              : &emulator->metersWindow();
        QVERIFY(opened->isVisible());
        QVERIFY(opened->testAttribute(Qt::WA_ShowWithoutActivating));
    }

    void buttonsBringBackAMinimisedWindowAndActivateIt_data() {
        QTest::addColumn<bool>("meters");
        QTest::newRow("Mic Amps") << false;
        QTest::newRow("Meters") << true;
    }

    void buttonsBringBackAMinimisedWindowAndActivateIt() {
        QFETCH(bool, meters);
        const MainControls& c = emulator->controls();
        // BevelButton7 opens the Mic Amps window and BevelButton8 the meters window.
        QPushButton* button = meters ? c.BevelButton8 : c.BevelButton7;
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* window =
            meters ? static_cast<QWidget*>(&emulator->metersWindow()) : &emulator->micampWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        // The focus goes back to the main window, so the second click must both restore and
        // activate the other window.
        emulator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(emulator.get()));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The window still exists after the second click, so restoring reuses it.
        QCOMPARE(meters ? emulator->hasMetersWindow() : emulator->hasMicampWindow(), true);
    }

    void eachControllerGetsItsOwnFreeMeterReply() {
        Controller first(emulatorAddress);
        Controller second(emulatorAddress);
        // Both connections are waited for first, so a reply reaching the wrong controller would be
        // seen.
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().size() == 2; }));
        const QByteArray reply(":gppmid,0,1\r:gppmid,0,\r");
        second.send("?gppmid\r");
        QCOMPARE(second.receive(reply.size()), reply);
        // Nothing arrives at the first controller, so a meter reply goes only to the one that
        // asked.
        QCOMPARE(first.drain(150), QByteArray());
        emulator->controls().taddress2->setText(controllerAddress + ":10006");  // before any meter runs
        serve(first, "%sppmenable,1,1");
        first.send("?gppmid\r");
        const QByteArray meter2(":gppmid,0,2\r:gppmid,0,\r");
        // With meter 1 enabled, the free-meter query now answers 2, and the other controller again
        // receives nothing.
        QCOMPARE(first.receive(meter2.size()), meter2);
        QCOMPARE(second.drain(150), QByteArray());
    }

    void enabledMeterStreamsToTheLearntAddress() {
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress(controllerAddress), 10006));
        // A datagram sent to the emulator's port 10004 teaches it the sender's address and port,
        // which then shows in taddress2.
        listener.writeDatagram("hello", QHostAddress(emulatorAddress), 10004);
        QTRY_COMPARE(emulator->controls().taddress2->text(), controllerAddress + ":10006");

        Controller controller(emulatorAddress);
        serve(controller, "%sppmenable,2,1");
        MetersWindow& window = emulator->metersWindow();
        QList<QByteArray> datagrams;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (listener.hasPendingDatagrams()) datagrams << listener.receiveDatagram().data();
                return datagrams.size() >= 3;
            }(),
            3000);
        const QByteArray expected =
            QByteArray::fromHex("00000002" "04" "00010203" "000000") + QByteArray::fromHex("00000000").repeated(4);
        // The first datagram is compared byte for byte with a fixed expected layout.
        QCOMPARE(datagrams.first(), expected);
        QLabel* counter = window.findChild<QLabel*>("metercount");
        // The window's counter counts every datagram sent, so it is at least the number received.
        QVERIFY(counter->text().toInt() >= datagrams.size());

        serve(controller, "%sppmenable,2,0");
        // Datagrams already in flight are drained; after that, no new datagram may arrive and the
        // counter must stay frozen.
        QTest::qWait(300);
        while (listener.hasPendingDatagrams()) listener.receiveDatagram();
        const QString stoppedAt = counter->text();
        QTest::qWait(500);
        QVERIFY(!listener.hasPendingDatagrams());
        QCOMPARE(counter->text(), stoppedAt);

        serve(controller, "%sppmenable,1,1");
        QTRY_VERIFY(listener.hasPendingDatagrams());
        // Closing the meters window stops streaming even though meter 1 was just enabled.
        closeWindow(window);
        QTest::qWait(300);
        while (listener.hasPendingDatagrams()) listener.receiveDatagram();
        QTest::qWait(500);
        QVERIFY(!listener.hasPendingDatagrams());
    }
};

QTEST_MAIN(TestWindowsOverTcp)
#include "tst_windowsovertcp.moc"
