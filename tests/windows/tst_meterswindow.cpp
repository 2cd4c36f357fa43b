/*
 * Drives MetersWindow through a MeterUnit built on FakePort, so every datagram the meter stream
 * would send is kept in memory and can be compared with meterDatagram output. init builds a fresh
 * port, unit and window for each test, in that order, because the unit is constructed from the
 * port and the window from the unit; cleanup tears them down in reverse. Tests change meter state
 * through window->table() calls such as ppmenable, ppmcreate and ppmdelete. They then check
 * widgets found by object name, the recorded datagrams, or the log table. The streaming tests
 * depend on the unit's repeating 200 ms Timer1 and wait with bounded timeouts.
 */
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "MeterUnit.h"
#include "meters/MeterDatagram.h"
#include "meters/MeterStreamPort.h"
#include "MetersWindow.h"
#include "GridView.h"
#include "LogView.h"
#include "qzkey.h"

using namespace orvik;

// Records what the window would write to the socket; no socket is involved.
class FakePort : public QObject, public MeterStreamPort {
    Q_OBJECT

public:
    // A test clears this so that isBound reports an unbound socket; the window is then expected to
    // log a row instead of calling send.
    bool bound = true;
    // Every datagram passed to send, in call order; tests compare its size with the metercount
    // label.
    std::vector<std::string> sent;

    bool isBound() const override { return bound; }
    // Fixed port number; it reappears in the expected "udp2 not connected to 10004" log line.
    int port() const override { return 10004; }
    void send(const std::string& datagram) override {
        sent.push_back(datagram);
        // Emitting after each send lets QSignalSpy wait for the next datagram instead of polling
        // sent.
        emit datagramSent();
    }

signals:
    void datagramSent();
};

namespace {

// Comfortably more than one tick, bounded.
constexpr int kQuietWait = 700;
// Upper bound for the first send or log row to appear; the QTRY macros and spy.wait return as soon
// as the condition holds, so this only matters when a test fails.
constexpr int kStreamWait = 5000;

}  // namespace

class TestMetersWindow : public QObject {
    Q_OBJECT

private:
    // Finds a descendant of the window by object name and stops the whole run with qFatal if it is
    // absent, so a renamed widget fails loudly instead of being dereferenced as null.
    template <typename Child>
    Child* child(const char* name) const {
        auto* found = window->findChild<Child*>(QString::fromLatin1(name));
        if (!found) qFatal("no child %s", name);
        return found;
    }
    QLineEdit* kmeter() const { return child<QLineEdit>("kmeter"); }
    QSlider* slider() const { return child<QSlider>("Slider1"); }
    // Before any send the label reads "00"; after sends the tests expect the plain count from
    // QString::number, e.g. "3".
    QString metercount() const { return child<QLabel>("metercount")->text(); }

    // Destruction order is not left to member order: cleanup resets these explicitly.
    std::unique_ptr<FakePort> port;
    std::unique_ptr<MeterUnit> meters;
    std::unique_ptr<MetersWindow> window;

private slots:
    // QTest calls init before every test function and every data row, so no test sees another's
    // sent list or meter state.
    void init() {
        port = std::make_unique<FakePort>();
        meters = std::make_unique<MeterUnit>(*port);
        window = std::make_unique<MetersWindow>(*meters);
    }

    // Window first, then unit, then port, the reverse of construction, so nothing outlives the
    // object it was built on.
    void cleanup() {
        window.reset();
        meters.reset();
        port.reset();
    }

