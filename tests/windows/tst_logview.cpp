/*
 * Tests LogView directly over a MessageLog, with no emulator. Each row is the font height plus 4
 * pixels tall, the vertical scroll range covers every row, and rowAt maps a viewport y to a row
 * index or -1. The selection follows its row when rows are inserted on top, is cleared by clear,
 * and moves with the arrow, Home, End and Page Down keys while staying fully visible. A very long
 * row is drawn only in part, and the view stays usable after its log is destroyed.
 */
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include "LogView.h"
#include "grid/MessageLog.h"

using namespace orvik;

class TestLogView : public QObject {
    Q_OBJECT

private slots:
    void scrollsOverEveryRowAndMapsClicks() {
        MessageLog log;
        LogView view(log);
        view.resize(200, 100);
        view.show();
        for (int i = 0; i < 1000; ++i) log.append("row " + std::to_string(i));
        view.refresh();
        const int rowHeight = view.fontMetrics().height() + 4;
        // For example, 1000 rows of rowHeight pixels minus one viewport height; scrolling to that
        // maximum shows exactly the last row at the bottom.
        QCOMPARE(view.verticalScrollBar()->maximum(), 1000 * rowHeight - view.viewport()->height());
        QCOMPARE(view.rowAt(0), 0);
        view.verticalScrollBar()->setValue(10 * rowHeight);
        // Scrolled by ten rows, a y of 1 falls inside row 10.
        QCOMPARE(view.rowAt(1), 10);
        // A y just past the end of the content maps to no row.
        QCOMPARE(view.rowAt(view.verticalScrollBar()->maximum() + view.viewport()->height()), -1);
    }

    void selectionFollowsItsRowWhenRowsArriveOnTop() {
        MessageLog log;
        LogView view(log);
        view.resize(200, 100);
        view.show();
        log.append("first");
        log.append("second");
        view.refresh();
        // A y of font height + 6 is rowHeight + 2, which falls inside row 1.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, view.fontMetrics().height() + 6));
        QCOMPARE(view.selectedRow(), 1);
        log.insertTop("newest");
        // insertTop pushes every row down by one, and the selection moves with its row from 1 to
        // 2.
        QCOMPARE(view.selectedRow(), 2);
        log.clear();
        QCOMPARE(view.selectedRow(), -1);
    }

    // A "to" of -2 stands for one page down; the expected row is computed from the viewport after
    // layout.
    void keysMoveTheSelectionAndKeepItInSight_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("up at the top") << 0 << int(Qt::Key_Up) << 0;
        // Moving past either end leaves the selection where it is. With nothing selected, both Up
        // and Down select row 0.
        QTest::newRow("down at the bottom") << 999 << int(Qt::Key_Down) << 999;
        QTest::newRow("down with none selected") << -1 << int(Qt::Key_Down) << 0;
        QTest::newRow("up with none selected") << -1 << int(Qt::Key_Up) << 0;
        QTest::newRow("end") << 3 << int(Qt::Key_End) << 999;
        QTest::newRow("home") << 500 << int(Qt::Key_Home) << 0;
        QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << -2;  // -2: one page on
    }

    void keysMoveTheSelectionAndKeepItInSight() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        MessageLog log;
        LogView view(log);
        view.resize(200, 100);
        view.show();
        for (int i = 0; i < 1000; ++i) log.append("row " + std::to_string(i));
        view.refresh();
        view.selectRow(from);
        QTest::keyClick(&view, Qt::Key(key));
        const int rowHeight = view.fontMetrics().height() + 4;
        // Page is the count of whole rows that fit, minus one. For example, a 92-pixel viewport
        // with 20-pixel rows gives 4 - 1 = 3.
        const int page = view.viewport()->height() / rowHeight - 1;
        const int expected = to == -2 ? page : to;
        QCOMPARE(view.selectedRow(), expected);
        const int top = view.verticalScrollBar()->value();
        // The selected row must lie entirely between the scroll position and the bottom of the
        // viewport.
        QVERIFY(expected * rowHeight >= top);
        QVERIFY((expected + 1) * rowHeight <= top + view.viewport()->height());
    }

    // Only the start of a long row is decoded and drawn; it ends with an ellipsis.
    void aMebibyteRowShowsItsStart() {
        MessageLog log;
        LogView view(log);
        view.resize(300, 100);
        view.show();
        // 1 << 20 'W's make a row of one mebibyte.
        log.append("%slabel,0,1," + std::string(1 << 20, 'W'));
        log.append("short");
        view.refresh();
        const QImage shown = view.viewport()->grab().toImage();
        const int rowHeight = view.fontMetrics().height() + 4;
        // Returns the rightmost x holding a dark pixel (lightness below 128) in rows [top,
        // bottom), or -1 if there is none.
        auto inked = [&shown](int top, int bottom) {
            int right = -1;
            for (int y = top; y < bottom; ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if (shown.pixelColor(x, y).lightness() < 128) right = std::max(right, x);
                }
            }
            return right;
        };
        // The long row is drawn to the view's edge, elided; the short one stays short.
        QVERIFY(inked(0, rowHeight) > shown.width() - 30);
        QVERIFY(inked(rowHeight, 2 * rowHeight) < shown.width() / 2);
    }

    // The log is destroyed before refresh. The view must then report no rows and a zero scroll
    // range instead of reading the freed log.
    void outlivesItsLog() {
        auto log = std::make_unique<MessageLog>();
        LogView view(*log);
        log->append("going");
        log.reset();
        view.refresh();
        QCOMPARE(view.rowAt(0), -1);
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestLogView)
#include "tst_logview.moc"
