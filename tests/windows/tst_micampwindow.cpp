/*
 * Builds MicampWindow on a fresh MicampState in each test and checks its layout, captions and how
 * state commands appear in it. Widgets are reached through the window's control, key, label and
 * grid accessors, which take an object name plus an array index, so several widgets can share one
 * name, such as GroupBox9 or aoutmute, and differ only by index. Commands go in as comma-separated
 * strings through window.state(). The tests read back key captions, lit flags, label texts and
 * message grid cells. A command with a channel outside the arrays throws MissingControl after
 * partly updating the display.
 */
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include "MicampWindow.h"
#include "micamp/MissingControl.h"
#include "GridView.h"
#include "qzkey.h"

using orvik::GridView;
using orvik::MicampWindow;
using orvik::qzkey;

namespace {

// Reads a cell's display text through the view's model, without any mouse or widget interaction.
QString cellText(GridView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

}  // namespace

// QTest runs these private slots in declaration order and calls each _data slot to build the rows
// for the slot named after it.
class tst_micampwindow : public QObject {
    Q_OBJECT

private slots:
    void isTheMicLineAmpsWindow();
    void placesEveryControl_data();
    void placesEveryControl();
    void indexWithoutControlYieldsNone_data();
    void indexWithoutControlYieldsNone();
    void groupBoxesAreCaptioned_data();
    void groupBoxesAreCaptioned();
    void startsInTheDesignState();
    void showsWhatCommandsChange();
    void showsProtocolBytesAsPlainText_data();
    void showsProtocolBytesAsPlainText();
    void failedCommandLeavesTheKeys();
    void gridsWidenWithTheWindow();
    void clickingAKeyChangesNothing();
};

// The window is built but never shown, so visibility is checked as false and only design
// properties are compared.
void tst_micampwindow::isTheMicLineAmpsWindow() {
    orvik::MicampState state;
    MicampWindow window(state);
    QCOMPARE(window.windowTitle(), QString("Mic/Line Amps"));
    QCOMPARE(window.size(), QSize(1174, 577));
    QCOMPARE(window.minimumSize(), QSize(64, 64));
    QVERIFY(window.isWindow());
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window.isVisible());
}

// addRow formats each row name as "name(index)", so a failing row says which array element it
// checked.
void tst_micampwindow::placesEveryControl_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("geometry");
    const auto row = [](const char* name, int index, QRect geometry) {
        QTest::addRow("%s(%d)", name, index) << QString(name) << index << geometry;
    };
    row("Label1", 0, {8, 24, 54, 20});
    row("Label4", 0, {4, 114, 58, 20});
    row("Label5", 0, {4, 151, 58, 20});
    row("GroupBox1", 0, {65, 2, 89, 178});
    row("GroupBox8", 0, {812, 2, 89, 178});
    row("kmicline", 0, {76, 24, 65, 20});
    // kmute element 7 sits at x 823, eleven pixels inside GroupBox8 at 812, the same offset as
    // kmicline 0 at 76 inside GroupBox1 at 65, so element i lies in the i-th mic box.
    row("kmute", 7, {823, 54, 65, 20});
    row("kphase", 3, {396, 84, 65, 20});
    row("kphantom", 5, {609, 114, 65, 20});
    row("mlgain", 2, {283, 144, 80, 33});
    row("tslot", 0, {919, 3, 137, 33});
    row("slot", 0, {1045, 3, 103, 36});
    row("message", 0, {926, 44, 228, 132});
    row("Label6", 0, {8, 227, 54, 20});
    row("Label7", 0, {4, 265, 58, 20});
    row("GroupBox9", 0, {65, 193, 89, 111});
    row("GroupBox12", 0, {385, 193, 89, 111});
    // One name spans rows: GroupBox9 index 6 is in the top output row at y 193, index 7 starts the
    // next row at y 325, and index 20 is in the bottom row at y 456.
    row("GroupBox9", 6, {812, 193, 89, 111});
    row("GroupBox9", 7, {64, 325, 89, 111});
    row("GroupBox0", 0, {811, 325, 89, 111});
    row("GroupBox13", 0, {384, 456, 89, 111});
    row("GroupBox9", 20, {811, 456, 89, 111});
    row("aoutmute", 0, {76, 227, 65, 20});
    row("aoutmute", 15, {822, 359, 65, 20});
    row("aoutgain", 0, {70, 259, 80, 33});
    row("aoutgain", 23, {816, 522, 80, 33});
    row("tslot1", 0, {919, 194, 137, 33});
    row("d2a1", 0, {1052, 194, 96, 36});
    row("aoutmessage", 0, {926, 232, 228, 65});
    row("Label8", 0, {7, 359, 54, 20});
    row("Label9", 0, {3, 397, 58, 20});
    row("tslot11", 0, {918, 328, 137, 33});
    row("d2a2", 0, {1051, 328, 96, 36});
    row("aoutmessage1", 0, {925, 366, 228, 65});
    row("Label10", 0, {7, 490, 54, 20});
    row("Label11", 0, {3, 528, 58, 20});
    row("tslot111", 0, {919, 464, 137, 33});
    row("d2a3", 0, {1052, 464, 96, 36});
    row("aoutmessage11", 0, {926, 502, 228, 65});
}

