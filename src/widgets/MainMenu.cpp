/*
 * Fills the main window's menu bar with a File menu that closes the window and an Edit menu whose
 * items act on whichever QLineEdit has the keyboard focus. Each Edit item stores a QLineEdit
 * member function and calls it on the focused field when triggered. The object names follow the
 * design's menu names.
 */
#include "MainMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>

namespace orvik {

namespace {

// Runs an edit operation on the text field that has the focus, if any.
template <typename Operation>
void onFocusedField(Operation operation) {
    // qobject_cast gives null when nothing has focus or when the focused widget is not a
    // QLineEdit, and then the item does nothing.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) (field->*operation)();
}

template <typename Operation>
QAction* editItem(QMenu* menu, const char* name, const QString& text, QKeySequence shortcut,
                  Operation operation) {
    // The member pointer is captured by value, so the action keeps working after this function
    // returns.
    QAction* item = menu->addAction(text, [operation] { onFocusedField(operation); });
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    return item;
}

}  // namespace

void buildMainMenu(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("UntitledMenu2"));
    // Quit closes the window instead of quitting the application, so the window's own close
    // handling runs.
    QAction* quit = file->addAction(QStringLiteral("Quit"), window, &QWidget::close);
    quit->setObjectName(QStringLiteral("FileQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("UntitledMenu0"));
    editItem(edit, "EditUndo", QStringLiteral("Undo"), QKeySequence::Undo, &QLineEdit::undo);
    edit->addSeparator()->setObjectName(QStringLiteral("UntitledMenu1"));
    editItem(edit, "EditCut", QStringLiteral("Cut"), QKeySequence::Cut, &QLineEdit::cut);
    editItem(edit, "EditCopy", QStringLiteral("Copy"), QKeySequence::Copy, &QLineEdit::copy);
    editItem(edit, "EditPaste", QStringLiteral("Paste"), QKeySequence::Paste, &QLineEdit::paste);
    // The empty key sequence gives Clear no shortcut; del removes the selected text.
    editItem(edit, "EditClear", QStringLiteral("Clear"), QKeySequence(), &QLineEdit::del);
}

}  // namespace orvik
