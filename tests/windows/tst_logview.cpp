#include <QScrollBar>
#include <QTest>

#include "grid/MessageLog.h"
#include "LogView.h"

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
        QCOMPARE(view.verticalScrollBar()->maximum(), 1000 * rowHeight - view.viewport()->height());
        QCOMPARE(view.rowAt(0), 0);
        view.verticalScrollBar()->setValue(10 * rowHeight);
        QCOMPARE(view.rowAt(1), 10);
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
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(5, view.fontMetrics().height() + 6));
        QCOMPARE(view.selectedRow(), 1);
        log.insertTop("newest");
        QCOMPARE(view.selectedRow(), 2);
        log.clear();
        QCOMPARE(view.selectedRow(), -1);
    }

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
