/*
 * Tests a panel that fills a combo box from a list of interfaces. When one is chosen, the panel
 * writes that interface's MAC, IP, mask and broadcast into four labels and passes its IP to a move
 * callback. The fixture owns the combo box and labels, and makePanel resets them to their design
 * texts before each panel is built. The tests also check the static broadcast lookup. Against a
 * running emulator they check that choosing the loopback interface rebinds the server while a
 * controller connected earlier keeps being answered.
 */
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "EmulatorFixture.h"
#include "ControlServer.h"
#include "NetworkPanel.h"

using namespace orvik;

class TestNetworkPanel : public QObject {
    Q_OBJECT

    QComboBox net;
    // Design texts the labels start with; a test that still finds them knows the panel never wrote
    // to the labels.
    QLabel mac{"mac"}, ip{"ip"}, mask{"mask"}, bcast{"bcast"};
    // Every address the panel passed to its move callback, in call order.
    QList<QHostAddress> moves;

    // QtTest runs every slot on one object, so the shared combo box, labels and move log are
    // cleared here or one test would see another's leftovers.
    std::unique_ptr<NetworkPanel> makePanel() {
        net.clear();
        moves.clear();
        mac.setText("mac");
        ip.setText("ip");
        mask.setText("mask");
        bcast.setText("bcast");
        return std::make_unique<NetworkPanel>(
            &net, NetworkPanel::Labels{&mac, &ip, &mask, &bcast},
            [this](const QHostAddress& address) { moves << address; },
            [] { return QStringLiteral("10.0.0.255"); });
    }

    static QList<InterfaceInfo> twoInterfaces() {
        // Entry 0 is loopback with an empty broadcast; entry 1 has all four fields and is the one
        // the first test chooses.
        return {{"00:00:00:00:00:00", QHostAddress("127.0.0.1"), QHostAddress("255.0.0.0"), {}},
                {"02:42:AC:11:00:02", QHostAddress("10.0.0.5"), QHostAddress("255.255.255.0"),
                 QHostAddress("10.0.0.255")}};
    }

private slots:
    void choiceShowsAddressesAndMovesTheServer() {
        auto panel = makePanel();
        panel->fill(twoInterfaces());
        QCOMPARE(net.count(), 2);
        QCOMPARE(net.itemText(0), QStringLiteral("N/W-0"));
        QCOMPARE(net.itemText(1), QStringLiteral("N/W-1"));
        // fill alone only adds the N/W-n items; labels and the callback are left alone until
        // choose is called.
        QCOMPARE(mac.text(), QStringLiteral("mac"));
        QVERIFY(moves.isEmpty());
        panel->choose(1);
        // The label formats differ: "IP: " and "BCast: " have a space after the colon, "Mac:" and
        // "Mask:" do not.
        QCOMPARE(mac.text(), QStringLiteral("Mac:02:42:AC:11:00:02"));
        QCOMPARE(ip.text(), QStringLiteral("IP: 10.0.0.5"));
        QCOMPARE(mask.text(), QStringLiteral("Mask:255.255.255.0"));
        QCOMPARE(bcast.text(), QStringLiteral("BCast: 10.0.0.255"));
        QCOMPARE(moves, QList<QHostAddress>{QHostAddress("10.0.0.5")});
    }

    void noInterfacesKeepTheDesignTexts() {
        auto panel = makePanel();
        panel->fill({});
        QCOMPARE(net.count(), 0);
        // Choosing index 0 of an empty list must be ignored: no label is written and nothing is
        // moved.
        panel->choose(0);
        QCOMPARE(mac.text(), QStringLiteral("mac"));
        QCOMPARE(ip.text(), QStringLiteral("ip"));
        QCOMPARE(mask.text(), QStringLiteral("mask"));
        QCOMPARE(bcast.text(), QStringLiteral("bcast"));
        QVERIFY(moves.isEmpty());
    }

    void broadcastOfTheSocketsOwnBinding() {
        const auto interfaces = twoInterfaces();
        QCOMPARE(NetworkPanel::broadcastFor(QHostAddress("10.0.0.5"), interfaces), QStringLiteral("10.0.0.255"));
        // An any-address binding is expected to give the broadcast of the entry that has one,
        // while loopback, whose broadcast is empty, gives an empty string.
        QCOMPARE(NetworkPanel::broadcastFor(QHostAddress::AnyIPv4, interfaces), QStringLiteral("10.0.0.255"));
        QCOMPARE(NetworkPanel::broadcastFor(QHostAddress("127.0.0.1"), interfaces), QString());
    }

    void serverListensOnTheChosenInterface() {
        auto emulator = startEmulator(QStringLiteral("127.0.15.1"));
        const QList<InterfaceInfo> interfaces = NetworkPanel::systemInterfaces();
        // The real panel holds one item per system interface, so an index into systemInterfaces is
        // also a combo index.
        QCOMPARE(emulator->controls().net->count(), interfaces.size());
        int loopback = -1;
        for (int i = 0; i < interfaces.size(); ++i) {
            if (interfaces[i].ip == QHostAddress::LocalHost) loopback = i;
        }
        if (loopback < 0) QSKIP("this machine's loopback interface has no 127.0.0.1");
        Controller before(QStringLiteral("127.0.15.1"));
        QVERIFY(before.connected);
        // Waits until the server has registered the first connection before the listener is moved.
        QVERIFY(eventually([&] { return emulator->ServerSocket1().active().size() == 1; }));
        emulator->networkPanel().choose(loopback);
        QCOMPARE(emulator->controls().ipaddressfield->text(), QStringLiteral("IP: 127.0.0.1"));
        QCOMPARE(emulator->ServerSocket1().address(), QHostAddress(QHostAddress::LocalHost));
        Controller after(QStringLiteral("127.0.0.1"));
        QVERIFY(after.connected);
        after.send("?aliverequest\r");
        const QByteArray ack(":aliverequest,0,\r");
        QCOMPARE(after.receive(ack.size()), ack);
        // The controller that connected before the move still gets its reply, so rebinding leaves
        // existing connections open.
        before.send("%ssystemdelay,1\r");
        const QByteArray kept(":ssystemdelay,0,1\r");
        QCOMPARE(before.receive(kept.size()), kept);
    }
};

QTEST_MAIN(TestNetworkPanel)
#include "tst_networkpanel.moc"
