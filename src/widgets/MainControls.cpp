/*
 * Builds the main window's controls at fixed pixel positions and sizes, each given its design
 * object name, and returns pointers to them in a MainControls. Every control is created with a Qt
 * parent, either the window or a group box, and that parent owns it. The two message logs and the
 * links grid are shown through GridViews over the grids passed in, so the caller must keep those
 * grids alive as long as the views. The small helpers below only create, style and place one
 * control each.
 */
#include "MainControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "GridView.h"
#include "grid/MessageLog.h"

namespace orvik {

namespace {

// Works for any widget type and returns the same pointer with its type unchanged, so the builders
// can chain placement onto creation.
template <typename Control>
Control* place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Sizes are in pixels, not points, so the design keeps the same layout at any screen resolution.
void setTextSize(QWidget* control, int pixels) {
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

QLabel* label(QWidget* parent, const char* name, const char* text, QRect at) {
    auto* control = new QLabel(QString::fromLatin1(text), parent);
    // Plain text, so label texts set later from device data are never read as markup.
    control->setTextFormat(Qt::PlainText);
    return place(control, name, at.x(), at.y(), at.width(), at.height());
}

QLineEdit* textField(QWidget* parent, const char* name, const char* text, QRect at) {
    auto* control = new QLineEdit(QString::fromLatin1(text), parent);
    return place(control, name, at.x(), at.y(), at.width(), at.height());
}

// A flat button with a centred caption, as the design's bevel buttons.
QPushButton* bevelButton(QWidget* parent, const char* name, const char* caption, QRect at) {
    auto* control = new QPushButton(QString::fromLatin1(caption), parent);
    control->setFlat(true);
    control->setAutoFillBackground(true);
    control->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #8a8a8a; border-radius: 2px; background: #ececec; }"
        "QPushButton:pressed { background: #cfcfcf; }"));
    return place(control, name, at.x(), at.y(), at.width(), at.height());
}

// The vertical scroll bar is always shown, so the usable width of the log does not change when
// rows start to overflow.
GridView* log(QWidget* parent, const char* name, MessageLog& rows, QRect at) {
    auto* view = new GridView(rows, parent);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return place(view, name, at.x(), at.y(), at.width(), at.height());
}

}  // namespace

MainControls MainControls::build(QWidget* w, MessageLog& lb1, MessageLog& rxlb, CellGrid& lblink) {
    // The empty braces value-initialise the struct, so any pointer not assigned below stays null.
    MainControls c{};
    c.StaticText1 = label(w, "StaticText1", "UDP Address:", {20, 14, 80, 21});
    setTextSize(c.StaticText1, 12);
    c.chkpause = place(new QCheckBox(QStringLiteral("pause"), w), "chkpause", 236, 9, 66, 20);
    c.alive = label(w, "alive", "alive", {310, 9, 100, 20});
    c.taddress = textField(w, "taddress", "192.168.0.255:10002", {20, 36, 147, 22});
    setTextSize(c.taddress, 12);
    c.kclear = bevelButton(w, "kclear", "Clear-All", {171, 36, 60, 22});
    c.GroupBox1 = place(new QGroupBox(QStringLiteral("Cell Text"), w), "GroupBox1", 238, 33, 180, 60);
    // Children of a group box are placed in the box's coordinates, so the box origin (238, 33) is
    // subtracted from the window position of the design: 253 - 238 = 15 and 65 - 33 = 32.
    c.Label1 = label(c.GroupBox1, "Label1", "", {253 - 238, 65 - 33, 154, 20});
    c.taddress2 = textField(w, "taddress2", "192.168.0.255:10002", {21, 64, 147, 22});
    setTextSize(c.taddress2, 12);
    c.lb1 = log(w, "lb1", lb1, {20, 91, 195, 100});
    c.lb1->setTextSize(12);
    c.macaddressfield = label(w, "macaddressfield", "mac", {236, 98, 148, 20});
    c.subnetmaskfield = label(w, "subnetmaskfield", "mask", {236, 116, 156, 20});
    c.ipaddressfield = label(w, "ipaddressfield", "ip", {236, 136, 148, 20});
    c.bcast = label(w, "bcast", "bcast", {236, 158, 156, 20});
    c.net = place(new QComboBox(w), "net", 20, 198, 122, 20);
    c.BevelButton2 = bevelButton(w, "BevelButton2", "Test", {179, 198, 60, 22});
    c.test = textField(w, "test", "", {251, 196, 149, 22});
    c.kclosetcp = place(new QPushButton(QStringLiteral("Close"), w), "kclosetcp", 20, 230, 69, 20);
    setTextSize(c.kclosetcp, 12);
    c.BevelButton4 = bevelButton(w, "BevelButton4", "Clear", {99, 230, 60, 22});
    c.BevelButton8 = bevelButton(w, "BevelButton8", "Meters", {171, 230, 92, 22});
    c.BevelButton7 = bevelButton(w, "BevelButton7", "Mic Amps", {279, 230, 92, 22});
    c.rxlb = log(w, "rxlb", rxlb, {8, 255, 392, 201});
    c.GroupBox3 = place(new QGroupBox(QStringLiteral("Links"), w), "GroupBox3", 8, 461, 392, 136);
    // The same conversion for the Links box at (8, 461): the grid sits at (9, 24) inside it.
    c.lblink = place(new GridView(lblink, c.GroupBox3), "lblink", 17 - 8, 485 - 461, 375, 105);
    c.lblink->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.BevelButton1 = bevelButton(w, "BevelButton1", "Clear", {104, 454, 60, 22});
    c.sysdelay = label(w, "sysdelay", "Sysdelay", {240, 456, 160, 20});
    // The Clear button at y 454 to 476 overlaps the top of the Links box, which starts at y 461;
    // raise keeps the button above its siblings there.
    c.BevelButton1->raise();
    return c;
}

}  // namespace orvik
