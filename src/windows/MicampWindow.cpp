/*
 * Builds the fixed-layout amplifier window from design coordinates and mirrors a MicampState into
 * it. Each add helper creates a control, names it and appends it to controls_ under that name, so
 * the n-th control registered under a name is its index n. keyChanged and textChanged look
 * controls up that way and use the result without a null check. The constructor builds the
 * amplifier area and the three output rows, shows the whole state again, and only then registers
 * as the state's observer; the destructor unregisters. resizeEvent keeps each message grid's right
 * margin from the design width.
 */
#include "MicampWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

#include "CellGridModel.h"
#include "DesignControls.h"
#include "GridView.h"
#include "qzkey.h"

namespace orvik {

namespace {

// The window's initial size; addGrid measures every grid's right margin against its width of 1174.
constexpr QSize designSize(1174, 577);
constexpr QSize keySize(65, 20);
// Pixel size that addText gives every gain display and module label.
constexpr int gainTextSize = 20;
constexpr int moduleCaptionSize = 30;

// Left edges of the eight amplifier groups; the upper output row reuses them, while the two lower
// rows sit one pixel further left.
constexpr int amplifierLefts[] = {65, 171, 278, 385, 491, 598, 705, 812};
constexpr int lowerOutputLefts[] = {64, 170, 277, 384, 490, 597, 704, 811};

// The control-array name a key array is registered under and looked up by; an enum value outside
// the switch yields an empty name.
QString nameOf(KeyArray array) {
    switch (array) {
        case KeyArray::kmicline:
            return QStringLiteral("kmicline");
        case KeyArray::kmute:
            return QStringLiteral("kmute");
        case KeyArray::kphase:
            return QStringLiteral("kphase");
        case KeyArray::kphantom:
            return QStringLiteral("kphantom");
        case KeyArray::aoutmute:
            return QStringLiteral("aoutmute");
    }
    return {};
}

// The same mapping for text displays; the single displays slot and d2a1 to d2a3 are arrays holding
// only index 0.
QString nameOf(TextDisplay display) {
    switch (display) {
        case TextDisplay::mlgain:
            return QStringLiteral("mlgain");
        case TextDisplay::aoutgain:
            return QStringLiteral("aoutgain");
        case TextDisplay::slot:
            return QStringLiteral("slot");
        case TextDisplay::d2a1:
            return QStringLiteral("d2a1");
        case TextDisplay::d2a2:
            return QStringLiteral("d2a2");
        case TextDisplay::d2a3:
            return QStringLiteral("d2a3");
    }
    return {};
}

// The output group boxes are one array but for one box in each row.
QString outputGroupBoxName(int row, int group) {
    // Outside these exceptions, 21 output boxes share the name GroupBox9, indexed in build order:
    // row 0 takes 0 to 6, row 1 takes 7 to 13 and row 2 takes 14 to 20, so row 2 group 7 is
    // GroupBox9 index 20.
    if (row == 0 && group == 3) return QStringLiteral("GroupBox12");
    if (row == 1 && group == 7) return QStringLiteral("GroupBox0");
    if (row == 2 && group == 3) return QStringLiteral("GroupBox13");
    return QStringLiteral("GroupBox9");
}

// Where each row of analog outputs and its module display sit.
struct OutputRowLayout {
    // Y of the row's group boxes; the key and gain text offsets are added to it.
    int top;
    const int* lefts;
    int firstCaption;  // number in the caption of the row's first group
    QPoint muteLabel;
    QPoint gainLabel;
    const char* moduleCaptionName;
    QPoint moduleCaption;
    TextDisplay moduleLabel;
    QPoint moduleLabelAt;
    QPoint gridAt;
};

// Rows 0 and 2 start their captions at 1 and row 1 at 9, so the captions read Alg Out 1-8, 9-16
// and 1-8 again.
constexpr OutputRowLayout outputRows[] = {
    {.top = 193,
     .lefts = amplifierLefts,
     .firstCaption = 1,
     .muteLabel = {8, 227},
     .gainLabel = {4, 265},
     .moduleCaptionName = "tslot1",
     .moduleCaption = {919, 194},
     .moduleLabel = TextDisplay::d2a1,
     .moduleLabelAt = {1052, 194},
     .gridAt = {926, 232}},
    {.top = 325,
     .lefts = lowerOutputLefts,
     .firstCaption = 9,
     .muteLabel = {7, 359},
     .gainLabel = {3, 397},
     .moduleCaptionName = "tslot11",
     .moduleCaption = {918, 328},
     .moduleLabel = TextDisplay::d2a2,
     .moduleLabelAt = {1051, 328},
     .gridAt = {925, 366}},
    {.top = 456,
     .lefts = lowerOutputLefts,
     .firstCaption = 1,
     .muteLabel = {7, 490},
     .gainLabel = {3, 528},
     .moduleCaptionName = "tslot111",
     .moduleCaption = {919, 464},
     .moduleLabel = TextDisplay::d2a3,
     .moduleLabelAt = {1052, 464},
     .gridAt = {926, 502}},
};

}  // namespace

// The flags make a top-level window and request only the title, system menu, minimize and close
// hints.
MicampWindow::MicampWindow(MicampState& state, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state) {
    setWindowTitle(QStringLiteral("Mic/Line Amps"));
    resize(designSize);
    setMinimumSize(64, 64);
    buildAmplifierArea();
    // Rows must be built in order 0, 1, 2 so the aoutmute keys, aoutgain labels and GroupBox9
    // entries register in ascending index.
    for (int row = 0; row < 3; ++row) buildOutputRow(row);
    showState();
    // Registered last, so no state callback can reach keyChanged or textChanged before every
    // control they use exists.
    state_.setObserver(this);
}

// Unregisters so the state, which outlives the window, keeps no pointer to it.
MicampWindow::~MicampWindow() { state_.setObserver(nullptr); }

// The state may have changed before the window opened.
void MicampWindow::showState() {
    // Refreshes every control from the state, although each add helper already showed its value
    // once when it was created.
    for (KeyArray array : {KeyArray::kmicline, KeyArray::kmute, KeyArray::kphase, KeyArray::kphantom}) {
        for (int i = 0; i < MicampState::channelCount; ++i) keyChanged(array, i);
    }
    for (int i = 0; i < MicampState::outputCount; ++i) keyChanged(KeyArray::aoutmute, i);
    for (int i = 0; i < MicampState::channelCount; ++i) textChanged(TextDisplay::mlgain, i);
    for (int i = 0; i < MicampState::outputCount; ++i) textChanged(TextDisplay::aoutgain, i);
    for (TextDisplay single : {TextDisplay::slot, TextDisplay::d2a1, TextDisplay::d2a2, TextDisplay::d2a3}) {
        textChanged(single, 0);
    }
}

void MicampWindow::buildAmplifierArea() {
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Row captions start at x 4 or 8 and are right-aligned, so they all end at x 62, just before
    // the first group at 65.
    addLabel("Label1", "Mic/Line", {8, 24, 54, 20}, right);
    addLabel("Label2", "Mute", {8, 54, 54, 20}, right);
    addLabel("Label3", "Phase", {4, 84, 58, 20}, right);
    addLabel("Label4", "Phantom", {4, 114, 58, 20}, right);
    addLabel("Label5", "Gain", {4, 151, 58, 20}, right);
    for (int i = 0; i < MicampState::channelCount; ++i) {
        const int left = amplifierLefts[i];
        // Boxes GroupBox1 to GroupBox8 each hold one channel's four keys, 30 pixels apart, and its
        // gain text, all offset from the group's left edge.
        addGroupBox(QStringLiteral("GroupBox%1").arg(i + 1),
                    QStringLiteral("Mic/Line %1").arg(i + 1), {left, 2, 89, 178});
        addKey(KeyArray::kmicline, i, {left + 11, 24});
        addKey(KeyArray::kmute, i, {left + 11, 54});
        addKey(KeyArray::kphase, i, {left + 11, 84});
        addKey(KeyArray::kphantom, i, {left + 11, 114});
        addText(TextDisplay::mlgain, i, {left + 5, 144, 80, 33});
    }
    // The module caption and slot text use index 0, and the message grid spans the amplifier
    // area's height beside them.
    addLabel("tslot", "Module", {919, 3, 137, 33}, Qt::AlignCenter, moduleCaptionSize);
    addText(TextDisplay::slot, 0, {1045, 3, 103, 36});
    addGrid("message", state_.message(), {926, 44, 228, 132});
}

void MicampWindow::buildOutputRow(int rowIndex) {
    const OutputRowLayout& row = outputRows[rowIndex];
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Row 0 takes Label6 and Label7, row 1 Label8 and Label9, row 2 Label10 and Label11, following
    // Label1 to Label5 of the amplifier area.
    const int firstLabel = 6 + 2 * rowIndex;
    addLabel(QStringLiteral("Label%1").arg(firstLabel), "Mute", {row.muteLabel, QSize(54, 20)},
             right);
    addLabel(QStringLiteral("Label%1").arg(firstLabel + 1), "Gain", {row.gainLabel, QSize(58, 20)},
             right);
    for (int group = 0; group < 8; ++group) {
        const int left = row.lefts[group];
        // The output index runs across rows: row 1 group 2 is index 10.
        const int i = rowIndex * 8 + group;
        addGroupBox(outputGroupBoxName(rowIndex, group),
                    QStringLiteral("Alg Out %1").arg(row.firstCaption + group),
                    {left, row.top, 89, 111});
        addKey(KeyArray::aoutmute, i, {left + 11, row.top + 34});
        addText(TextDisplay::aoutgain, i, {left + 5, row.top + 66, 80, 33});
    }
    addLabel(row.moduleCaptionName, "Module", {row.moduleCaption, QSize(137, 33)}, Qt::AlignCenter,
             moduleCaptionSize);
    addText(row.moduleLabel, 0, {row.moduleLabelAt, QSize(96, 36)});
    // Each row binds its own state grid, chosen from this table by rowIndex.
    const std::pair<QString, CellGrid*> grids[] = {
        {"aoutmessage", &state_.aoutmessage()},
        {"aoutmessage1", &state_.aoutmessage1()},
        {"aoutmessage11", &state_.aoutmessage11()},
    };
    const auto& [gridName, grid] = grids[rowIndex];
    addGrid(gridName, *grid, {row.gridAt, QSize(228, 65)});
}

void MicampWindow::addGroupBox(const QString& name, const QString& title, const QRect& geometry) {
    auto* box = new QGroupBox(title, this);
    box->setGeometry(geometry);
    registerControl(name, box);
}

void MicampWindow::addLabel(const QString& name, const QString& text, const QRect& geometry,
                            Qt::Alignment alignment, int pixelSize) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);  // texts may come from a controller
    label->setText(text);
    label->setAlignment(alignment);
    label->setGeometry(geometry);
    // A pixelSize of 0 keeps the label's default font size.
    if (pixelSize > 0) setTextPixelSize(label, pixelSize);
    registerControl(name, label);
}

