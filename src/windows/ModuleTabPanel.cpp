/*
 * Builds a QTabWidget with fourteen module tabs, each holding two captions and input and output
 * GridViews over the routing state's grids, followed by a Mixer tab with one matrix view. Control
 * rectangles are kept in window coordinates and mapped into their page by placeAt each time the
 * panel shows, resizes or lays out. Clicks in a module table are re-emitted as the cell's display
 * text.
 */
#include "ModuleTabPanel.h"

#include <QEvent>
#include <QLabel>

#include "routing/RoutingState.h"
#include "CellGridModel.h"
#include "GridView.h"

namespace orvik {

namespace {

// Titles in tab order; the Mixer tab is added after them, at index 14.
const char* const tabTitles[ModuleTabPanel::moduleCount] = {
    "Mdl 1", "Mdl 2", "Mdl 3",   "Mdl 4", "Mdl 5", "Mdl 6", "Mdl 7",
    "Mdl 8", "AES",   "PT 1-64", "Madi",  "Madi2", "Madi3", "Dante"};

// Window positions of the controls on the tabs.
constexpr QRect inlabelRect{632, 33, 117, 20};
constexpr QRect outlabelRect{1056, 33, 117, 20};
constexpr QRect lbinRect{444, 48, 455, 540};
constexpr QRect lboutRect{906, 48, 455, 540};
// The mixer's design size; placeControls adds the panel's growth to it.
constexpr QRect lbmixerRect{442, 36, 924, 554};

QLabel* addCaption(const QString& text, QWidget* page) {
    auto* caption = new QLabel(text, page);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    return caption;
}

}  // namespace

ModuleTabPanel::ModuleTabPanel(RoutingState& state, QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("TabPanel1"));
    // Module tabs come first, so their tab indices match modules_ and tabTitles.
    for (int i = 0; i < moduleCount; ++i) addModuleTab(state, i, tabTitles[i]);
    addMixerTab(state);
    // Only these three views get text size 12.
    modules_[0].lbin->setTextSize(12);
    modules_[1].lbin->setTextSize(12);
    modules_[0].lbout->setTextSize(12);
    setCurrentIndex(0);
    setGeometry(designGeometry);
}

void ModuleTabPanel::addModuleTab(RoutingState& state, int index, const QString& title) {
    auto* page = new QWidget;
    addTab(page, title);
    ModuleControls& controls = modules_[index];
    controls.inlabel = addCaption(QStringLiteral("Inputs"), page);
    controls.outlabel = addCaption(QStringLiteral("Outputs"), page);
    // The first two modules keep their caption column narrow, as designed.
    if (index < 2) {
        // Set before the views are created over these grids.
        state.lbin(index).setWidths("60");
        state.lbout(index).setWidths("60");
    }
    controls.lbin = addChannelView(state.lbin(index), page);
    controls.lbout = addChannelView(state.lbout(index), page);
}

GridView* ModuleTabPanel::addChannelView(CellGrid& grid, QWidget* page) {
    auto* view = new GridView(grid, page);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lambda keeps a reference to the grid, which the routing state owns and must keep alive
    // for as long as the view exists.
    connect(view, &GridView::cellClicked, this, [this, &grid](int row, int column) {
        emit cellTextClicked(CellGridModel::displayText(grid.text(row, column)));
    });
    return view;
}

void ModuleTabPanel::addMixerTab(RoutingState& state) {
    auto* page = new QWidget;
    addTab(page, QStringLiteral("Mixer"));
    lbmixer_ = new GridView(state.lbmixer(), page);
}

// The pages only get their place inside the panel once the panel lays itself
// out, so the controls follow every layout pass.
bool ModuleTabPanel::event(QEvent* event) {
    // The base handler runs first, so the pages already have this pass's geometry when the
    // controls are placed.
    const bool handled = QTabWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            placeControls();
            break;
        default:
            break;
    }
    return handled;
}

void ModuleTabPanel::placeControls() {
    for (const ModuleControls& controls : modules_) {
        placeAt(controls.inlabel, inlabelRect);
        placeAt(controls.outlabel, outlabelRect);
        placeAt(controls.lbin, lbinRect);
        placeAt(controls.lbout, lboutRect);
    }
    // The mixer is anchored to all four edges: it grows with the panel.
    const QSize growth = size() - designGeometry.size();
    // A panel 100 pixels wider and taller than 944 by 594 makes the mixer 1024 by 654.
    placeAt(lbmixer_, QRect(lbmixerRect.topLeft(), lbmixerRect.size() + growth));
}

void ModuleTabPanel::placeAt(QWidget* control, const QRect& windowRect) {
    // The window point of the page's origin is the panel's design position plus the page's offset
    // inside the panel; with a zero offset, lbinRect lands at (14, 45) in its page.
    const QPoint pageOrigin =
        designGeometry.topLeft() + control->parentWidget()->mapTo(this, QPoint(0, 0));
    control->setGeometry(windowRect.translated(-pageOrigin));
}

const ModuleTabPanel::ModuleControls* ModuleTabPanel::controlsOf(int index) const {
    // Valid indices are 0 to 13; the mixer is reached through lbmixer instead.
    if (index < 0 || index >= moduleCount) return nullptr;
    return &modules_[index];
}

GridView* ModuleTabPanel::lbin(int index) const {
    const ModuleControls* controls = controlsOf(index);
    return controls ? controls->lbin : nullptr;
}

GridView* ModuleTabPanel::lbout(int index) const {
    const ModuleControls* controls = controlsOf(index);
    return controls ? controls->lbout : nullptr;
}

QLabel* ModuleTabPanel::inlabel(int index) const {
    const ModuleControls* controls = controlsOf(index);
    return controls ? controls->inlabel : nullptr;
}

QLabel* ModuleTabPanel::outlabel(int index) const {
    const ModuleControls* controls = controlsOf(index);
    return controls ? controls->outlabel : nullptr;
}

}  // namespace orvik
