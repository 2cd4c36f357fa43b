/*
 * Builds the meters window over a MeterUnit. Each of the two meters gets a group box, a caption
 * label, a channel list and an enable key. A log list and the Metersend controls follow: a count
 * label, a level text field, a vertical slider and two step buttons. Each control stays in step
 * with the unit both ways, with guards so the unit's echo does not loop back. The table's
 * meter-changed callback updates captions and key lights, and the destructor removes that
 * callback. On resize only the two channel lists stretch.
 */
#include "MetersWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

#include "MeterUnit.h"
#include "CellGridModel.h"
#include "DesignControls.h"
#include "GridView.h"
#include "LogView.h"
#include "qzkey.h"

namespace orvik {

namespace {

constexpr QSize kDesignSize(600, 400);
// The slider's largest value, and so its lowest position on screen.
constexpr int kSliderBottom = MeterUnit::sliderBottom;

struct MeterPlaces {
    const char* boxName;
    const char* title;
    QRect box;
    QRect createstr;
    QRect ppmchan;
    QRect ppmenab;
};

// All positions are window coordinates: the controls sit on top of their group
// boxes rather than inside them, so the lists can outgrow the boxes.
const MeterPlaces kMeterPlaces[2] = {
    {"gb1",
     "PPM Channel 1",
     {15, 13, 271, 169},
     {30, 36, 237, 20},
     {25, 61, 202, 110},
     {235, 61, 40, 28}},
    {"gb11",
     "PPM Channe 2",
     {15, 206, 271, 174},
     {26, 227, 220, 20},
     {25, 253, 193, 119},
     {235, 236, 40, 28}},
};

// Boxes stay beneath every other control, so a growing list is never hidden by one.
void groupBox(const QString& name, const QString& title, const QRect& geometry, QWidget* parent) {
    // Lowering happens as each box is created, so controls built later always stack above it.
    placeControl(new QGroupBox(title, parent), name, geometry)->lower();
}

}  // namespace

MetersWindow::MetersWindow(MeterUnit& meters, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      meters_(meters) {
    setWindowTitle(QStringLiteral("Untitled"));
    // Each call reads and shows its meter's state, so the arrays are filled before the callback
    // below can fire.
    buildMeter(1);
    buildMeter(2);
    lb1_ = placeControl(new LogView(table().lb1(), this), QStringLiteral("lb1"), {353, 14, 184, 100});
    lb1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    buildStreamControls();
    // Set after both meters are built, so the callback only reaches filled arrays.
    table().setMeterChanged([this](int meter) { showMeter(meter); });
    setMinimumSize(64, 64);
    resize(kDesignSize);
}

void MetersWindow::buildMeter(int meter) {
    // meter is 1 or 2; meter - 1 indexes kMeterPlaces and the three control arrays.
    const MeterPlaces& places = kMeterPlaces[meter - 1];
    const QString index = QString::number(meter);
    groupBox(QString::fromLatin1(places.boxName), QString::fromLatin1(places.title), places.box,
             this);
    createstr_[meter - 1] = plainLabel(this, "createstr" + index, {}, places.createstr);

    GridView* list =
        placeControl(new GridView(table().ppmchan(meter), this), "ppmchan" + index, places.ppmchan);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ppmchan_[meter - 1] = list;

    qzkey* key = placeControl(qzkey::create(this), "ppmenab" + index, places.ppmenab);
    // Connected before open() is called, so the caption handler is already in place.
    connect(key, &qzkey::open1, key, [key] { key->setcaption(QStringLiteral("Enab")); });
    key->open();
    ppmenab_[meter - 1] = key;
    // Shows the current caption and enable state at once, without waiting for a change.
    showMeter(meter);
}

void MetersWindow::buildStreamControls() {
    groupBox(QStringLiteral("GroupBox1"), QStringLiteral("Metersend"), {355, 122, 173, 60}, this);
    metercount_ = plainLabel(this, QStringLiteral("metercount"), {}, {377, 150, 100, 20});
    // The label shows the unit's count now and is rewritten on each metercountChanged.
    metercount_->setText(QString::fromStdString(meters_.metercount()));
    connect(&meters_, &MeterUnit::metercountChanged, metercount_, [this] {
        metercount_->setText(QString::fromStdString(meters_.metercount()));
    });
    kmeter_ = placeControl(new QLineEdit(QString::fromStdString(meters_.levelText()), this),
                           QStringLiteral("kmeter"), {346, 194, 40, 22});
    // Edits are sent to the unit as UTF-8.
    connect(kmeter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { meters_.setLevelText(text.toUtf8().toStdString()); });
    connect(&meters_, &MeterUnit::levelTextChanged, kmeter_, [this] {
        const QString text = QString::fromUtf8(meters_.levelText());
        // The unit's echo of the user's own edit matches the field, so setText, which would move
        // the cursor, is skipped.
        if (kmeter_->text() != text) kmeter_->setText(text);
    });

    Slider1_ =
        placeControl(new QSlider(Qt::Vertical, this), QStringLiteral("Slider1"), {549, 26, 31, 346});
    Slider1_->setRange(0, kSliderBottom);
    Slider1_->setSingleStep(1);
    Slider1_->setPageStep(20);
    // With tracking off, a drag sends one value on release rather than one per pixel.
    Slider1_->setTracking(false);
    // Value 0 (level 0) at the top: moving the handle or pressing Up raises the level.
    Slider1_->setInvertedAppearance(true);
    Slider1_->setInvertedControls(true);
    Slider1_->setValue(meters_.sliderValue());
    connect(Slider1_, &QSlider::valueChanged, &meters_, &MeterUnit::setSliderValue);
    // The unit's changes return through showSlider, which blocks signals so they are not sent
    // back.
    connect(&meters_, &MeterUnit::sliderValueChanged, this, &MetersWindow::showSlider);

    auto* up = bevelButton(this, QStringLiteral("BevelButton1"), QStringLiteral("/\\"),
                           {388, 227, 32, 22});
    connect(up, &QPushButton::clicked, this, [this] {
        // Stops at 0; setValue emits valueChanged, so each press reaches the unit at once.
        if (Slider1_->value() != 0) Slider1_->setValue(Slider1_->value() - 1);
    });
    auto* down = bevelButton(this, QStringLiteral("BevelButton2"), QStringLiteral("\\/"),
                             {388, 262, 32, 22});
    connect(down, &QPushButton::clicked, this, [this] {
        // Stops at kSliderBottom, one step per press.
        if (Slider1_->value() != kSliderBottom) Slider1_->setValue(Slider1_->value() + 1);
    });
}

// Otherwise the table would keep calling showMeter on a destroyed window.
MetersWindow::~MetersWindow() { table().setMeterChanged(nullptr); }

MeterTable& MetersWindow::table() { return meters_.table(); }

void MetersWindow::showMeter(int meter) {
    createstr_[meter - 1]->setText(CellGridModel::displayText(table().createstr(meter)));
    ppmenab_[meter - 1]->setlit(table().enabled(meter));
}

void MetersWindow::showSlider(int value) {
    // Blocked so a value that came from the unit is not sent back to it.
    const QSignalBlocker quiet(Slider1_);
    Slider1_->setValue(value);
}

void MetersWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLists();
}

void MetersWindow::placeLists() {
    // The two lists follow all four edges; everything else keeps its place.
    const QSize grown = size() - kDesignSize;
    for (int i = 0; i < 2; ++i) {
        const QRect& design = kMeterPlaces[i].ppmchan;
        ppmchan_[i]->setGeometry(design.x(), design.y(),
                                 std::max(0, design.width() + grown.width()),
                                 std::max(0, design.height() + grown.height()));
    }
}

}  // namespace orvik
