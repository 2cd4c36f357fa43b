#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace orvik {

// The on/off indicator key: a rounded face, lit (light fill, dark caption) or
// dark (dark blue fill, white caption), a centred caption and a thin ring that
// turns white while the mouse button is held on it. The owner sets the caption
// and the lit state; clicking only draws the pressed ring and raises signals.
//
// Nothing here depends on the key being shown: every operation changes the
// state at once, and repainting follows whenever the key is on screen.
class qzkey : public QWidget {
    Q_OBJECT

public:
    // A key with the control's own defaults (see the getters).
    explicit qzkey(QWidget* parent = nullptr);

    // A key as the windows of this program place it: lit colour #80FF80,
    // caption "Caption", text size 0 until open(), border on, no keyboard focus.
    // The owner connects its handlers, sets the geometry, then calls open().
    static qzkey* create(QWidget* parent);

    // Properties, with the control's defaults.
    QColor litcolor() const { return litcolor_; }          // #00FF40
    bool lit() const { return lit_; }                      // false
    const QString& caption() const { return caption_; }    // empty
    QColor TextLitcolor() const { return textLitcolor_; }  // #000000
    QColor TextOffColor() const { return textOffColor_; }  // #FFFFFF
    int textsize() const { return textsize_; }             // 12; pixels; 0 = the default size
    bool underline() const { return underline_; }          // false
    int kursor() const { return kursor_; }                 // 0; kept, not drawn
    int Tag() const { return tag_; }                       // 0; a number for the owner
    bool border() const { return border_; }                // true; kept, the ring is always drawn
    bool kdown() const { return kdown_; }                  // the mouse button is held on the key

    // Plain property setters; those that change the drawing repaint on a change.
    void setLitColor(QColor color);
    void setTextLitcolor(QColor color);
    void setTextOffColor(QColor color);
    void setUnderline(bool on);
    void setBorder(bool on);

    // Called once by the owner after placing the key: sizes the caption to the
    // height (a 20-pixel key gets 11) and raises open1().
    void open();

    // Letter case is ignored: "MUTE" on a "Mute" key changes nothing.
    void setcaption(const QString& text);
    void setlit(bool on);
    // "red" or "lime" (any case) set the lit colour; always repaints.
    void setcolor(const QString& name);
    void setkursor(int value);
    // Also sizes the caption: textsize := height * 4 / 7.
    void setheight(int height);
    void tag2caption();
    // Only stores a changed tag; the caption stays.
    void settag(int tag);
    // Stores the tag and shows it as the caption.
    void settagnum(int tag);
    void setrad(int radius);
    void settextsize(int size);
    void Togkey();
    void Togglelit();
    void Setvisible(bool visible);
    void Setwidth(int width);
    // Requests a repaint of the whole key; the argument is ignored.
    void Invalidate(bool eraseBackground = false);

signals:
    // Raised on every release of a press on the key, wherever the pointer is.
    void action();
    // Part of the key's interface; nothing in the key raises it.
    void xopen();
    // After action(), with the release position within the key.
    void mouseup1(int x, int y);
    void open1();
    void mousedown1();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void redraw(QPainter& g);
    void drawring(QPainter& g);
    void drawCaption(QPainter& g);

    QColor litcolor_{0x00, 0xFF, 0x40};
    bool lit_ = false;
    QString caption_;
    QColor textLitcolor_{0x00, 0x00, 0x00};
    QColor textOffColor_{0xFF, 0xFF, 0xFF};
    int textsize_ = 12;
    bool underline_ = false;
    int kursor_ = 0;
    int tag_ = 0;
    bool border_ = true;
    bool kdown_ = false;
};

}  // namespace orvik