void MicampWindow::addKey(KeyArray array, int index, const QPoint& topLeft) {
    qzkey* key = qzkey::create(this);
    key->setGeometry({topLeft, keySize});
    // open reads the height to derive the caption size, so the geometry must be set first: a
    // 20-pixel key gets 20 * 4 / 7 = 11.
    key->open();
    // Registered before keyChanged, which finds the key by name and index and would dereference a
    // null pointer otherwise.
    registerControl(nameOf(array), key);
    keyChanged(array, index);
}

// Gain displays and module labels: centred 20-pixel text from the state.
void MicampWindow::addText(TextDisplay display, int index, const QRect& geometry) {
    addLabel(nameOf(display), {}, geometry, Qt::AlignCenter, gainTextSize);
    textChanged(display, index);
}

void MicampWindow::addGrid(const QString& name, CellGrid& grid, const QRect& geometry) {
    auto* view = new GridView(grid, this);
    view->setGeometry(geometry);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    registerControl(name, view);
    // The margin is measured once against the design width: the message grid at x 926 and 228 wide
    // keeps 1174 - 1154 = 20 pixels.
    grids_.push_back({view, designSize.width() - (geometry.x() + geometry.width())});
}

void MicampWindow::registerControl(const QString& name, QWidget* control) {
    control->setObjectName(name);
    // operator[] creates the list for the first control of a name; later controls append to it,
    // which gives each its array index.
    controls_[name].append(control);
}

