/*
 * Tests the Edit and Quit actions that buildMainMenu adds to a main window, looking them up by
 * object name. Program builds a window with two text fields, a button and a second top-level
 * window that holds its own field. init clears the clipboard and creates a new Program for every
 * test and data row. The tests check that Undo, Cut, Copy, Paste and Clear are enabled according
 * to the focused field's state and the clipboard, and that Ctrl+Q quits from either window.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "MainMenu.h"

using orvik::buildMainMenu;

namespace {

// Also sets the order in which enabledItems reports names, so expected lists must follow it.
const QStringList editItems{"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear"};

// One data row: its label, the clipboard text set before the window is shown, a step that changes
// the focused field, and the items expected to be enabled.
struct FieldCase {
    const char* name;
    QString clipboard;
    std::function<void(QLineEdit&)> prepare;  // on a focused field holding "gain"
    QStringList enabled;
};

// Built once. Data rows carry only an index into this table, and the test looks the case up again
// by that index.
const std::vector<FieldCase>& fieldCases() {
    static const std::vector<FieldCase> table{
        {"text, no selection, empty clipboard", "", [](QLineEdit&) {}, {}},
        {"text, no selection, clipboard text", "x", [](QLineEdit&) {}, {"EditPaste"}},
        {"empty field", "x", [](QLineEdit& f) { f.setText(""); }, {"EditPaste"}},
        {"selection",
         "",
         [](QLineEdit& f) { f.selectAll(); },
         {"EditCut", "EditCopy", "EditClear"}},
        {"typed text", "", [](QLineEdit& f) { QTest::keyClicks(&f, "7"); }, {"EditUndo"}},
        {"typed then selected",
         "x",
         [](QLineEdit& f) {
             QTest::keyClicks(&f, "7");
             f.setSelection(0, 2);
         },
         {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear"}},
        {"read-only with selection",
         "x",
         [](QLineEdit& f) {
             f.setReadOnly(true);
             f.selectAll();
         },
         {"EditCopy"}},
        {"password with selection",
         "",
         [](QLineEdit& f) {
             f.setEchoMode(QLineEdit::Password);
             f.selectAll();
         },
         {"EditClear"}},
    };
    return table;
}

// A main window with the menu bar and two text fields, and a second top-level
// window like the Mic/Line Amps window, with a field of its own.
struct Program {
    QMainWindow main;
    // The widgets below are parented to main and are deleted with it. main is declared first so
    // that it exists before these initializers take its address.
    QWidget* central = new QWidget(&main);
    QLineEdit* field = new QLineEdit("gain", central);
    QLineEdit* otherField = new QLineEdit("other", central);
    QPushButton* button = new QPushButton("button", central);
    // A child of main that is still its own top-level window because of Qt::Window.
    QWidget* amps = new QWidget(&main, Qt::Window);
    QLineEdit* ampsField = new QLineEdit("amps", amps);

    Program() {
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(field);
        layout->addWidget(otherField);
        layout->addWidget(button);
        main.setCentralWidget(central);
        buildMainMenu(&main);
    }

    QAction* item(const QString& name) { return main.findChild<QAction*>(name); }

    // Tests the five names in editItems order and keeps those that are enabled.
    QStringList enabledItems() {
        QStringList names;
        for (const QString& name : editItems) {
            if (item(name)->isEnabled()) names << name;
        }
        return names;
    }
};

}  // namespace

class tst_mainmenu : public QObject {
    Q_OBJECT

    std::unique_ptr<Program> program;

    // The edit state follows keyboard focus, which needs main to be the active window. Returns
    // false if it never becomes active.
    bool showMain() {
        program->main.show();
        program->main.activateWindow();
        return QTest::qWaitForWindowActive(&program->main);
    }

private slots:
    void init() {
        // Cleared before each Program is built, so text left over from an earlier test cannot
        // enable Paste.
        QGuiApplication::clipboard()->clear();
        program = std::make_unique<Program>();
    }
    void cleanup() { program.reset(); }

    void editItemsFollowTheFocusedField_data() {
        QTest::addColumn<int>("caseIndex");
        for (std::size_t i = 0; i < fieldCases().size(); ++i) {
            QTest::newRow(fieldCases()[i].name) << static_cast<int>(i);
        }
    }

    void editItemsFollowTheFocusedField() {
        QFETCH(int, caseIndex);
        const FieldCase& c = fieldCases()[static_cast<std::size_t>(caseIndex)];
        QGuiApplication::clipboard()->setText(c.clipboard);
        QVERIFY(showMain());
        program->field->setFocus();
        // Focus arrives through events, so the wait retries until the field has it.
        QTRY_VERIFY(program->field->hasFocus());
        c.prepare(*program->field);
        QCOMPARE(program->enabledItems(), c.enabled);
    }

    // Moving focus to a button disables all five items, even though the field it left still holds
    // a selection.
    void nothingIsEnabledWithoutAFocusedField() {
        QGuiApplication::clipboard()->setText("x");
        QVERIFY(showMain());
        program->field->setFocus();
        program->field->selectAll();
        // This first confirms that the selection had enabled items, so the later empty list comes
        // from the focus change.
        QTRY_VERIFY(!program->enabledItems().isEmpty());
        program->button->setFocus();
        QTRY_VERIFY(program->button->hasFocus());
        QCOMPARE(program->enabledItems(), QStringList());
    }

    // A walk through the states. A selection in the focused field enables Cut, Copy and Clear.
    // Focusing the other field, with nothing selected, enables nothing, and selecting in the
    // unfocused field changes nothing. Clipboard text then enables Paste.
    void itemsFollowFocusMovesAndTheClipboard() {
        QVERIFY(showMain());
        program->field->setFocus();
        program->field->selectAll();
        QTRY_COMPARE(program->enabledItems(), (QStringList{"EditCut", "EditCopy", "EditClear"}));
        program->otherField->setFocus();
        program->otherField->deselect();
        QTRY_VERIFY(program->otherField->hasFocus());
        QCOMPARE(program->enabledItems(), QStringList());
        // The first field's selection no longer counts once it lost the focus.
        program->field->setSelection(0, 1);
        QCOMPARE(program->enabledItems(), QStringList());
        QGuiApplication::clipboard()->setText("pasted");
        QCOMPARE(program->enabledItems(), QStringList{"EditPaste"});
        program->item("EditPaste")->trigger();
        // The field's cursor sat after "other", so Paste appends and gives "otherpasted". Undo
        // becomes available as well.
        QCOMPARE(program->otherField->text(), QStringLiteral("otherpasted"));
        QCOMPARE(program->enabledItems(), (QStringList{"EditUndo", "EditPaste"}));
    }

    void quitShortcutWorksInEveryWindow_data() {
        QTest::addColumn<bool>("fromAmpsWindow");
        QTest::newRow("main window") << false;
        QTest::newRow("second top-level window") << true;
    }

    // Ctrl+Q is sent to a field in either the main window or the second window, and in both cases
    // main closes.
    void quitShortcutWorksInEveryWindow() {
        QFETCH(bool, fromAmpsWindow);
        QVERIFY(showMain());
        QWidget* target = program->field;
        if (fromAmpsWindow) {
            program->amps->show();
            QVERIFY(QTest::qWaitForWindowExposed(program->amps));
            program->amps->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), program->amps);
            target = program->ampsField;
        }
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!program->main.isVisible());
    }
};

QTEST_MAIN(tst_mainmenu)
#include "tst_mainmenu.moc"
