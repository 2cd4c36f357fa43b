/*
 * Paints a MessageLog as a scrolling list with one band per log row. Only the rows inside the
 * viewport are drawn, and from each row's first cell only as many characters as could fit. The log
 * reports its changes through the CellGridObserver hooks at the bottom. Those hooks keep the
 * selected index on the same row, then call changed(), which uses a single-shot timer to merge
 * repaints and scroll-range updates. Once gridDestroyed clears log_, the methods that read the log
 * behave as if it were empty.
 */
#include "LogView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "CellGridModel.h"
#include "grid/MessageLog.h"

namespace orvik {

namespace {

// Pixels kept clear at the left and right of each row's text; also subtracted from the width used
// for counting and eliding.
constexpr int textMargin = 3;

// No row can show more characters than fit at the width of the narrowest one;
// only those are decoded and measured, however long the row.
int charactersInSight(const QFontMetrics& metrics, int widthPixels) {
    // Starts from the average width and lowers it to the thinnest of a few thin glyphs. Example:
    // width 190 and narrowest 3 gives 190 / 3 + 2 = 65 characters, so the result is always at
    // least 2.
    int narrowest = metrics.averageCharWidth();
    for (const QChar c : QStringLiteral(" .,:;'|!ijl")) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
    }
    // The max calls keep a negative width (viewport narrower than the margins) and a zero-width
    // glyph from breaking the division.
    return std::max(widthPixels, 0) / std::max(narrowest, 1) + 2;
}

// Decodes at most characters * 4 bytes, so the cost does not depend on how long the row is.
QString startOf(std::string_view bytes, int characters) {
    // A character is at most four bytes of UTF-8.
    QString text = CellGridModel::displayPrefix(bytes, static_cast<std::size_t>(characters) * 4);
    if (text.size() <= characters) return text;
    // If the last kept unit is a high surrogate, it is dropped too so a surrogate pair is not
    // split; characters is at least 2, so the index is valid.
    text.truncate(text.at(characters - 1).isHighSurrogate() ? characters - 1 : characters);
    // The ellipsis marks the cut; elidedText in paintEvent may still shorten the text to the real
    // pixel width.
    return text + QChar(0x2026);
}

}  // namespace

LogView::LogView(MessageLog& log, QWidget* parent) : QAbstractScrollArea(parent), log_(&log) {
    // Keys reach the view only after it has been clicked; the horizontal bar is off because long
    // rows are elided rather than scrolled.
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Single-shot with a refreshMs (40 ms) interval: each start gives exactly one refresh when it
    // ends.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(refreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &LogView::refresh);
    // From here on the log calls the private hooks below; the destructor undoes this.
    log_->setObserver(this);
    updateScrollRange();
}

LogView::~LogView() {
    // If the log went first, gridDestroyed has already nulled log_, so a dead log is never called.
    if (log_) log_->setObserver(nullptr);
}

// Row height comes from the font metrics, so the scroll range must be recomputed along with the
// repaint.
void LogView::setTextSize(int pixels) {
    QFont textFont = font();
    textFont.setPixelSize(pixels);
    setFont(textFont);
    updateScrollRange();
    viewport()->update();
}

// Example: a font 15 px high gives 19 px rows.
int LogView::rowHeight() const { return fontMetrics().height() + 4; }

int LogView::rowAt(int y) const {
    if (!log_) return -1;
    // Turns viewport y into content y. Example: scroll 38, y 5, row height 19 gives 43 / 19 = row
    // 2.
    const int row = (verticalScrollBar()->value() + y) / rowHeight();
    return y >= 0 && row < log_->rowCount() ? row : -1;
}

void LogView::refresh() {
    // Stopping the timer keeps a pending merged update from running a second time.
    refreshTimer_.stop();
    updateScrollRange();
    viewport()->update();
}

// The first change after a quiet spell shows at once; later ones wait for the frame.
void LogView::changed() {
    // While the timer runs, later changes rely on the refresh at its timeout, so a burst of
    // inserts costs one range update per interval.
    if (refreshTimer_.isActive()) return;
    refreshTimer_.start();
    viewport()->update();
    updateScrollRange();
}