// Comparing objectName checks that control returns the named widget itself and not a container
// around it.
void tst_micampwindow::placesEveryControl() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QRect, geometry);
    orvik::MicampState state;
    MicampWindow window(state);
    QWidget* control = window.control(name, index);
    QVERIFY(control);
    QCOMPARE(control->objectName(), name);
    QCOMPARE(control->geometry(), geometry);
}

// Each of these yields nullptr instead of asserting: indices past the eight mic arrays (8), past
// the 24 output mutes (24), a negative index, indices above 21 for GroupBox9, any index other than
// 0 on a single control, and an unknown name.
void tst_micampwindow::indexWithoutControlYieldsNone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("kmicline(8)") << "kmicline" << 8;
    QTest::newRow("mlgain(8)") << "mlgain" << 8;
    QTest::newRow("aoutmute(24)") << "aoutmute" << 24;
    QTest::newRow("aoutgain(-1)") << "aoutgain" << -1;
    QTest::newRow("GroupBox9(21)") << "GroupBox9" << 21;
    QTest::newRow("slot(1)") << "slot" << 1;
    QTest::newRow("unknown name") << "kvolume" << 0;
}

void tst_micampwindow::indexWithoutControlYieldsNone() {
    QFETCH(QString, name);
    QFETCH(int, index);
    orvik::MicampState state;
    MicampWindow window(state);
    QCOMPARE(window.control(name, index), nullptr);
}

// The same name carries different captions by index, and captions repeat across rows: GroupBox9
// index 0 and index 14 both read "Alg Out 1".
void tst_micampwindow::groupBoxesAreCaptioned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("GroupBox1") << "GroupBox1" << 0 << "Mic/Line 1";
    QTest::newRow("GroupBox8") << "GroupBox8" << 0 << "Mic/Line 8";
    QTest::newRow("GroupBox9(0)") << "GroupBox9" << 0 << "Alg Out 1";
    QTest::newRow("GroupBox12") << "GroupBox12" << 0 << "Alg Out 4";
    QTest::newRow("GroupBox9(7)") << "GroupBox9" << 7 << "Alg Out 9";
    QTest::newRow("GroupBox0") << "GroupBox0" << 0 << "Alg Out 16";
    QTest::newRow("GroupBox9(14)") << "GroupBox9" << 14 << "Alg Out 1";
    QTest::newRow("GroupBox13") << "GroupBox13" << 0 << "Alg Out 4";
}

void tst_micampwindow::groupBoxesAreCaptioned() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, title);
    orvik::MicampState state;
    MicampWindow window(state);
    auto* box = qobject_cast<QGroupBox*>(window.control(name, index));
    QVERIFY(box);
    QCOMPARE(box->title(), title);
}

