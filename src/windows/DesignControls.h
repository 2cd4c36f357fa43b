#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orvik {

// Gives a control its design name and its place in window coordinates.
template <typename Control>
Control* placeControl(Control* control, const QString& name, const QRect& geometry) {
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

// Design text sizes are pixels.
void setTextPixelSize(QWidget* control, int pixels);

// A label for texts that may come from a controller: never read as markup.
QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text,
                   const QRect& geometry);

// A flat button with a centred caption and a thin frame: the design's bevel button.
QPushButton* bevelButton(QWidget* parent, const QString& name, const QString& caption,
                         const QRect& geometry);

}  // namespace orvik
