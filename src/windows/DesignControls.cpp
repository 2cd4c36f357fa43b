/*
 * Creation helpers for the design's controls. Each helper makes the control with the given parent,
 * which owns it, and placeControl then sets its object name and geometry. Labels show plain text
 * only, and bevel buttons get a flat look with a thin frame and a darker background while pressed.
 */
#include "DesignControls.h"

#include <QLabel>
#include <QPushButton>

namespace orvik {

// The font is copied, changed and set back, so the control keeps its family and other attributes.
void setTextPixelSize(QWidget* control, int pixels) {
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text,
                   const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return placeControl(label, name, geometry);
}

QPushButton* bevelButton(QWidget* parent, const QString& name, const QString& caption,
                         const QRect& geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setFlat(true);
    button->setAutoFillBackground(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #8a8a8a; border-radius: 2px; background: #ececec; }"
        "QPushButton:pressed { background: #cfcfcf; }"));
    return placeControl(button, name, geometry);
}

}  // namespace orvik
