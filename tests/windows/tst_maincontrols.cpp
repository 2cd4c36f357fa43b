#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "grid/MessageLog.h"
#include "routing/RoutingState.h"
#include "GridView.h"
#include "MainControls.h"

using namespace orvik;

class tst_maincontrols : public QObject {
    Q_OBJECT

private slots:
    // The list's six columns are a little wider than the list; all of its 105
    // pixels still go to rows, with a vertical scroll bar beside them.
    void linkListScrollsOnlyVertically() {
        MessageLog lb1;
        MessageLog rxlb;
        RoutingState routing;
        QWidget window;
        window.resize(1381, 609);
        const MainControls controls = MainControls::build(&window, lb1, rxlb, routing.lblink());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GridView* list = controls.lblink;
        QCOMPARE(list->size(), QSize(375, 105));
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        QCOMPARE(list->viewport()->height(),
                 list->height() - 2 * list->frameWidth() - list->horizontalHeader()->height());
    }
};

QTEST_MAIN(tst_maincontrols)
#include "tst_maincontrols.moc"
