/*
 * Tests the emulator's main window with a fresh emulator per test, started with false as the
 * second argument. The tests check the window's title, size and flags, and the position and text
 * of each left-column control. Lines run through the Test button or Return are handled locally and
 * never acknowledged. The other tests cover the clear buttons, the dropped-rows note on a capped
 * log, the menus, Edit acting on the focused field, quitting with exit code 0, and which controls
 * grow when the window is enlarged.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DroppedRowsNote.h"
#include "EmulatorFixture.h"
#include "LogView.h"
#include "grid/MessageLog.h"

using namespace orvik;

namespace {
const QString address = QStringLiteral("127.0.13.1");
}

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> emulator;

    // Searches the whole widget tree under the central widget by object name; returns nullptr when
    // none matches.
    QWidget* control(const QString& name) const {
        return emulator->centralWidget()->findChild<QWidget*>(name);
    }

    // Puts the line in the test field and clicks BevelButton2, which runs it as if it had arrived
    // but sends no acknowledgement anywhere.
    void pressTest(const QString& line) {
        emulator->controls().test->setText(line);
        QTest::mouseClick(emulator->controls().BevelButton2, Qt::LeftButton);
    }

private slots:
    void init() { emulator = startEmulator(address, false); }
    void cleanup() { emulator.reset(); }

    void windowHasItsDesignShape() {
        QCOMPARE(emulator->windowTitle(), QStringLiteral("Orvik Emulator 2"));
        QCOMPARE(emulator->centralWidget()->size(), QSize(1381, 609));
        QCOMPARE(emulator->minimumSize(), QSize(64, 64));
        QVERIFY(!(emulator->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(emulator->windowFlags() & Qt::WindowMinimizeButtonHint);
    }

    void leftColumnControlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        // Places are in central-widget coordinates, found through mapTo, so a control nested in a
        // group box or panel compares the same as a direct child.
        const struct {
            const char* name;
            QRect place;
            const char* text;
        } table[] = {
            {"StaticText1", {20, 14, 80, 21}, "UDP Address:"},
            {"chkpause", {236, 9, 66, 20}, "pause"},
            {"alive", {310, 9, 100, 20}, "alive"},
            {"taddress", {20, 36, 147, 22}, "192.168.0.255:10002"},
            {"kclear", {171, 36, 60, 22}, "Clear-All"},
            {"GroupBox1", {238, 33, 180, 60}, "Cell Text"},
            {"Label1", {253, 65, 154, 20}, ""},
            {"taddress2", {21, 64, 147, 22}, "192.168.0.255:10002"},
            {"lb1", {20, 91, 195, 100}, ""},
            {"macaddressfield", {236, 98, 148, 20}, "mac"},
            {"subnetmaskfield", {236, 116, 156, 20}, "mask"},
            {"ipaddressfield", {236, 136, 148, 20}, "ip"},
            {"bcast", {236, 158, 156, 20}, "bcast"},
            {"net", {20, 198, 122, 20}, ""},
            {"BevelButton2", {179, 198, 60, 22}, "Test"},
            {"test", {251, 196, 149, 22}, ""},
            {"kclosetcp", {20, 230, 69, 20}, "Close"},
            {"BevelButton4", {99, 230, 60, 22}, "Clear"},
            {"BevelButton8", {171, 230, 92, 22}, "Meters"},
            {"BevelButton7", {279, 230, 92, 22}, "Mic Amps"},
            {"rxlb", {8, 255, 392, 201}, ""},
            {"BevelButton1", {104, 454, 60, 22}, "Clear"},
            {"sysdelay", {240, 456, 160, 20}, "Sysdelay"},
            {"GroupBox3", {8, 461, 392, 136}, "Links"},
            {"lblink", {17, 485, 375, 105}, ""},
            {"TabPanel1", {430, 3, 944, 594}, ""},
        };
        for (const auto& row : table) {
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.place
                                    << QString::fromLatin1(row.text);
        }
    }

    void leftColumnControlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        QWidget* widget = control(name);
        QVERIFY2(widget, qPrintable(name));
        const QPoint at = widget->mapTo(emulator->centralWidget(), QPoint(0, 0));
        QCOMPARE(QRect(at, widget->size()), place);
        // The text comes from whichever of these four types the widget is. A widget of any other
        // type must expect an empty string.
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget)) shown = field->text();
        if (auto* box = qobject_cast<QGroupBox*>(widget)) shown = box->title();
        QCOMPARE(shown, text);
    }

    void startsWithPauseOffAndEmptyNetworkChoice() {
        QVERIFY(!emulator->controls().chkpause->isChecked());
        QVERIFY(!emulator->controls().test->text().size());
    }

    // A Test line updates sysdelay and goes on top of rxlb. A keep-alive through Test raises the
    // alive label but adds no log row. The connected client receives nothing for either line.
    // Return in the field runs the line just as the button does.
    void testButtonRunsOneLineWithoutAcknowledgement() {
        Controller controller(address);
        pressTest("%ssystemdelay,12");
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:12"));
        QCOMPARE(QString::fromStdString(emulator->rxlb().text(0, 0)), QStringLiteral("%ssystemdelay,12"));
        const int logged = emulator->rxlb().rowCount();
        pressTest("?aliverequest");
        QCOMPARE(emulator->controls().alive->text(), QStringLiteral("alive 1"));
        QCOMPARE(emulator->rxlb().rowCount(), logged);
        QCOMPARE(controller.drain(150), QByteArray());
        emulator->controls().test->setText("%ssystemdelay,13");
        QTest::keyClick(emulator->controls().test, Qt::Key_Return);
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:13"));
    }

    // A failing line is still logged and opens the alert, and the Test button keeps working after
    // it.
    void testButtonSurvivesAFailingLine() {
        pressTest("%slabel,0,1009,X");
        QCOMPARE(QString::fromStdString(emulator->rxlb().text(0, 0)), QStringLiteral("%slabel,0,1009,X"));
        QVERIFY(emulator->alert().isOpen());
        pressTest("%ssystemdelay,1");
        QCOMPARE(emulator->controls().sysdelay->text(), QStringLiteral("sysdelay:1"));
    }

    // A sumcross line adds a link row, taking the count from 256 to 257. Each clear button is then
    // checked for what it resets and what it keeps.
    void clearButtonsResetWhatTheySay() {
        RoutingState& routing = emulator->routingState();
        pressTest("%slabel,0,977,Main L");
        pressTest("%slabel,0,1,Kick");
        pressTest("%ssumcross,300,1,1,0,0,1");
        QCOMPARE(routing.lblink().rowCount(), 257);

        // BevelButton1 removes the added link row but keeps the mixer entry and the rxlb rows.
        QTest::mouseClick(emulator->controls().BevelButton1, Qt::LeftButton);
        QCOMPARE(routing.lblink().rowCount(), 256);
        QCOMPARE(routing.lbmixer().text(0, 2), std::string("300:1"));
        QVERIFY(emulator->rxlb().rowCount() > 0);

        // BevelButton4 empties both logs and leaves the routing labels alone.
        QTest::mouseClick(emulator->controls().BevelButton4, Qt::LeftButton);
        QCOMPARE(emulator->rxlb().rowCount(), 0);
        QCOMPARE(emulator->lb1().rowCount(), 0);
        QCOMPARE(routing.lbmixer().text(0, 0), std::string("Main L"));

        pressTest("%ssumcross,300,1,1,0,0,1");
        // kclear empties rxlb, drops the extra link row, resets the mixer to "Sum Left" and blanks
        // column 2, yet the input label "Kick" survives.
        QTest::mouseClick(emulator->controls().kclear, Qt::LeftButton);
        QCOMPARE(emulator->rxlb().rowCount(), 0);
        QCOMPARE(routing.lblink().rowCount(), 256);
        QCOMPARE(routing.lbmixer().text(0, 0), std::string("Sum Left"));
        QCOMPARE(routing.lbmixer().text(0, 2), std::string());
        QCOMPARE(routing.lbin(0).text(1, 1), std::string("Kick"));
    }

    void aLogPastItsLimitSaysHowManyRowsWent() {
        emulator->rxlb().setLimits({3, 1 << 20});
        DroppedRowsNote* note = emulator->controls().rxlbDropped;
        note->refresh();
        QVERIFY(!note->isVisible());
        for (int i = 1; i <= 5; ++i) pressTest(QStringLiteral("%ssystemdelay,%1").arg(i));
        QCOMPARE(emulator->rxlb().rowCount(), 3);
        QCOMPARE(emulator->rxlb().text(2, 0), std::string("%ssystemdelay,3"));
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("2 older rows dropped"));
        QVERIFY(emulator->controls().rxlb->viewport()->rect().contains(note->geometry()));
        QVERIFY(!emulator->controls().lb1Dropped->isVisible());

        // A selected row keeps its selection while older rows go, and loses it when it goes.
        LogView* view = emulator->controls().rxlb;
        // Scans y from 0 down until rowAt reports the wanted row, then clicks there. The
        // comparison fails if the row is not visible.
        const auto clickRow = [view](int row) {
            int y = 0;
            while (y < view->viewport()->height() && view->rowAt(y) != row) ++y;
            QCOMPARE(view->rowAt(y), row);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, y));
        };
        clickRow(0);
        pressTest(QStringLiteral("%ssystemdelay,6"));
        QCOMPARE(view->selectedRow(), 1);
        QCOMPARE(emulator->rxlb().text(1, 0), std::string("%ssystemdelay,5"));
        // Row 2 is the oldest kept row. The next line drops it, and the selection becomes -1.
        clickRow(2);
        pressTest(QStringLiteral("%ssystemdelay,7"));
        QCOMPARE(view->selectedRow(), -1);

        QTest::mouseClick(emulator->controls().BevelButton4, Qt::LeftButton);
        QTRY_VERIFY(!note->isVisible());
    }

    void menusHoldTheirItemsInOrder() {
        const QList<QAction*> menus = emulator->menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("Edit"));
        const QList<QAction*> file = menus[0]->menu()->actions();
        QCOMPARE(file.size(), 1);
        QCOMPARE(file[0]->text(), QStringLiteral("Quit"));
        QCOMPARE(file[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QStringList edit;
        for (QAction* item : menus[1]->menu()->actions()) {
            // A separator becomes "-"; any other item becomes its text, a space and its shortcut,
            // so Clear, which has no shortcut, reads "Clear ".
            edit << (item->isSeparator() ? "-" : item->text() + " " + item->shortcut().toString());
        }
        QCOMPARE(edit, (QStringList{"Undo Ctrl+Z", "-", "Cut Ctrl+X", "Copy Ctrl+C", "Paste Ctrl+V",
                                    "Clear "}));
    }

    // The window must be active so the field truly has focus. Clear empties the selected text, and
    // Undo brings it back.
    void editMenuActsOnTheFocusedField() {
        emulator->show();
        QVERIFY(QTest::qWaitForWindowActive(emulator.get()));
        QLineEdit* field = emulator->controls().test;
        field->setText("%sgain,1,2");
        field->setFocus();
        field->selectAll();
        QAction* clear = emulator->findChild<QAction*>("EditClear");
        QVERIFY(clear);
        clear->trigger();
        QCOMPARE(field->text(), QString());
        emulator->findChild<QAction*>("EditUndo")->trigger();
        QCOMPARE(field->text(), QStringLiteral("%sgain,1,2"));
    }

    void closingTheWindowEndsTheProgramWithZero() {
        emulator->show();
        // The zero-delay timer runs the Quit action from inside exec, whose return value must be
        // 0.
        QTimer::singleShot(0, emulator.get(), [this] {
            emulator->findChild<QAction*>("FileQuit")->trigger();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // Growing by 200 by 100 takes the central widget from 1381×609 to 1581×709. TabPanel1 grows in
    // both directions, from 944×594 to 1144×694. GroupBox3 and lblink gain 100 in height only,
    // while rxlb and taddress keep their geometry.
    void enlargingGrowsOnlyTheAnchoredControls() {
        emulator->show();
        QWidget* central = emulator->centralWidget();
        emulator->resize(emulator->width() + 200, emulator->height() + 100);
        QTRY_COMPARE(central->size(), QSize(1581, 709));
        QCOMPARE(control("TabPanel1")->size(), QSize(1144, 694));
        QCOMPARE(control("GroupBox3")->size(), QSize(392, 236));
        QCOMPARE(control("lblink")->size(), QSize(375, 205));
        QCOMPARE(control("rxlb")->geometry(), QRect(8, 255, 392, 201));
        QCOMPARE(control("taddress")->geometry(), QRect(20, 36, 147, 22));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
