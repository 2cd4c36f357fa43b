/*
 * Adapts a TableSource to Qt's item views. It registers itself as the grid's observer and turns
 * the grid's notifications into model signals. Rows added at either end are counted as pending and
 * hidden from the views until flushPendingRows announces them in one insertion. Changed cells are
 * merged into one rectangle, and scheduleFlush times the next flush so that flushes come at most
 * once per flushInterval. Insertions in the middle, removals and resets flush everything first or
 * drop what is pending, so view rows always map to grid rows by adding pendingTop_.
 */
#include "CellGridModel.h"

#include <QStringDecoder>
#include <QTimer>
#include <algorithm>

#include "grid/TableSource.h"

namespace orvik {

CellGridModel::CellGridModel(TableSource& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(&grid) {
    grid_->setObserver(this);
}

CellGridModel::~CellGridModel() {
    // Nothing is detached when gridDestroyed has already cleared grid_.
    if (grid_) grid_->setObserver(nullptr);
}

QString CellGridModel::decode(std::string_view bytes) {
    // A stateless decoder judges the bytes on their own. Any invalid sequence makes the whole text
    // Latin-1, where every byte is one character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

QString CellGridModel::displayPrefix(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() <= maxBytes) return decode(bytes);
    // Example: with maxBytes 4096, if byte 4096 is a continuation byte (10xxxxxx), the cut moves
    // back over at most three such bytes, since a UTF-8 character has at most four bytes.
    std::size_t cut = maxBytes;
    // Back to the start of a UTF-8 sequence, so a valid text stays valid.
    for (int back = 0;
         back < 3 && cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80; ++back) {
        --cut;
    }
    // The ellipsis marks the text as cut; texts that fit are returned without it.
    return decode(bytes.substr(0, cut)) + QChar(0x2026);
}

int CellGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !grid_) return 0;
    return grid_->rowCount() - pendingTop_ - pendingBottom_;
}

int CellGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !grid_ ? 0 : grid_->columnCount();
}

QVariant CellGridModel::data(const QModelIndex& index, int role) const {
    // With no grid, rowCount is 0 and every row fails this check, so grid_ is non-null below.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = gridRow(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return displayPrefix(grid_->cellText(row, index.column()), cellBytesShown);
        case Qt::ToolTipRole: return toolTipOf(row, index.column());
        case Qt::FontRole: return fontOf(row, index.column());
        case Qt::TextAlignmentRole:
            switch (grid_->alignment(index.column())) {
                case Alignment::Centre: return int(Qt::AlignCenter);
                case Alignment::Left: return int(Qt::AlignLeft | Qt::AlignVCenter);
                case Alignment::Right: return int(Qt::AlignRight | Qt::AlignVCenter);
                case Alignment::Default: return {};
            }
            // Reached only by a value outside the four alignments; an empty value leaves the
            // view's default alignment.
            return {};
        default: return {};
    }
}