QWidget* MicampWindow::control(const QString& name, int index) const {
    const auto found = controls_.constFind(name);
    // Unknown names and out-of-range indices give nullptr instead of failing.
    if (found == controls_.cend() || index < 0 || index >= found->size()) return nullptr;
    return found->at(index);
}

qzkey* MicampWindow::key(const QString& arrayName, int index) const {
    // qobject_cast also yields nullptr when the named control is of another type.
    return qobject_cast<qzkey*>(control(arrayName, index));
}

QLabel* MicampWindow::label(const QString& name, int index) const {
    return qobject_cast<QLabel*>(control(name, index));
}

GridView* MicampWindow::grid(const QString& name) const {
    return qobject_cast<GridView*>(control(name));
}

// setcaption and setlit leave an unchanged key alone, so nothing else repaints.
void MicampWindow::keyChanged(KeyArray array, int index) {
    // The lookup is not null-checked, so array and index must name a key that has been built.
    const KeyState& shown = state_.key(array, index);
    qzkey* key = this->key(nameOf(array), index);
    key->setcaption(CellGridModel::displayText(shown.caption()));
    key->setlit(shown.lit());
}

void MicampWindow::textChanged(TextDisplay display, int index) {
    // Like keyChanged, this assumes the label exists; the state's text passes through displayText
    // before it is shown.
    label(nameOf(display), index)->setText(CellGridModel::displayText(state_.text(display, index)));
}

void MicampWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const WideningGrid& grid : grids_) {
        // The width follows the window's: at 1000 pixels the top grid is 1000 - 20 - 926 = 54
        // wide, and it clamps at 0 instead of going negative. Heights stay as designed.
        const int gridWidth = std::max(0, width() - grid.rightMargin - grid.view->x());
        grid.view->resize(gridWidth, grid.view->height());
    }
}

}  // namespace orvik