    // Covers the initial design state of the hidden window, including that Timer1 already runs
    // before any meter is enabled.
    void startsAsDesigned() {
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), QString("Untitled"));
        QCOMPARE(window->size(), QSize(600, 400));
        QCOMPARE(window->minimumSize(), QSize(64, 64));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(child<QGroupBox>("gb1")->title(), QString("PPM Channel 1"));
        QCOMPARE(child<QGroupBox>("gb11")->title(), QString("PPM Channe 2"));
        QCOMPARE(child<QGroupBox>("GroupBox1")->title(), QString("Metersend"));
        for (const char* name : {"ppmenab1", "ppmenab2"}) {
            const qzkey* key = child<qzkey>(name);
            QCOMPARE(key->caption(), QString("Enab"));
            QCOMPARE(key->litcolor(), QColor(0x80, 0xFF, 0x80));
            QCOMPARE(key->size(), QSize(40, 28));
            QVERIFY(!key->lit());
        }
        for (const char* name : {"ppmchan1", "ppmchan2"}) {
            const GridView* list = child<GridView>(name);
            QVERIFY(!list->horizontalHeader()->isHidden());
            QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QString("Number"));
        }
        QCOMPARE(child<LogView>("lb1")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(child<QLabel>("createstr1")->text(), QString("Create string"));
        QCOMPARE(metercount(), QString("00"));
        QCOMPARE(kmeter()->text(), QString("0"));
        QCOMPARE(slider()->value(), 0);
        // Tracking off means the slider value changes only on release, which
        // sliderReportsItsValueOnRelease relies on.
        QVERIFY(!slider()->hasTracking());
        const QTimer* timer = meters->findChild<QTimer*>("Timer1");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 200);
        QVERIFY(!timer->isSingleShot());
    }

    // The level text is minus half the slider value, with no trailing ".0": 24 gives "-12", 25
    // gives "-12.5", and the bottom value 130 gives "-65".
    void sliderWritesTheLevelText_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half step") << 1 << "-0.5";
        QTest::newRow("even") << 24 << "-12";
        QTest::newRow("odd") << 25 << "-12.5";
        QTest::newRow("bottom") << 130 << "-65";
    }

    void sliderWritesTheLevelText() {
        QFETCH(int, value);
        QFETCH(QString, text);
        slider()->setValue(value);
        QCOMPARE(kmeter()->text(), text);
    }

    // While the slider is held, setSliderPosition moves only the handle, so kmeter keeps "0";
    // releasing commits value 30 and the text becomes "-15".
    void sliderReportsItsValueOnRelease() {
        slider()->setSliderDown(true);
        slider()->setSliderPosition(30);
        QCOMPARE(kmeter()->text(), QString("0"));
        slider()->setSliderDown(false);
        QCOMPARE(kmeter()->text(), QString("-15"));
    }

    // BevelButton1 steps the slider one step toward 0 and BevelButton2 one step toward 130. At
    // either limit the value does not change, and the text typed beforehand survives, so the text
    // is rewritten only when the value changes.
    void buttonsStepTheSlider_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("up") << 25 << "BevelButton1" << 24 << "-12";
        QTest::newRow("down") << 24 << "BevelButton2" << 25 << "-12.5";
        QTest::newRow("down from the top") << 0 << "BevelButton2" << 1 << "-0.5";
        QTest::newRow("up at the top") << 0 << "BevelButton1" << 0 << "typed";
        QTest::newRow("down at the bottom") << 130 << "BevelButton2" << 130 << "typed";
    }

    void buttonsStepTheSlider() {
        QFETCH(int, start);
        QFETCH(QString, button);
        QFETCH(int, value);
        QFETCH(QString, text);
        slider()->setValue(start);
        // Pre-filling kmeter lets the limit rows detect whether the click rewrote the text.
        kmeter()->setText("typed");
        child<QPushButton>(button.toLatin1().constData())->click();
        QCOMPARE(slider()->value(), value);
        QCOMPARE(kmeter()->text(), text);
    }

    // The next datagram carries the text in kmeter itself, not a value derived from the slider:
    // "3.5" typed by key clicks goes out for meter 1.
    void typedLevelTextGoesIntoTheNextDatagram() {
        kmeter()->clear();
        QTest::keyClicks(kmeter(), "3.5");
        // The argument is "meter,flag"; "1,1" enables meter 1 and "1,0" later disables it.
        window->table().ppmenable("1,1");
        QTRY_VERIFY_WITH_TIMEOUT(!port->sent.empty(), kStreamWait);
        QCOMPARE(port->sent.front(), meterDatagram(1, levelRecord("3.5")));
    }

    // Once meter 2 is enabled, each tick sends one datagram, and waiting for three shows that
    // sending repeats. Every one carries meter 2 with the untouched level "0", and the counter
    // label matches the number recorded.
    void ticksSendWhileAMeterIsEnabledAndAreCounted() {
        window->table().ppmenable("2,1");
        QTRY_VERIFY_WITH_TIMEOUT(port->sent.size() >= 3, kStreamWait);
        QCOMPARE(metercount(), QString::number(port->sent.size()));
        for (const auto& datagram : port->sent) {
            QCOMPARE(datagram, meterDatagram(2, levelRecord("0")));
        }
    }

    // With the port unbound, ticks add rows to lb1 and never call send; the first row names the
    // port taken from FakePort::port, and the counter stays at "00".
    void unboundSocketIsLoggedAndNotCounted() {
        port->bound = false;
        window->table().ppmenable("1,1");
        QTRY_VERIFY_WITH_TIMEOUT(window->table().lb1().rowCount() >= 2, kStreamWait);
        QCOMPARE(window->table().lb1().text(0, 0), std::string("udp2 not connected to 10004"));
        QVERIFY(port->sent.empty());
        QCOMPARE(metercount(), QString("00"));
    }

    // After the first send, "1,0" disables the meter. The cleared spy must then see nothing for
    // kQuietWait, which spans more than three 200 ms ticks, and the counter still equals the
    // number actually sent.
    void disablingStopsTheStream() {
        QSignalSpy spy(port.get(), &FakePort::datagramSent);
        window->table().ppmenable("1,1");
        QVERIFY(spy.wait(kStreamWait));
        window->table().ppmenable("1,0");
        spy.clear();
        QVERIFY(!spy.wait(kQuietWait));
        QCOMPARE(metercount(), QString::number(port->sent.size()));
    }

    // Destroying the unit must also destroy its Timer1 child. The QPointer turns null once that
    // QObject is deleted, and no datagram may follow. The window is reset before the unit because
    // it was built on it.
    void discardingTheMetersStopsTheTimer() {
        QSignalSpy spy(port.get(), &FakePort::datagramSent);
        window->table().ppmenable("1,1");
        QVERIFY(spy.wait(kStreamWait));
        QPointer<QTimer> timer = meters->findChild<QTimer*>("Timer1");
        window.reset();
        meters.reset();
        QVERIFY(timer.isNull());
        spy.clear();
        QVERIFY(!spy.wait(kQuietWait));
    }

    void followsTheMeterTable() {
        // The third field picks the meter slot, and the caption label shows everything after it.
        // The second string's expected text is read with fromLatin1, and its markup must stay
        // literal because the label uses plain text.
        window->table().ppmcreate("x,y,1,2,Bass \xC3\xA4");
        window->table().ppmcreate("x,y,2,1,\xE4<b>x</b>");
        window->table().ppmenable("2,1");
        QCOMPARE(child<QLabel>("createstr1")->text(), QString::fromUtf8("2,Bass \xC3\xA4"));
        QCOMPARE(child<QLabel>("createstr2")->text(), QString::fromLatin1("1,\xE4<b>x</b>"));
        QCOMPARE(child<QLabel>("createstr2")->textFormat(), Qt::PlainText);
        QVERIFY(!child<qzkey>("ppmenab1")->lit());
        QVERIFY(child<qzkey>("ppmenab2")->lit());
        // The list for meter 1 may fill after the call returns, so QTRY polls until it holds two
        // rows.
        QTRY_COMPARE(child<GridView>("ppmchan1")->model()->rowCount(), 2);
        // Deleting meter 1 clears both its caption label and its list.
        window->table().ppmdelete("1");
        QCOMPARE(child<QLabel>("createstr1")->text(), QString());
        QCOMPARE(child<GridView>("ppmchan1")->model()->rowCount(), 0);
    }

    // The enable keys only display state: a real mouse click on the shown window neither lights
    // ppmenab1 nor enables meter 1 in the table.
    void clickingAKeyChangesNothing() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(child<qzkey>("ppmenab1"), Qt::LeftButton);
        QVERIFY(!child<qzkey>("ppmenab1")->lit());
        QVERIFY(!window->table().enabled(1));
    }

    // Each list takes the whole size change: the list1 rows imply 202x110 at 600x400, giving
    // 302x160 at 700x450 and 102x10 at 500x300; list2 follows the same rule from 193x119.
    void resizingGrowsAndShrinksOnlyTheLists_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("list1");
        QTest::addColumn<QRect>("list2");
        QTest::newRow("larger") << QSize(700, 450) << QRect(25, 61, 302, 160)
                                << QRect(25, 253, 293, 169);
        QTest::newRow("smaller") << QSize(500, 300) << QRect(25, 61, 102, 10)
                                 << QRect(25, 253, 93, 19);
    }

    void resizingGrowsAndShrinksOnlyTheLists() {
        QFETCH(QSize, size);
        QFETCH(QRect, list1);
        QFETCH(QRect, list2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(size);
        // QTRY waits until the resize has been laid out before the fixed-rect checks below run.
        QTRY_COMPARE(child<GridView>("ppmchan1")->geometry(), list1);
        QCOMPARE(child<GridView>("ppmchan2")->geometry(), list2);
        // The log, slider and enable key keep their design rects at both sizes, so only the two
        // lists are anchored to the window edges.
        QCOMPARE(child<LogView>("lb1")->geometry(), QRect(353, 14, 184, 100));
        QCOMPARE(slider()->geometry(), QRect(549, 26, 31, 346));
        QCOMPARE(child<qzkey>("ppmenab2")->geometry(), QRect(235, 236, 40, 28));
    }
};

QTEST_MAIN(TestMetersWindow)
#include "tst_meterswindow.moc"