// All 32 mic keys, four arrays of eight, start with the designer caption and unlit.
void tst_micampwindow::startsInTheDesignState() {
    orvik::MicampState state;
    MicampWindow window(state);
    for (const char* array : {"kmicline", "kmute", "kphase", "kphantom"}) {
        for (int i = 0; i < 8; ++i) {
            qzkey* key = window.key(array, i);
            QVERIFY(key);
            QCOMPARE(key->caption(), QString("Caption"));
            QVERIFY(!key->lit());
        }
    }
    qzkey* key = window.key("aoutmute", 23);
    QCOMPARE(key->caption(), QString("Caption"));
    QCOMPARE(key->litcolor(), QColor("#80FF80"));
    QCOMPARE(key->textsize(), 11);
    QCOMPARE(key->focusPolicy(), Qt::NoFocus);
    QCOMPARE(window.label("mlgain", 7)->text(), QString("00"));
    QCOMPARE(window.label("mlgain", 7)->font().pixelSize(), 20);
    QCOMPARE(window.label("aoutgain", 0)->text(), QString("00"));
    QCOMPARE(window.label("tslot")->text(), QString("Module"));
    QCOMPARE(window.label("tslot")->font().pixelSize(), 30);
    QCOMPARE(window.label("Label3")->text(), QString("Phase"));
    QVERIFY(window.label("Label3")->alignment().testFlag(Qt::AlignRight));
    for (const char* name : {"slot", "d2a1", "d2a2", "d2a3"}) {
        QCOMPARE(window.label(name)->text(), QString("?"));
    }
    GridView* message = window.grid("message");
    QCOMPARE(message->model()->headerData(0, Qt::Horizontal).toString(), QString("Message"));
    QCOMPARE(cellText(message, 5, 0), QString("Linegain"));
    QCOMPARE(cellText(window.grid("aoutmessage11"), 1, 0), QString("Gain"));
}

// Output commands name a module and a channel. Module A channel 3 lands at aoutgain index 2, and
// module B channel 1 lands at index 8, so each module covers a row of eight. A module's letter is
// shown in d2a1 or d2a2, depending on whether it was named first or second, and slot shows the
// module of the most recent command.
void tst_micampwindow::showsWhatCommandsChange() {
    orvik::MicampState state;
    MicampWindow window(state);
    window.state().Setmode("5,2,0");
    window.state().Setmicgain("5,2,30");
    window.state().Setmute("5,8,1");
    // A second mute with value 2 overrides the first; the key shows "?" and stays lit, so only the
    // last value counts.
    window.state().Setmute("5,8,2");
    window.state().Setaoutgain("A,3,12");
    window.state().Setaoutgain("B,1,7");
    window.state().Setaoutmute("B,1,1");

    QCOMPARE(window.key("kmicline", 1)->caption(), QString("Line"));
    QVERIFY(window.key("kmicline", 1)->lit());
    QCOMPARE(window.label("mlgain", 1)->text(), QString("??"));
    QCOMPARE(window.key("kmute", 7)->caption(), QString("?"));
    QVERIFY(window.key("kmute", 7)->lit());
    QCOMPARE(window.label("d2a1")->text(), QString("A"));
    QCOMPARE(window.label("d2a2")->text(), QString("B"));
    QCOMPARE(window.label("aoutgain", 2)->text(), QString("12"));
    QCOMPARE(window.label("aoutgain", 8)->text(), QString("7"));
    QCOMPARE(window.key("aoutmute", 8)->caption(), QString("Mute"));
    QVERIFY(window.key("aoutmute", 8)->lit());
    QCOMPARE(window.label("slot")->text(), QString("B"));
    // Each command kind has its own message row, and column 1 keeps the arguments of the last such
    // command: row 4 holds the mic gain string.
    QCOMPARE(cellText(window.grid("message"), 4, 1), QString("5,2,30"));
    QCOMPARE(cellText(window.grid("aoutmessage"), 0, 1), QString("B,1,1"));

    window.state().Setmode("5,2,1");
    QCOMPARE(window.key("kmicline", 1)->caption(), QString("Mic"));
    QVERIFY(!window.key("kmicline", 1)->lit());
    QCOMPARE(window.label("mlgain", 1)->text(), QString("30"));
}

