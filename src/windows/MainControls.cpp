/*
 * Creates the main window's left-hand controls at fixed design coordinates and returns pointers to
 * them in a MainControls record. Both message logs are shown in LogViews, each given a
 * DroppedRowsNote, and the link grid is shown in a GridView inside the Links box. Children of a
 * group box are placed as window coordinate minus box origin. Only layout and initial texts happen
 * here; the main window connects the signals.
 */
#include "MainControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DesignControls.h"
#include "DroppedRowsNote.h"
#include "GridView.h"
#include "LogView.h"
#include "grid/MessageLog.h"

namespace orvik {

namespace {

QLineEdit* textField(QWidget* parent, const QString& name, const QString& text, const QRect& at) {
    return placeControl(new QLineEdit(text, parent), name, at);
}

LogView* log(QWidget* parent, const QString& name, MessageLog& rows, const QRect& at) {
    // Both logs keep their vertical bar visible even when every row fits.
    auto* view = placeControl(new LogView(rows, parent), name, at);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return view;
}

}  // namespace

MainControls MainControls::build(QWidget* w, MessageLog& lb1, MessageLog& rxlb, CellGrid& lblink) {
    // Value-initialised, so every pointer starts null before it is assigned.
    MainControls c{};
    c.StaticText1 = plainLabel(w, "StaticText1", "UDP Address:", {20, 14, 80, 21});
    setTextPixelSize(c.StaticText1, 12);
    c.chkpause = placeControl(new QCheckBox("pause", w), "chkpause", {236, 9, 66, 20});
    c.alive = plainLabel(w, "alive", "alive", {310, 9, 100, 20});
    c.taddress = textField(w, "taddress", "192.168.0.255:10002", {20, 36, 147, 22});
    setTextPixelSize(c.taddress, 12);
    c.kclear = bevelButton(w, "kclear", "Clear-All", {171, 36, 60, 22});
    c.GroupBox1 = placeControl(new QGroupBox("Cell Text", w), "GroupBox1", {238, 33, 180, 60});
    // The label's window position (253, 65) is made relative to GroupBox1 at (238, 33).
    c.Label1 = plainLabel(c.GroupBox1, "Label1", "", {253 - 238, 65 - 33, 154, 20});
    c.taddress2 = textField(w, "taddress2", "192.168.0.255:10002", {21, 64, 147, 22});
    setTextPixelSize(c.taddress2, 12);
    c.lb1 = log(w, "lb1", lb1, {20, 91, 195, 100});
    c.lb1->setTextSize(12);
    // Built on the log and the view that shows it.
    c.lb1Dropped = new DroppedRowsNote(lb1, c.lb1);
    c.macaddressfield = plainLabel(w, "macaddressfield", "mac", {236, 98, 148, 20});
    c.subnetmaskfield = plainLabel(w, "subnetmaskfield", "mask", {236, 116, 156, 20});
    c.ipaddressfield = plainLabel(w, "ipaddressfield", "ip", {236, 136, 148, 20});
    c.bcast = plainLabel(w, "bcast", "bcast", {236, 158, 156, 20});
    c.net = placeControl(new QComboBox(w), "net", {20, 198, 122, 20});
    c.BevelButton2 = bevelButton(w, "BevelButton2", "Test", {179, 198, 60, 22});
    c.test = textField(w, "test", "", {251, 196, 149, 22});
    c.kclosetcp = placeControl(new QPushButton("Close", w), "kclosetcp", {20, 230, 69, 20});
    setTextPixelSize(c.kclosetcp, 12);
    c.BevelButton4 = bevelButton(w, "BevelButton4", "Clear", {99, 230, 60, 22});
    c.BevelButton8 = bevelButton(w, "BevelButton8", "Meters", {171, 230, 92, 22});
    c.BevelButton7 = bevelButton(w, "BevelButton7", "Mic Amps", {279, 230, 92, 22});
    c.rxlb = log(w, "rxlb", rxlb, {8, 255, 392, 201});
    c.rxlbDropped = new DroppedRowsNote(rxlb, c.rxlb);
    c.GroupBox3 = placeControl(new QGroupBox("Links", w), "GroupBox3", {8, 461, 392, 136});
    // The window position (17, 485) is made relative to GroupBox3 at (8, 461).
    c.lblink = placeControl(new GridView(lblink, c.GroupBox3), "lblink", {17 - 8, 485 - 461, 375, 105});
    c.lblink->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Its columns overrun the width by a few pixels; a bar for them would take 15 of 105 rows.
    c.lblink->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.BevelButton1 = bevelButton(w, "BevelButton1", "Clear", {104, 454, 60, 22});
    c.sysdelay = plainLabel(w, "sysdelay", "Sysdelay", {240, 456, 160, 20});
    // The button spans y 454 to 476 and overlaps the top of the Links box at 461; raising it keeps
    // it stacked above that box.
    c.BevelButton1->raise();
    return c;
}

}  // namespace orvik
