/*
 * Holds non-owning pointers to every control in the main window's left column, all filled in once
 * by build. The widgets are created with Qt parents, and this record never deletes them.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace orvik {

class DroppedRowsNote;
class GridView;
class LogView;
class MessageLog;
class CellGrid;

// The left column of the main window, each control at its design place.
struct MainControls {
    QLabel* StaticText1;
    QCheckBox* chkpause;
    QLabel* alive;
    QLineEdit* taddress;
    QPushButton* kclear;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* taddress2;
    LogView* lb1;
    DroppedRowsNote* lb1Dropped;
    QLabel* macaddressfield;
    QLabel* subnetmaskfield;
    QLabel* ipaddressfield;
    QLabel* bcast;
    QComboBox* net;
    QPushButton* BevelButton2;
    QLineEdit* test;
    QPushButton* kclosetcp;
    QPushButton* BevelButton4;
    QPushButton* BevelButton8;
    QPushButton* BevelButton7;
    LogView* rxlb;
    DroppedRowsNote* rxlbDropped;
    QPushButton* BevelButton1;
    QLabel* sysdelay;
    QGroupBox* GroupBox3;
    GridView* lblink;

    // The two logs and the grid are the data the LogViews and the GridView will show.
    static MainControls build(QWidget* window, MessageLog& lb1, MessageLog& rxlb, CellGrid& lblink);
};

}  // namespace orvik
