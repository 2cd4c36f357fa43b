/*
 * Keeps a small note in the lower right corner of a log view's viewport that shows how many older
 * rows the log has dropped. A timer polls the log's count every refreshMs and updates the note
 * only when the count changes. An event filter on the viewport moves the note back into the corner
 * whenever the viewport is resized.
 */
#include "DroppedRowsNote.h"

#include <QEvent>

#include "LogView.h"
#include "grid/MessageLog.h"

namespace orvik {

namespace {

constexpr int notePixelSize = 10;

}  // namespace

DroppedRowsNote::DroppedRowsNote(const MessageLog& log, LogView* view)
    : QLabel(view->viewport()), log_(log) {
    setObjectName(view->objectName() + QStringLiteral("Dropped"));
    setTextFormat(Qt::PlainText);
    // Clicks pass through the note to the rows under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);
    setMargin(1);
    QFont small = font();
    small.setPixelSize(notePixelSize);
    setFont(small);
    hide();
    parentWidget()->installEventFilter(this);
    refreshTimer_.setInterval(refreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &DroppedRowsNote::refresh);
    refreshTimer_.start();
}

void DroppedRowsNote::refresh() {
    const std::uint64_t dropped = log_.dropped();
    // shown_ starts at 0, so the note stays hidden until the log first drops a row.
    if (dropped == shown_) return;
    shown_ = dropped;
    if (dropped == 0) {
        hide();
        return;
    }
    setText(dropped == 1 ? QStringLiteral("1 older row dropped")
                         : QStringLiteral("%1 older rows dropped").arg(dropped));
    // Sized to the new text before it is placed, since place uses its width and height.
    adjustSize();
    place();
    show();
}

bool DroppedRowsNote::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void DroppedRowsNote::place() {
    const QSize room = parentWidget()->size();
    // Right and bottom edges meet the viewport's edges; a note wider than the viewport has a
    // negative x.
    move(room.width() - width(), room.height() - height());
}

}  // namespace orvik
