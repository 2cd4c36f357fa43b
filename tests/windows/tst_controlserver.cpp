/*
 * Drives the emulator's TCP control server through Controller clients at a loopback address, with
 * a fresh emulator for every test and every data row. Each line a client sends ends with CR and is
 * answered on that connection. The answer is ':' and the command word, then a status field (0 when
 * served, 1 when the line failed), then the rest of the line unchanged. Besides these
 * acknowledgement bytes, the tests check the lb1 and rxlb logs, the routing grids, the shared
 * keep-alive counter, the connection limit and the close button.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "EmulatorFixture.h"
#include "grid/MessageLog.h"
#include "ControlServer.h"
#include "routing/RoutingState.h"

#include <array>

using namespace orvik;

namespace {
// Differs from the addresses used in the discovery and main-window tests.
const QString address = QStringLiteral("127.0.11.1");

// Collects column 0 of every row in row order so a whole log can be compared or searched; in the
// logs checked here, row 0 holds the newest entry.
QStringList rows(const MessageLog& log) {
    QStringList texts;
    for (int row = 0; row < log.rowCount(); ++row) texts << QString::fromStdString(log.text(row, 0));
    return texts;
}
}  // namespace

class TestControlServer : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> emulator;

private slots:
    // init and cleanup run around each data row as well, so counters such as falive and both logs
    // start from a new emulator each time.
    void init() { emulator = startEmulator(address); }
    void cleanup() { emulator.reset(); }

    // Each row pairs a byte stream sent in one write with the exact acknowledgement stream. For
    // example, "%sgain,1,1,0\r" becomes ":sgain,0,1,1,0\r": the leading '%' or '&' turns into ':',
    // ",0" is inserted after the word, and the arguments follow unchanged.
    void everyLineGetsItsAcknowledgementInOrder_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("acknowledged");
        QTest::newRow("two lines, one read")
            << QByteArray("%sgain,1,1,0\r%scross,1,2\r")
            << QByteArray(":sgain,0,1,1,0\r:scross,0,1,2\r");
        QTest::newRow("ampersand form") << QByteArray("&sgain,1,2,-60\r") << QByteArray(":sgain,0,1,2,-60\r");
        QTest::newRow("keep-alive") << QByteArray("?ALIVEREQUEST\r?aliverequest,x\r")
                                    << QByteArray(":ALIVEREQUEST,0,\r:aliverequest,0,x\r");
        // The whole text up to the first comma is the word, so "sgainx" is answered as its own
        // word rather than as "sgain".
        QTest::newRow("no prefix matching") << QByteArray("%sgainx\r") << QByteArray(":sgainx,0,\r");
        // Trailing spaces are trimmed from the word, but the delay row below shows that spaces
        // inside the arguments are kept.
        QTest::newRow("word trimmed") << QByteArray("%sgain ,1,2\r") << QByteArray(":sgain,0,1,2\r");
        QTest::newRow("delay") << QByteArray("&ssystemdelay,5\r%ssystemdelay, 5,6\r")
                               << QByteArray(":ssystemdelay,0,5\r:ssystemdelay,0, 5,6\r");
        // An empty line is still answered, as ":,0,". The first character is dropped whatever it
        // is, so "hello" is echoed as "ello".
        QTest::newRow("empty and unknown") << QByteArray("\rhello,7\r") << QByteArray(":,0,\r:ello,0,7\r");
        // A LF after the CR is swallowed rather than treated as an extra empty line, so only two
        // acknowledgements come back.
        QTest::newRow("CR LF peer") << QByteArray("%sgain,1,2,0\r\n%scross,1,2\r\n")
                                    << QByteArray(":sgain,0,1,2,0\r:scross,0,1,2\r");
        // The failing middle line is answered with status 1. The lines before and after it are
        // still answered in order.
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

    // The 20 ms pause lets "%ssystemdelay,1" arrive on its own. The server must hold that partial
    // line until "2\r" completes it, so the argument is 12, not 1 followed by a separate line "2".
    void lineSplitAcrossReadsIsOneLine() {
        Controller controller(address);
        controller.send("%ssystemdelay,1");
        QTest::qWait(20);
        controller.send("2\r");
        const QByteArray ack(":ssystemdelay,0,12\r");
        QCOMPARE(controller.receive(ack.size()), ack);
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:12"));
    }

    // No CR is ever sent, yet an acknowledgement ending in CR arrives within receive's wait and
    // the delay is applied.
    void unterminatedLastLineIsAnsweredAfterAPause() {
        Controller controller(address);
        controller.send("%ssystemdelay,7");
        const QByteArray ack(":ssystemdelay,0,7\r");
        QCOMPARE(controller.receive(ack.size()), ack);
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:7"));
    }

    // Three keep-alives on each of two connections give falive 6 and the label "alive 6", so the
    // count is shared rather than kept per connection. Keep-alive lines never appear in rxlb.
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
        QCOMPARE(emulator->dispatcher().falive(), 6);
        QCOMPARE(emulator->controls().alive->text(), QStringLiteral("alive 6"));
        QVERIFY(!rows(emulator->rxlb()).contains("?aliverequest"));
    }

    void logsGetTheirRowsAtTheRightEnds() {
        // mid(0, 5) compared with four names means lb1 holds exactly four startup rows, newest
        // first.
        QCOMPARE(rows(emulator->lb1()).mid(0, 5),
                 (QStringList{"UDP: Connected to 10004", "Added Socket 1", "Added Socket 0",
                              "UDP1 Connected to Port 10002"}));
        Controller controller(address);
        // Connecting adds a third socket. The wait goes through eventually because the accept
        // happens asynchronously.
        QVERIFY(eventually([&] { return rows(emulator->lb1()).first() == "Added Socket 2"; }));
        controller.send("%sgain,1,1,0\r%slabel,0,1,Kick\r");
        // The result is discarded; reading both acknowledgements only ensures both lines were
        // handled before rxlb is compared.
        controller.receive(QByteArray(":sgain,0,1,1,0\r:slabel,0,0,1,Kick\r").size());
        QCOMPARE(rows(emulator->rxlb()),
                 (QStringList{"%slabel,0,1,Kick", "%sgain,1,1,0", "Socket 0 connected"}));
        controller.socket.disconnectFromHost();
        // A client disconnect is logged as "Socket 0: (Error) = 102", and afterwards the server's
        // active connection list empties.
        QVERIFY(eventually([&] { return rows(emulator->rxlb()).first() == "Socket 0: (Error) = 102"; }));
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().isEmpty(); }));
    }

    // A gain line on channel 977 fails with status 1. It is still logged raw at the top of rxlb
    // and mentioned in lb1's top row. The same connection then serves a valid gain line, whose
    // value lands in lbin(1) at row 2, column 6.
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

    void routingBurstLeavesTheGridsAsCommanded() {
        const QList<QByteArray> lines{
            "%slabel,0,3,Kick",       "%sgain,0,70,-3.5,0,0",         "&sgain,1,70,-3.5,0,0",
            "%scross,65,3",           "%slabel,1,530, Vox, lead",     "%ssumcross,3,12,1,-6.0,1,0",
            "%slabel,0,977,Main L",   "&scross,66,977",               "%ssumcross,4,3,1,0,0,1"};
        QByteArray burst;
        QByteArray acks;
        for (const QByteArray& line : lines) {
            burst += line + "\r";
            // Builds each expected acknowledgement from its line. For "%scross,65,3", mid(1, 6)
            // gives "scross" and everything after the first comma gives "65,3", so the result is
            // ":scross,0,65,3\r".
            acks += ":" + line.mid(1, line.indexOf(',') - 1) + ",0," + line.mid(line.indexOf(',') + 1) + "\r";
        }
        Controller controller(address);
        controller.send(burst);
        QCOMPARE(controller.receive(acks.size()), acks);

        RoutingState& routing = emulator->routingState();
        const CellGrid& in = routing.lbin(1);
        const CellGrid& out = routing.lbout(1);
        QCOMPARE(in.text(2, 6), std::string("-3.5"));
        // Both gain lines underline rows 0 to 2 of column 6, but only row 1 is bold.
        QVERIFY(in.underline(0, 6) && in.underline(1, 6) && in.underline(2, 6));
        QVERIFY(!in.bold(0, 6) && in.bold(1, 6) && !in.bold(2, 6));
        QCOMPARE(out.text(2, 6), std::string("-3.5"));
        for (int row = 0; row < 4; ++row) QVERIFY(out.bold(row, 6) && out.underline(row, 6));
        QVERIFY(!out.bold(4, 6) && !out.underline(4, 6));
        QCOMPARE(out.text(3, 1), std::string("3"));
        QCOMPARE(out.text(4, 1), std::string("Kick"));
        QCOMPARE(out.text(3, 2), std::string("977"));
        QCOMPARE(out.text(4, 2), std::string("Main L"));
        // A label keeps everything after its second argument, commas and the leading space
        // included.
        QCOMPARE(routing.lbout(9).text(1, 2), std::string(" Vox, lead"));
        const CellGrid& mixer = routing.lbmixer();
        QCOMPARE(mixer.text(0, 0), std::string("Main L"));
        // The mixer's column 2 takes the first two sumcross arguments joined as "3:12". Its row 1
        // shows the fourth argument, "-6.0", followed by " Ph".
        QCOMPARE(mixer.text(0, 2), std::string("3:12"));
        QCOMPARE(mixer.text(1, 2), std::string("-6.0 Ph"));
        QVERIFY(mixer.bold(0, 2) && mixer.underline(2, 2));
        QCOMPARE(mixer.text(0, 3), std::string("4:3"));
        QCOMPARE(mixer.text(2, 3), std::string("Kick"));
        QVERIFY(!mixer.bold(0, 3));
        const CellGrid& links = routing.lblink();
        // Row 2 of the link grid holds the six sumcross arguments of the first sumcross line, in
        // order.
        for (int column = 0; column < 6; ++column) {
            QCOMPARE(links.text(2, column), std::string(std::array{"3", "12", "1", "-6.0", "1", "0"}[column]));
        }
    }

    // maxConnections + 1 clients connect, but the active list settles at 10. The eleventh client's
    // keep-alive gets no answer within 200 ms. Once the first client leaves, that pending
    // keep-alive is answered, so the extra connection waits instead of being refused.
    void atMostTenConnectionsAreServed() {
        std::vector<std::unique_ptr<Controller>> controllers;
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

    // Clicking kclosetcp logs "Close TCP  " with two trailing spaces and drops both clients. A new
    // client is still accepted and served afterwards.
    void closeButtonEndsEveryConnection() {
        Controller first(address);
        Controller second(address);
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().size() == 2; }));
        emulator->controls().kclosetcp->click();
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

    // Restarts the emulator with false as the second argument, then sends fifty failing cross
    // lines followed by one good line.
    void manyBadLinesOpenOneAlertAndStallNothing() {
        emulator.reset();
        emulator = startEmulator(address, false);
        Controller controller(address);
        QByteArray burst;
        for (int i = 0; i < 50; ++i) burst += "%scross,-7,1\r";
        burst += "%ssystemdelay,ok\r";
        controller.send(burst);
        // Waits for fifty status-1 answers plus the final answer, so the good line is known to
        // have been reached.
        const QByteArray acks = controller.receive(
            QByteArray(":scross,1,-7,1\r").size() * 50 + QByteArray(":ssystemdelay,0,ok\r").size());
        QVERIFY(acks.endsWith(":ssystemdelay,0,ok\r"));
        QCOMPARE(acks.count(":scross,1,-7,1\r"), 50);
        int alerts = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) ++alerts;
        }
        // Exactly one visible message box exists after fifty failures, and it is not the active
        // modal widget, so handling continued while it was open.
        QCOMPARE(alerts, 1);
        QCOMPARE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
    }
};

QTEST_MAIN(TestControlServer)
#include "tst_controlserver.moc"
