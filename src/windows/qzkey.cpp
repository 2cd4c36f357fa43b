/*
 * Implements a painted key: a rounded face in the lit or dark colour, a centred caption, and a
 * one-pixel ring set pixel by pixel that turns white while the mouse is held. The colour,
 * underline, caption, lit and cursor setters return early on an unchanged value and otherwise
 * repaint through Invalidate. create sets the defaults, and open derives the caption size from the
 * current height, so callers set the geometry before open. Presses and releases are reported
 * through the mousedown1, action and mouseup1 signals.
 */
#include "qzkey.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include "colors.h"

namespace orvik {

namespace {

const QColor darkFace(0x24, 0x4F, 0x6E);
const QColor restingRing(0x49, 0x83, 0xB1);
const QColor pressedRing(0xFF, 0xFF, 0xFF);
// Corner arcs 8 pixels wide and high, that is radius 4.
constexpr qreal cornerRadius = 4;
// The ring's top-left corner arc between its edges: the pixels whose centres lie
// within one pixel inside the arc. The other three corners mirror it.
constexpr QPoint cornerArc[] = {{2, 0}, {3, 0}, {1, 1}, {0, 2}, {0, 3}};

// The caption pixel size is four sevenths of the key height, truncated: 20 gives 11 and 35 gives
// 20.
int textsizeForHeight(int height) { return height * 4 / 7; }

QChar asciiLower(QChar c) {
    // Only A to Z are shifted; every other character compares as it is.
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

// Only ASCII letters fold, as everywhere in the protocol.
bool equalsIgnoreCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace

qzkey::qzkey(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

qzkey* qzkey::create(QWidget* parent) {
    auto* key = new qzkey(parent);
    key->textsize_ = 0;
    key->litcolor_ = QColor(0x80, 0xFF, 0x80);
    key->caption_ = QStringLiteral("Caption");
    key->border_ = true;
    return key;
}

void qzkey::setLitColor(QColor color) {
    if (color == litcolor_) return;
    litcolor_ = color;
    Invalidate();
}

void qzkey::setTextLitcolor(QColor color) {
    if (color == textLitcolor_) return;
    textLitcolor_ = color;
    Invalidate();
}

void qzkey::setTextOffColor(QColor color) {
    if (color == textOffColor_) return;
    textOffColor_ = color;
    Invalidate();
}

void qzkey::setUnderline(bool on) {
    if (on == underline_) return;
    underline_ = on;
    Invalidate();
}

void qzkey::setBorder(bool on) {
    // The ring does not depend on it, so nothing to repaint.
    border_ = on;
}

void qzkey::open() {
    textsize_ = textsizeForHeight(height());
    emit open1();
}

void qzkey::setcaption(const QString& text) {
    // A caption that differs only in ASCII letter case counts as unchanged, so the stored text
    // keeps its old case.
    if (equalsIgnoreCase(text, caption_)) return;
    caption_ = text;
    Invalidate();
}

void qzkey::setlit(bool on) {
    if (on == lit_) return;
    lit_ = on;
    Invalidate();
}

void qzkey::setcolor(const QString& name) {
    // Names match case-insensitively; any other name leaves the lit colour as it was, and the key
    // still repaints.
    if (equalsIgnoreCase(name, QStringLiteral("red"))) {
        litcolor_ = QColor(0xFF, 0x00, 0x00);
    } else if (equalsIgnoreCase(name, QStringLiteral("lime"))) {
        litcolor_ = QColor(0x00, 0xFF, 0x00);
    }
    Invalidate();
}

void qzkey::setkursor(int value) {
    if (value == kursor_) return;
    kursor_ = value;
    Invalidate();
}

void qzkey::setheight(int height) {
    resize(width(), height);
    // The text size follows the new height, as in open.
    settextsize(textsizeForHeight(height));
}

void qzkey::tag2caption() {}

void qzkey::settag(int tag) {
    if (tag == tag_) return;
    tag_ = tag;
    tag2caption();
}

void qzkey::settagnum(int tag) {
    // Sets the tag and shows it as a decimal caption, which goes through setcaption's change
    // check.
    tag_ = tag;
    setcaption(QString::number(tag));
}

void qzkey::setrad(int) {}

void qzkey::settextsize(int size) {
    textsize_ = size;
    Invalidate();
}

void qzkey::Togkey() {
    // Flips the lit state without a change check, so it always repaints.
    lit_ = !lit_;
    Invalidate();
}

void qzkey::Togglelit() { Togkey(); }

void qzkey::Setvisible(bool visible) { setVisible(visible); }

void qzkey::Setwidth(int width) { resize(width, height()); }

void qzkey::Invalidate(bool) { update(); }

void qzkey::paintEvent(QPaintEvent*) {
    QPainter g(this);
    redraw(g);
}

void qzkey::redraw(QPainter& g) {
    g.setPen(Qt::NoPen);
    g.setBrush(lit_ ? litcolor_ : darkFace);
    // The face is inset 2 pixels on each side, so a 65 by 20 key fills (2, 2, 61, 16).
    g.drawRoundedRect(QRect(2, 2, width() - 4, height() - 4), cornerRadius, cornerRadius);
    if (!caption_.isEmpty()) drawCaption(g);
    // The ring is drawn last, over both the face and the caption.
    drawring(g);
}

void qzkey::drawCaption(QPainter& g) {
    QFont font(colors::captionFamily());
    font.setStyleHint(QFont::SansSerif);
    if (textsize_ > 0) font.setPixelSize(textsize_);  // 0 keeps the default size
    font.setUnderline(underline_);
    g.setFont(font);
    g.setPen(lit_ ? textLitcolor_ : textOffColor_);
    const int W = width();
    const int H = height();
    // The baseline is the vertical middle plus half the text size, raised by an eighth of the
    // height: at height 20 and size 11, (20 + 11) / 2 gives 15, minus 2 gives 13. x centres the
    // caption's advance and is truncated.
    const int y0 = -H / 8;
    const int x = static_cast<int>((W - QFontMetricsF(font).horizontalAdvance(caption_)) / 2);
    const int y = static_cast<int>((H + textsize_) / 2.0) + y0;
    g.drawText(QPoint(x, y), caption_);
}

void qzkey::drawring(QPainter& g) {
    // Set pixel by pixel: the toolkit's aliased rounded outline gives the four
    // corners different shapes and the bottom edge other columns than the top.
    const QColor colour = kdown_ ? pressedRing : restingRing;
    const int right = width() - 1;
    const int bottom = height() - 1;
    const int inset = static_cast<int>(cornerRadius);  // where the straight edges begin
    // The straight edges run between the corner insets: on a 65-wide key the top row covers x 4 to
    // 60, and the arcs fill x 2 and 3.
    g.fillRect(QRect(inset, 0, width() - 2 * inset, 1), colour);
    g.fillRect(QRect(inset, bottom, width() - 2 * inset, 1), colour);
    g.fillRect(QRect(0, inset, 1, height() - 2 * inset), colour);
    g.fillRect(QRect(right, inset, 1, height() - 2 * inset), colour);
    for (const QPoint& p : cornerArc) {
        // Each arc pixel is mirrored into all four corners, 20 pixels in all.
        for (const QPoint& at : {p, QPoint(right - p.x(), p.y()), QPoint(p.x(), bottom - p.y()),
                                 QPoint(right - p.x(), bottom - p.y())}) {
            g.fillRect(QRect(at, QSize(1, 1)), colour);
        }
    }
}

void qzkey::mousePressEvent(QMouseEvent* event) {
    kdown_ = true;
    Invalidate();
    emit mousedown1();
    // Accepting the press keeps it from propagating to the parent.
    event->accept();
}

void qzkey::mouseReleaseEvent(QMouseEvent* event) {
    kdown_ = false;
    Invalidate();
    // action fires on each release the key receives, with no check that the pointer is still over
    // it; mouseup1 follows with the release point in key coordinates.
    emit action();
    const QPoint at = event->position().toPoint();
    emit mouseup1(at.x(), at.y());
}

}  // namespace orvik