QVariant CellGridModel::fontOf(int gridRow, int column) const {
    const bool bold = grid_->bold(gridRow, column);
    const bool underline = grid_->underline(gridRow, column);
    // An empty value lets the view use its own font for plain cells.
    if (!bold && !underline) return {};
    QFont font = baseFont_.value_or(QFont());
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// Tool tips take markup; a controller's text must show as it is.
QVariant CellGridModel::toolTipOf(int gridRow, int column) const {
    // The same cut as the display text, escaped so the text shows as it is; an empty text is
    // returned unwrapped.
    const QString text = displayPrefix(grid_->cellText(gridRow, column), cellBytesShown);
    if (text.isEmpty()) return text;
    // white-space:pre keeps the text's spaces and line breaks in the tool tip.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QVariant CellGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !grid_) return {};
    if (!grid_->hasHeading() || section < 0 || section >= grid_->columnCount()) return {};
    return displayText(grid_->heading(section));
}

void CellGridModel::rowsAboutToBeInserted(int first, int count) {
    // The count is still the one before the insertion, so first equal to it means an append. An
    // insertion at either end is only counted, in rowsInserted.
    const bool atAnEnd = first == 0 || first == grid_->rowCount();
    if (atAnEnd) return;
    // Pending rows are shown first, so pendingTop_ is 0 and the view rows given below match the
    // grid rows.
    flushPendingRows();
    insertingInMiddle_ = true;
    beginInsertRows({}, first - pendingTop_, first - pendingTop_ + count - 1);
}

void CellGridModel::rowsInserted(int first, int count) {
    if (insertingInMiddle_) {
        insertingInMiddle_ = false;
        endInsertRows();
        return;
    }
    // Into an empty grid, first is 0 and the rows count as top rows.
    if (first == 0) {
        pendingTop_ += count;
    } else {
        pendingBottom_ += count;
    }
    scheduleFlush();
}

// Rows waiting for their batch are shown first, so that the views remove
// exactly the rows they have.
void CellGridModel::rowsAboutToBeRemoved(int first, int count) {
    flushPendingRows();
    beginRemoveRows({}, first, first + count - 1);
}

void CellGridModel::rowsRemoved(int, int) { endRemoveRows(); }

// The first change after a quiet spell shows on the next pass of the event loop.
void CellGridModel::scheduleFlush() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // With no earlier flush, the full interval counts as waited, so the first flush comes at once.
    // Example: 15 ms after a flush, the delay is 40 - 15 = 25 ms; after 60 ms, it is 0.
    const qint64 waited = sinceFlush_.isValid() ? sinceFlush_.elapsed() : flushInterval.count();
    const std::chrono::milliseconds delay(std::max<qint64>(flushInterval.count() - waited, 0));
    QTimer::singleShot(delay, this, &CellGridModel::flushPendingRows);
}

void CellGridModel::flushPendingRows() {
    flushScheduled_ = false;
    sinceFlush_.start();
    // Kept because the changed range is in view rows from before the top rows appear, and must be
    // moved down by them.
    const int top = pendingTop_;
    if (pendingTop_ > 0) {
        beginInsertRows({}, 0, pendingTop_ - 1);
        pendingTop_ = 0;
        endInsertRows();
    }
    if (pendingBottom_ > 0) {
        // Taken after pendingTop_ is cleared but while pendingBottom_ still counts, so it is the
        // index of the first bottom row. Example: 10 grid rows with 3 pending at the bottom give
        // rows 7 to 9.
        const int first = rowCount();
        beginInsertRows({}, first, first + pendingBottom_ - 1);
        pendingBottom_ = 0;
        endInsertRows();
    }
    if (changed_) {
        changed_->top += top;
        changed_->bottom += top;
        flushChangedCells();
    }
}

void CellGridModel::flushChangedCells() {
    const ChangedRange range = *changed_;
    // Cleared before the signal, so a change made by a view during dataChanged starts a new range.
    changed_.reset();
    emit dataChanged(index(range.top, range.left), index(range.bottom, range.right),
                     {Qt::DisplayRole, Qt::ToolTipRole, Qt::FontRole});
}

void CellGridModel::cellChanged(int row, int column) {
    const int viewRow = row - pendingTop_;
    // A row still pending is shown whole when its batch is inserted, so its changes need no
    // signal.
    if (viewRow < 0 || viewRow >= rowCount()) return;  // shown with its batch
    if (changed_) {
        // The range grows to the smallest rectangle holding every changed cell, so one dataChanged
        // covers them all.
        changed_->top = std::min(changed_->top, viewRow);
        changed_->bottom = std::max(changed_->bottom, viewRow);
        changed_->left = std::min(changed_->left, column);
        changed_->right = std::max(changed_->right, column);
    } else {
        changed_ = ChangedRange{viewRow, viewRow, column, column};
    }
    scheduleFlush();
}

// A reset tells the views everything anew; nothing stays pending.
void CellGridModel::aboutToReset() { beginResetModel(); }

// Pending counts are cleared before endResetModel, so the views then read the full row count of
// the grid.
void CellGridModel::reset() {
    pendingTop_ = 0;
    pendingBottom_ = 0;
    changed_.reset();
    endResetModel();
}

void CellGridModel::gridDestroyed() {
    // The views are reset with grid_ cleared, so they see no rows and no columns from then on.
    beginResetModel();
    grid_ = nullptr;
    pendingTop_ = 0;
    pendingBottom_ = 0;
    changed_.reset();
    endResetModel();
}

}  // namespace orvik
