/*
 * Builds the File and Edit menus. Each Edit item is bound to a QLineEdit member function and calls
 * it on whichever line edit has the focus at the moment it is triggered. EditItems, a QObject
 * owned by the Edit menu, follows that field. It reconnects to the field's text and selection
 * signals as the focus moves. On those signals, on clipboard changes and when the menu opens, it
 * recomputes which items are enabled.
 */
#include "MainMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

namespace orvik {

namespace {

// Null when nothing has focus or the focus is not a line edit.
QLineEdit* focusedField() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// Runs an edit operation on the text field that has the focus, if any.
template <typename Operation>
void onFocusedField(Operation operation) {
    if (QLineEdit* field = focusedField()) (field->*operation)();
}

template <typename Operation>
QAction* editItem(QMenu* menu, const char* name, const QString& text, QKeySequence shortcut,
                  Operation operation) {
    // The field is looked up when the item fires, not when it is built, so a shortcut acts on
    // whatever field is focused then.
    QAction* item = menu->addAction(text, [operation] { onFocusedField(operation); });
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    return item;
}

// Keeps each Edit item enabled only while it can act on the focused text field:
// follows the focus, that field's text and selection, and the clipboard.
class EditItems : public QObject {
public:
    // Parented to the menu, so it lives as long as the menu and needs no other owner.
    EditItems(QMenu* menu, QAction* undo, QAction* cut, QAction* copy, QAction* paste,
              QAction* clear)
        : QObject(menu), undo_(undo), cut_(cut), copy_(copy), paste_(paste), clear_(clear) {
        // The focus arguments are ignored; the focused field is simply queried again.
        connect(qApp, &QApplication::focusChanged, this, [this] { follow(focusedField()); });
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditItems::refresh);
        connect(menu, &QMenu::aboutToShow, this, &EditItems::refresh);
        follow(focusedField());
    }

private:
    void follow(QLineEdit* field) {
        // Drops every connection from the old field to this object, so that field stops driving
        // refresh. QPointer has made field_ null if the field was deleted.
        if (field_) field_->disconnect(this);
        field_ = field;
        if (field_) {
            connect(field_, &QLineEdit::textChanged, this, &EditItems::refresh);
            connect(field_, &QLineEdit::selectionChanged, this, &EditItems::refresh);
        }
        refresh();
    }

    void refresh() {
        const bool writable = field_ && !field_->isReadOnly();
        const bool selection = field_ && field_->hasSelectedText();
        // A field that hides its text never hands it to the clipboard.
        const bool copyable = selection && field_->echoMode() == QLineEdit::Normal;
        undo_->setEnabled(field_ && field_->isUndoAvailable());
        cut_->setEnabled(copyable && writable);
        copy_->setEnabled(copyable);
        // Paste needs a writable field and non-empty clipboard text.
        paste_->setEnabled(writable && !QGuiApplication::clipboard()->text().isEmpty());
        // Clear calls QLineEdit::del, enabled here only while some text is selected.
        clear_->setEnabled(writable && selection);
    }

    QPointer<QLineEdit> field_;
    QAction* undo_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* clear_;
};

}  // namespace

void buildMainMenu(QMainWindow* window) {
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("UntitledMenu2"));
    // Quit closes the main window, whose closeEvent ends the application.
    QAction* quit = file->addAction(QStringLiteral("Quit"), window, &QWidget::close);
    quit->setObjectName(QStringLiteral("FileQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The Mic/Line Amps and meters windows are windows of their own.
    quit->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("UntitledMenu0"));
    QAction* undo =
        editItem(edit, "EditUndo", QStringLiteral("Undo"), QKeySequence::Undo, &QLineEdit::undo);
    edit->addSeparator()->setObjectName(QStringLiteral("UntitledMenu1"));
    QAction* cut =
        editItem(edit, "EditCut", QStringLiteral("Cut"), QKeySequence::Cut, &QLineEdit::cut);
    QAction* copy =
        editItem(edit, "EditCopy", QStringLiteral("Copy"), QKeySequence::Copy, &QLineEdit::copy);
    QAction* paste = editItem(edit, "EditPaste", QStringLiteral("Paste"), QKeySequence::Paste,
                              &QLineEdit::paste);
    QAction* clear =
        editItem(edit, "EditClear", QStringLiteral("Clear"), QKeySequence(), &QLineEdit::del);
    // Not stored anywhere; the menu, as its parent, owns it.
    new EditItems(edit, undo, cut, copy, paste, clear);
}

}  // namespace orvik