void LogView::updateScrollRange() {
    const int rows = log_ ? log_->rowCount() : 0;
    // Multiplied in 64 bits so a very long log cannot overflow int. Example: 10 rows of 19 px in a
    // 100 px viewport gives a range of 0 to 90.
    const qint64 content = qint64{rows} * rowHeight();
    const qint64 room = content - viewport()->height();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight());
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(room, 0, INT_MAX)));
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (!log_) return;
    const int height = rowHeight();
    const int offset = verticalScrollBar()->value();
    // first and last are the rows cut by the top and bottom edges. An empty log gives last = -1,
    // so the loop does not run.
    const int first = offset / height;
    const int last = std::min(log_->rowCount() - 1, (offset + viewport()->height()) / height);
    const int width = viewport()->width() - 2 * textMargin;
    const int characters = charactersInSight(fontMetrics(), width);
    for (int row = first; row <= last; ++row) {
        // Rows start at row * height - offset, so the top row may be partly above the viewport.
        const QRect place(0, row * height - offset, viewport()->width(), height);
        if (row == selected_) {
            painter.fillRect(place, palette().highlight());
            painter.setPen(palette().highlightedText().color());
        } else {
            painter.setPen(palette().text().color());
        }
        // Only column 0 is shown; startOf cuts it roughly, then elidedText fits it to the pixel
        // width.
        const QString text = startOf(log_->cellText(row, 0), characters);
        painter.drawText(place.adjusted(textMargin, 0, -textMargin, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text, Qt::ElideRight, width));
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    // A click below the last row yields -1 and clears the selection. Unlike selectRow, it does not
    // scroll.
    selected_ = rowAt(event->position().toPoint().y());
    viewport()->update();
    QAbstractScrollArea::mousePressEvent(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    const int rows = log_ ? log_->rowCount() : 0;
    // A page is the number of whole rows in sight minus one, at least 1. Example: 100 px / 19 px =
    // 5, so 4.
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    // With no selection, Up and Down first select the top visible row instead of moving from it.
    const int from = selected_ >= 0 ? selected_ : firstRowInSight();
    int to = 0;
    switch (event->key()) {
        case Qt::Key_Up:
            to = selected_ >= 0 ? from - 1 : from;
            break;
        case Qt::Key_Down:
            to = selected_ >= 0 ? from + 1 : from;
            break;
        case Qt::Key_PageUp:
            to = from - page;
            break;
        case Qt::Key_PageDown:
            to = from + page;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = rows - 1;
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // Clamping keeps PageUp, PageDown and End inside the log; with an empty log nothing is
    // selected, but the key is still accepted.
    if (rows > 0) selectRow(std::clamp(to, 0, rows - 1));
    event->accept();
}

void LogView::selectRow(int row) {
    // Out-of-range rows, and any row once the log is gone, give -1, which does not scroll.
    selected_ = log_ && row >= 0 && row < log_->rowCount() ? row : -1;
    if (selected_ >= 0) scrollToRow(selected_);
    viewport()->update();
}

int LogView::firstRowInSight() const { return verticalScrollBar()->value() / rowHeight(); }

void LogView::scrollToRow(int row) {
    // The range is refreshed first so a row added while the timer waits can still be reached.
    // Example: row 10 at 19 px spans 190 to 209; at value 0 with a 100 px viewport, the value
    // becomes 109.
    updateScrollRange();
    const qint64 top = qint64{row} * rowHeight();
    const qint64 bottom = top + rowHeight();
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(static_cast<int>(top));
    } else if (bottom > qint64{bar->value()} + viewport()->height()) {
        bar->setValue(static_cast<int>(bottom - viewport()->height()));
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Viewport height sets both the range maximum and the page step.
    updateScrollRange();
}

// Nothing is prepared before a change; the index is adjusted after it.
void LogView::rowsAboutToBeInserted(int, int) {}

void LogView::rowsInserted(int first, int count) {
    // Example: selected 5, two rows inserted at 3, selection becomes 7, the same row.
    if (selected_ >= first) selected_ += count;
    changed();
}

void LogView::rowsAboutToBeRemoved(int, int) {}

void LogView::rowsRemoved(int first, int count) {
    // Example: two rows removed at 3; selected 6 becomes 4, and selected 4 was removed, so it
    // becomes -1.
    if (selected_ >= first + count) {
        selected_ -= count;
    } else if (selected_ >= first) {
        selected_ = -1;
    }
    changed();
}

void LogView::cellChanged(int, int) { changed(); }

void LogView::aboutToReset() {}

void LogView::reset() {
    // After a reset the old index no longer names the same row.
    selected_ = -1;
    changed();
}

void LogView::gridDestroyed() {
    log_ = nullptr;
    selected_ = -1;
    // Refreshes at once, without the timer, so the range drops to zero and the view clears.
    refresh();
}

}  // namespace orvik
