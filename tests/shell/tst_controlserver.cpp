/*
 * Drives an emulator over real loopback TCP connections on port 10003 and checks the bytes each
 * controller gets back, along with what the emulator's logs, labels and counters show afterwards.
 * Controllers send raw bytes and wait for an exact count of acknowledgement bytes. Some then drain
 * for a while to show that nothing else follows. Connecting, disconnecting and closing reach the
 * logs and the server's connection list through the event loop, so those checks poll with
 * eventually rather than reading at once.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "EmulatorFixture.h"
#include "grid/MessageLog.h"
#include "shell/ControlServer.h"

using namespace orvik;

namespace {
const QString address = QStringLiteral("127.0.11.1");

// Reads column 0 of each log row from the top down; for rxlb the newest line comes first, as the
// comparison in logsGetTheirRowsAtTheRightEnds shows.
QStringList rows(const MessageLog& log) {
    QStringList texts;
    for (int row = 0; row < log.rowCount(); ++row) texts << QString::fromStdString(log.text(row, 0));
    return texts;
}
}  // namespace

class TestControlServer : public QObject {
    Q_OBJECT

    std::unique_ptr<main> emulator;

private slots:
    // QtTest calls init before, and cleanup after, every test function and every data row, so each
    // starts with an emulator that has no connections and fresh logs.
    void init() { emulator = startEmulator(address); }
    void cleanup() { emulator.reset(); }

    void everyLineGetsItsAcknowledgementInOrder_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("acknowledged");
        // Each acknowledgement is built as ':', the trimmed command word without its first
        // character, a comma, status 0 or 1, a comma, then the text after the first comma as sent;
        // for example '%sgain,1,1,0' gives ':sgain,0,1,1,0'.
        QTest::newRow("two lines, one read")
            << QByteArray("%sgain,1,1,0\r%scross,1,2\r")
            << QByteArray(":sgain,0,1,1,0\r:scross,0,1,2\r");
        QTest::newRow("ampersand form") << QByteArray("&sgain,1,2,-60\r") << QByteArray(":sgain,0,1,2,-60\r");
        QTest::newRow("keep-alive") << QByteArray("?ALIVEREQUEST\r?aliverequest,x\r")
                                    << QByteArray(":ALIVEREQUEST,0,\r:aliverequest,0,x\r");
        QTest::newRow("no prefix matching") << QByteArray("%sgainx\r") << QByteArray(":sgainx,0,\r");
        QTest::newRow("word trimmed") << QByteArray("%sgain ,1,2\r") << QByteArray(":sgain,0,1,2\r");
        // Only the word is trimmed: ' 5,6' comes back with its leading space, and '&' and '%' lead
        // a command alike.
        QTest::newRow("delay") << QByteArray("&ssystemdelay,5\r%ssystemdelay, 5,6\r")
                               << QByteArray(":ssystemdelay,0,5\r:ssystemdelay,0, 5,6\r");
        // An empty line is still acknowledged, as ':,0,', and the first character of 'hello' is
        // dropped even though it is no prefix sign.
        QTest::newRow("empty and unknown") << QByteArray("\rhello,7\r") << QByteArray(":,0,\r:ello,0,7\r");
        // Each LF follows a CR and so opens the next line, where trimming removes it; the final
        // lone LF is white space only and never becomes a line.
        QTest::newRow("CR LF peer") << QByteArray("%sgain,1,2,0\r\n%scross,1,2\r\n")
                                    << QByteArray(":sgain,0,1,2,0\r:scross,0,1,2\r");
        // The 977 argument makes the handler fail with status 1, and the lines after it are still
        // served in order.
        QTest::newRow("failing line in the middle")
            << QByteArray("%ssystemdelay,1\r%sgain,1,977,0,0,0\r%ssystemdelay,2\r")
            << QByteArray(":ssystemdelay,0,1\r:sgain,1,1,977,0,0,0\r:ssystemdelay,0,2\r");
    }

    void everyLineGetsItsAcknowledgementInOrder() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, acknowledged);
        Controller controller(address);
        QVERIFY(controller.connected);
        controller.send(sent);
        QCOMPARE(controller.receive(acknowledged.size()), acknowledged);
        QCOMPARE(controller.drain(250), QByteArray());  // nothing more, not even for a lone LF
    }

    void lineSplitAcrossReadsIsOneLine() {
        Controller controller(address);
        controller.send("%ssystemdelay,1");
        QTest::qWait(20);
        // The two parts are sent 20 ms apart, so they can arrive as separate reads; a single
        // acknowledgement carrying 12 shows that the framer joined them.
        controller.send("2\r");
        const QByteArray ack(":ssystemdelay,0,12\r");
        QCOMPARE(controller.receive(ack.size()), ack);
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:12"));
    }

    void unterminatedLastLineIsAnsweredAfterAPause() {
        Controller controller(address);
        // No CR follows, so only the framer's quiet pause ends this line; receive allows up to
        // five seconds for it.
        controller.send("%ssystemdelay,7");
        const QByteArray ack(":ssystemdelay,0,7\r");
        QCOMPARE(controller.receive(ack.size()), ack);
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:7"));
    }

    void keepAlivesFromTwoConnectionsShareOneCounter() {
        Controller first(address);
        Controller second(address);
        for (int i = 0; i < 3; ++i) {
            first.send("?aliverequest\r");
            second.send("?aliverequest\r");
        }
        const QByteArray acks = QByteArray(":aliverequest,0,\r").repeated(3);
        QCOMPARE(first.receive(acks.size()), acks);
        QCOMPARE(second.receive(acks.size()), acks);
        // Both connections count on one dispatcher, so three keep-alives from each give six, and
        // no keep-alive line reaches rxlb.
        QCOMPARE(emulator->dispatcher().falive(), 6);
        QCOMPARE(emulator->controls().alive->text(), QStringLiteral("alive 6"));
        QVERIFY(!rows(emulator->rxlb()).contains("?aliverequest"));
    }

    void logsGetTheirRowsAtTheRightEnds() {
        // mid(0, 5) equals this four-row list only when lb1 holds exactly these startup rows,
        // newest first.
        QCOMPARE(rows(emulator->lb1()).mid(0, 5),
                 (QStringList{"UDP: Connected to 10004", "Added Socket 1", "Added Socket 0",
                              "UDP1 Connected to Port 10002"}));
        Controller controller(address);
        QVERIFY(eventually([&] { return rows(emulator->lb1()).first() == "Added Socket 2"; }));
        controller.send("%sgain,1,1,0\r%slabel,0,1,Kick\r");
        controller.receive(QByteArray(":sgain,0,1,1,0\r:slabel,0,0,1,Kick\r").size());
        QCOMPARE(rows(emulator->rxlb()),
                 (QStringList{"%slabel,0,1,Kick", "%sgain,1,1,0", "Socket 0 connected"}));
        controller.socket.disconnectFromHost();
        // Disconnecting puts the error row on top of rxlb and, later, removes the connection from
        // the server's active list.
        QVERIFY(eventually([&] { return rows(emulator->rxlb()).first() == "Socket 0: (Error) = 102"; }));
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().isEmpty(); }));
    }

    void failingHandlerIsReportedAndTheConnectionServesOn() {
        Controller controller(address);
        controller.send("%sgain,1,977,0,0,0\r");
        const QByteArray failed(":sgain,1,1,977,0,0,0\r");
        QCOMPARE(controller.receive(failed.size()), failed);
        QCOMPARE(rows(emulator->rxlb()).first(), QStringLiteral("%sgain,1,977,0,0,0"));
        QVERIFY(rows(emulator->lb1()).first().contains("%sgain,1,977,0,0,0"));
        controller.send("%sgain,0,70,-3.5,0,0\r");
        const QByteArray served(":sgain,0,0,70,-3.5,0,0\r");
        QCOMPARE(controller.receive(served.size()), served);
        QCOMPARE(emulator->routingState().lbin(1).text(2, 6), std::string("-3.5"));
    }

    void atMostTenConnectionsAreServed() {
        std::vector<std::unique_ptr<Controller>> controllers;
        // maxConnections + 1 controllers connect; the server serves ten, and the last controller's
        // line waits unanswered until the first disconnects.
        for (int i = 0; i < ControlServer::maxConnections + 1; ++i) {
            controllers.push_back(std::make_unique<Controller>(address));
        }
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().size() == 10; }));
        controllers.back()->send("?aliverequest\r");
        QCOMPARE(controllers.back()->drain(200), QByteArray());
        controllers.front()->socket.disconnectFromHost();
        const QByteArray ack(":aliverequest,0,\r");
        QCOMPARE(controllers.back()->receive(ack.size()), ack);
    }

    void closeButtonEndsEveryConnection() {
        Controller first(address);
        Controller second(address);
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().size() == 2; }));
        emulator->controls().kclosetcp->click();
        // Unlike the connection rows, this row lands at the bottom of lb1.
        QCOMPARE(rows(emulator->lb1()).last(), QStringLiteral("Close TCP  "));
        QVERIFY(eventually([&] {
            return first.socket.state() == QAbstractSocket::UnconnectedState &&
                   second.socket.state() == QAbstractSocket::UnconnectedState;
        }));
        Controller third(address);
        third.send("?aliverequest\r");
        const QByteArray ack(":aliverequest,0,\r");
        QCOMPARE(third.receive(ack.size()), ack);
    }

    void manyBadLinesOpenOneAlertAndStallNothing() {
        // The first emulator is released before a windowed one binds the same address, so alert
        // boxes can appear.
        emulator.reset();
        emulator = startEmulator(address, false);
        Controller controller(address);
        QByteArray burst;
        for (int i = 0; i < 50; ++i) burst += "%scross,977,1\r";
        burst += "%ssystemdelay,ok\r";
        controller.send(burst);
        const QByteArray acks = controller.receive(
            QByteArray(":scross,1,977,1\r").size() * 50 + QByteArray(":ssystemdelay,0,ok\r").size());
        QVERIFY(acks.endsWith(":ssystemdelay,0,ok\r"));
        QCOMPARE(acks.count(":scross,1,977,1\r"), 50);
        int alerts = 0;
        // Fifty failing lines open just one visible message box, and the check after this loop
        // shows that none is the active modal widget while the lines are served.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) ++alerts;
        }
        QCOMPARE(alerts, 1);
        QCOMPARE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
    }
};

QTEST_MAIN(TestControlServer)
#include "tst_controlserver.moc"