// Module names arrive as raw bytes. Valid UTF-8 is expected decoded as UTF-8, and the other row is
// expected read as Latin-1.
void tst_micampwindow::showsProtocolBytesAsPlainText_data() {
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
    QTest::newRow("Latin-1") << QByteArray("caf\xE9") << QString::fromLatin1("caf\xE9");
    QTest::newRow("markup") << QByteArray("<b>A</b>") << QString("<b>A</b>");
}

void tst_micampwindow::showsProtocolBytesAsPlainText() {
    QFETCH(QByteArray, module);
    QFETCH(QString, shown);
    orvik::MicampState state;
    MicampWindow window(state);
    window.state().Setaoutgain(module.toStdString() + ",1,0");
    QCOMPARE(window.label("d2a1")->text(), shown);
    // Plain text format keeps markup such as "<b>A</b>" from rendering bold.
    QCOMPARE(window.label("d2a1")->textFormat(), Qt::PlainText);
}

// Channel 9 is past kphase's eight keys, so Setphase throws MissingControl. By then the slot label
// and message row already show the command, while the last phase key keeps its design caption.
void tst_micampwindow::failedCommandLeavesTheKeys() {
    orvik::MicampState state;
    MicampWindow window(state);
    QVERIFY_THROWS_EXCEPTION(orvik::MissingControl, window.state().Setphase("5,9,1"));
    QCOMPARE(window.label("slot")->text(), QString("5"));
    QCOMPARE(cellText(window.grid("message"), 2, 1), QString("5,9,1"));
    QCOMPARE(window.key("kphase", 7)->caption(), QString("Caption"));
}

// Widening by 100 pixels widens every message grid from 228 to 328 without changing its height or
// position. Keys and module labels keep their rects.
void tst_micampwindow::gridsWidenWithTheWindow() {
    orvik::MicampState state;
    MicampWindow window(state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect keyBefore = window.control("kmute", 7)->geometry();
    const QRect slotBefore = window.control("d2a3")->geometry();

    window.resize(1274, 600);
    QTRY_COMPARE(window.grid("message")->geometry(), QRect(926, 44, 328, 132));
    QCOMPARE(window.grid("aoutmessage")->geometry(), QRect(926, 232, 328, 65));
    QCOMPARE(window.grid("aoutmessage1")->geometry(), QRect(925, 366, 328, 65));
    QCOMPARE(window.grid("aoutmessage11")->geometry(), QRect(926, 502, 328, 65));
    QCOMPARE(window.control("kmute", 7)->geometry(), keyBefore);
    QCOMPARE(window.control("d2a3")->geometry(), slotBefore);

    // 274 pixels narrower than the design width would make the grid width 228 - 274, which is
    // negative; the result is clamped at 0.
    window.resize(900, 577);
    QTRY_COMPARE(window.grid("message")->width(), 0);
}

// Pressing and releasing a key only toggles kdown. Its lit flag, its caption and the state's own
// record for kmute 0 stay as Setmute left them.
void tst_micampwindow::clickingAKeyChangesNothing() {
    orvik::MicampState state;
    MicampWindow window(state);
    window.state().Setmute("1,1,1");
    qzkey* key = window.key("kmute", 0);
    QTest::mousePress(key, Qt::LeftButton);
    QVERIFY(key->kdown());
    QTest::mouseRelease(key, Qt::LeftButton);
    QVERIFY(!key->kdown());
    QVERIFY(key->lit());
    QCOMPARE(key->caption(), QString("Mute"));
    QVERIFY(window.state().key(orvik::KeyArray::kmute, 0).lit());
}

QTEST_MAIN(tst_micampwindow)
#include "tst_micampwindow.moc"
