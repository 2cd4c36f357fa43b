/*
 * Hosts a ModuleTabPanel inside a shown 1381x609 plain window built on a fresh RoutingState for
 * each test. The tests check tab titles, widget placement in window coordinates, which state grid
 * each view displays, click signals and single-cell updates. Each module tab holds an input table,
 * an output table and their two captions; the last tab, index 14, holds only the mixer matrix.
 * Routing commands such as Addgain and Addlabel go straight into the state, and views follow
 * through their CellGridModel. A test flushes the model's pending rows when it needs the change
 * signals immediately.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ModuleTabPanel.h"
#include "routing/RoutingState.h"
#include "CellGridModel.h"
#include "GridView.h"

namespace orvik {

class ModuleTabPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tabTitles_data();
    void tabTitles();
    void windowGeometry_data();
    void windowGeometry();
    void mixerGrowsWithThePanel();
    void moduleTabsHoldTwoTablesAndTwoCaptions();
    void mixerTabHoldsOnlyTheMatrix();
    void textSizes();
    void clickShowsCellText_data();
    void clickShowsCellText();
    void mixerClickShowsNothing();
    void oneChangedCellUpdatesOneViewCell_data();
    void oneChangedCellUpdatesOneViewCell();

private:
    // Maps a kind string to a panel accessor; any other kind, including "lbmixer", falls through
    // to the mixer view and ignores index.
    QWidget* control(const QString& kind, int index) const;
    // Expresses a widget's rect in the host window's coordinates, so widgets on different tab
    // pages can be compared against one set of numbers.
    QRect windowRect(const QWidget* widget) const;
    // Clicks the centre of the cell's visual rect on the viewport, which is the widget that
    // receives an item view's mouse events.
    void click(GridView* view, int row, int column);

    std::unique_ptr<RoutingState> state;
    std::unique_ptr<QWidget> window;
    ModuleTabPanel* panel = nullptr;
};

// Parenting the panel to the host window ties the panel's lifetime to it; waiting for exposure
// ensures geometry and clicks reflect real layout.
void ModuleTabPanelTest::init() {
    state = std::make_unique<RoutingState>();
    window = std::make_unique<QWidget>();
    window->resize(1381, 609);
    panel = new ModuleTabPanel(*state, window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// The window goes first, taking the panel with it, before the state the panel was built on.
void ModuleTabPanelTest::cleanup() {
    window.reset();
    state.reset();
}

QWidget* ModuleTabPanelTest::control(const QString& kind, int index) const {
    if (kind == "lbin") return panel->lbin(index);
    if (kind == "lbout") return panel->lbout(index);
    if (kind == "inlabel") return panel->inlabel(index);
    if (kind == "outlabel") return panel->outlabel(index);
    return panel->lbmixer();
}

QRect ModuleTabPanelTest::windowRect(const QWidget* widget) const {
    return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
}

void ModuleTabPanelTest::click(GridView* view, int row, int column) {
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

void ModuleTabPanelTest::tabTitles_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    const char* titles[] = {"Mdl 1", "Mdl 2", "Mdl 3", "Mdl 4", "Mdl 5",
                            "Mdl 6", "Mdl 7", "Mdl 8", "AES",   "PT 1-64",
                            "Madi",  "Madi2", "Madi3", "Dante", "Mixer"};
    // Row names double as the expected titles; the mixer is the last of the 15 tabs.
    for (int i = 0; i < 15; ++i) QTest::newRow(titles[i]) << i << QString(titles[i]);
}

void ModuleTabPanelTest::tabTitles() {
    QFETCH(int, index);
    QFETCH(QString, title);
    QCOMPARE(panel->count(), 15);
    QCOMPARE(panel->currentIndex(), 0);
    QCOMPARE(panel->tabText(index), title);
}

void ModuleTabPanelTest::windowGeometry_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("rect");
    // Every module tab places its tables and captions at the same rects; tab 13's lbin matches tab
    // 0's.
    QTest::newRow("panel") << "panel" << 0 << QRect(430, 3, 944, 594);
    QTest::newRow("inlabel 0") << "inlabel" << 0 << QRect(632, 33, 117, 20);
    QTest::newRow("outlabel 0") << "outlabel" << 0 << QRect(1056, 33, 117, 20);
    QTest::newRow("lbin 0") << "lbin" << 0 << QRect(444, 48, 455, 540);
    QTest::newRow("lbout 0") << "lbout" << 0 << QRect(906, 48, 455, 540);
    QTest::newRow("inlabel 13") << "inlabel" << 13 << QRect(632, 33, 117, 20);
    QTest::newRow("lbin 13") << "lbin" << 13 << QRect(444, 48, 455, 540);
    QTest::newRow("lbout 9") << "lbout" << 9 << QRect(906, 48, 455, 540);
    QTest::newRow("lbmixer") << "lbmixer" << 0 << QRect(442, 36, 924, 554);
}

void ModuleTabPanelTest::windowGeometry() {
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QRect, rect);
    const QWidget* widget = kind == "panel" ? panel : control(kind, index);
    QCOMPARE(windowRect(widget), rect);
    // Switching to the mixer tab must not move any widget, including those on now-hidden pages, so
    // each rect is checked both before and after the switch.
    panel->setCurrentIndex(14);
    QCOMPARE(windowRect(widget), rect);
}

// Growing the panel from 944x594 by 100x50 grows the mixer from 924x554 to 1024x604, while module
// tables and captions keep their sizes.
void ModuleTabPanelTest::mixerGrowsWithThePanel() {
    panel->resize(1044, 644);
    QCOMPARE(windowRect(panel->lbmixer()), QRect(442, 36, 1024, 604));
    QCOMPARE(windowRect(panel->lbin(0)), QRect(444, 48, 455, 540));
    QCOMPARE(windowRect(panel->outlabel(5)), QRect(1056, 33, 117, 20));
}

void ModuleTabPanelTest::moduleTabsHoldTwoTablesAndTwoCaptions() {
    for (int i = 0; i < ModuleTabPanel::moduleCount; ++i) {
        const QWidget* page = panel->widget(i);
        const auto children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const QSet<QWidget*> expected = {panel->lbin(i), panel->lbout(i), panel->inlabel(i),
                                         panel->outlabel(i)};
        // The comparison is by set, so child order does not matter, but an extra or missing direct
        // child fails.
        QCOMPARE(QSet<QWidget*>(children.begin(), children.end()), expected);
        QCOMPARE(panel->inlabel(i)->text(), QString("Inputs"));
        QCOMPARE(panel->outlabel(i)->text(), QString("Outputs"));
        QCOMPARE(panel->inlabel(i)->alignment(), Qt::AlignCenter);
        // Comparing addresses proves each view shows the state's own grid object and not a
        // separate one.
        QCOMPARE(&panel->lbin(i)->gridModel()->grid(), &state->lbin(i));
        QCOMPARE(&panel->lbout(i)->gridModel()->grid(), &state->lbout(i));
    }
    // Indices outside the module tabs, including the mixer tab 14 and negative values, yield
    // nullptr.
    QVERIFY(panel->lbin(14) == nullptr);
    QVERIFY(panel->outlabel(-1) == nullptr);
}

void ModuleTabPanelTest::mixerTabHoldsOnlyTheMatrix() {
    const auto children = panel->widget(14)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children, QList<QWidget*>{panel->lbmixer()});
    QCOMPARE(&panel->lbmixer()->gridModel()->grid(), &state->lbmixer());
}

void ModuleTabPanelTest::textSizes() {
    QCOMPARE(panel->lbin(0)->font().pixelSize(), 12);
    QCOMPARE(panel->lbin(1)->font().pixelSize(), 12);
    QCOMPARE(panel->lbout(0)->font().pixelSize(), 12);
    // The second tab's output table shares its font with the third tab's input table, and that
    // font differs from the 12-pixel one.
    QCOMPARE(panel->lbout(1)->font(), panel->lbin(2)->font());
    QVERIFY(panel->lbout(1)->font().pixelSize() != 12);
}

void ModuleTabPanelTest::clickShowsCellText_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // Tab 1's header row shows channel numbers, so column 2 reads "66", and commands for channel
    // 70 land in column 6: gain in row 2 of the inputs, label in row 1 of the outputs.
    QTest::newRow("gain") << "lbin" << 2 << 6 << "-3.5";
    QTest::newRow("caption") << "lbin" << 1 << 0 << "Name";
    // An empty cell still emits once, with an empty string.
    QTest::newRow("empty") << "lbin" << 3 << 1 << "";
    QTest::newRow("channel") << "lbout" << 0 << 2 << "66";
    QTest::newRow("latin-1 label") << "lbout" << 1 << 6 << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
}

void ModuleTabPanelTest::clickShowsCellText() {
    QFETCH(QString, kind);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    state->Addgain("0,70,-3.5,0,0");
    // The label bytes are passed raw and are not UTF-8. The expected text is written from UTF-8,
    // so the model must read the raw bytes as Latin-1.
    state->Addlabel("1,70,\xe9t\xe9");
    panel->setCurrentIndex(1);
    QSignalSpy clicked(panel, &ModuleTabPanel::cellTextClicked);
    click(static_cast<GridView*>(control(kind, 1)), row, column);
    // One click yields exactly one signal, and its first argument is the cell text.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), text);
}

// Clicks on the mixer matrix emit no cell text at all.
void ModuleTabPanelTest::mixerClickShowsNothing() {
    panel->setCurrentIndex(14);
    QSignalSpy clicked(panel, &ModuleTabPanel::cellTextClicked);
    click(panel->lbmixer(), 0, 0);
    QCOMPARE(clicked.count(), 0);
}

void ModuleTabPanelTest::oneChangedCellUpdatesOneViewCell_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("input label") << "lbin" << 1 << "0,70,Vox" << 1 << 6;
    QTest::newRow("output label") << "lbout" << 13 << "1,976,Out" << 43 << 8;
    QTest::newRow("sum label") << "lbmixer" << 0 << "0,978,Aux" << 4 << 0;
}

// A single Addlabel must emit exactly one dataChanged whose top-left and bottom-right are that one
// cell, and no modelReset. The cell then shows the command text after the second comma, e.g. "Vox"
// from "0,70,Vox".
void ModuleTabPanelTest::oneChangedCellUpdatesOneViewCell() {
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(int, row);
    QFETCH(int, column);
    CellGridModel* model = static_cast<GridView*>(control(kind, index))->gridModel();
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    state->Addlabel(label.toStdString());
    // Changes wait in the model until flushed; flushing here makes the spies see them without
    // running the event loop.
    model->flushPendingRows();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(row, column));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(row, column));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model->data(model->index(row, column), Qt::DisplayRole).toString(),
             label.section(',', 2));
}

}  // namespace orvik

QTEST_MAIN(orvik::ModuleTabPanelTest)
#include "tst_moduletabpanel.moc"
