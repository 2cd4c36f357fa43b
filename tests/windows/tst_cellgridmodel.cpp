/*
 * Checks the Qt item model that shows a CellGrid or MessageLog to views, and the GridView drawn
 * from it. Log rows and changed cells reach the model in batches, on flushPendingRows or on the
 * model's own deferred flush. That is why tests flush or wait with QTRY_COMPARE before reading
 * rows. QAbstractItemModelTester watches several tests and fails them on inconsistent model
 * signals. The rest covers how bytes become display text: UTF-8 or Latin-1, long cells cut with an
 * ellipsis, tooltips shown literally, and a model that outlives its grid.
 */
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <string>
#include <vector>

#include "grid/CellGrid.h"
#include "grid/MessageLog.h"
#include "CellGridModel.h"
#include "GridView.h"

using namespace orvik;

class TestCellGridModel : public QObject {
    Q_OBJECT

private slots:
    void followsEveryKindOfChange() {
        CellGrid grid(3);
        CellGridModel model(grid);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.addRow({"Chan", "1", "2"});
        grid.insertRow(0, {"top"});
        grid.addRow({"bottom"});
        model.flushPendingRows();
        grid.insertRow(1, {"middle"});
        grid.setText(0, 1, "x");
        grid.setBold(1, 2, true);
        grid.setHasHeading(true);
        grid.setHeading(2, "No.");
        grid.setColumnCount(4);
        // The final rows are top, middle, Chan and bottom, so row 0 column 1 holds 'x' and the
        // bold cell is middle's column 2; a cell never set bold gives no font at all.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QString("x"));
        QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("No."));
        QVERIFY(model.data(model.index(1, 2), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.data(model.index(0, 0), Qt::FontRole).isValid());
        grid.deleteAllRows();
        QCOMPARE(model.rowCount(), 0);
    }

    void logRowsReachTheViewInOneBatch() {
        MessageLog log;
        log.append("datagram");
        CellGridModel model(log);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The row appended before the model existed is shown from the start. The thousand rows
        // added afterwards appear only once the deferred flush runs, in a single rowsInserted,
        // with the newest at row 0 and the first row pushed down to row 1000.
        for (int i = 0; i < 1000; ++i) log.insertTop("line " + std::to_string(i));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString("datagram"));
        QTRY_COMPARE(model.rowCount(), 1001);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString("line 999"));
        QCOMPARE(model.data(model.index(1000, 0), Qt::DisplayRole).toString(), QString("datagram"));
    }

    // A full log drops its oldest row for each new one; the views drop exactly
    // the rows they show, pending rows first shown.
    void droppedLogRowsLeaveTheViewsInStep() {
        MessageLog log(LogLimits{4, 1000});
        CellGridModel model(log);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        log.append("datagram");
        for (int i = 0; i < 6; ++i) log.insertTop("line " + std::to_string(i));
        QTRY_COMPARE(model.rowCount(), 4);
        const QStringList expected{"line 5", "line 4", "line 3", "line 2"};
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(model.data(model.index(row, 0), Qt::DisplayRole).toString(), expected[row]);
        }
    }

    void changedCellsMergeIntoOneUpdatePerFlush() {
        CellGrid grid(9);
        for (int i = 0; i < 32; ++i) grid.addRow({"Gain"});
        CellGridModel model(grid);
        model.flushPendingRows();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        grid.setText(18, 6, "-3.5");
        grid.setText(20, 2, "x");
        grid.insertRow(0, {"top"});
        grid.setText(5, 3, "y");
        grid.setText(0, 4, "in the new row");
        QCOMPARE(changed.count(), 0);
        model.flushPendingRows();
        QCOMPARE(changed.count(), 1);
        // The changes merge into one rectangle, counted after the insertion at row 0 shifts later
        // rows down: (18,6) becomes (19,6) and (20,2) becomes (21,2), while (5,3) is set after the
        // insertion. The corners are therefore row 5, column 2 and row 21, column 6. The edit in
        // the new row 0 does not widen the rectangle, since the insertion already reports that
        // row.
        QCOMPARE(changed[0][0].toModelIndex(), model.index(5, 2));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(21, 6));
        QCOMPARE(model.data(model.index(19, 6), Qt::DisplayRole).toString(), QString("-3.5"));
        model.flushPendingRows();
        QCOMPARE(changed.count(), 1);
    }

    // However fast rows come, the views hear of them at a bounded rate; the
    // first row after a quiet spell shows on the next pass.
    void rowsReachTheViewsAtABoundedRate() {
        MessageLog log;
        CellGridModel model(log);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 100; ++i) {
            log.insertTop("line " + std::to_string(i));
            QTest::qWait(3);
        }
        const qint64 spent = elapsed.elapsed();
        QVERIFY(inserted.count() >= 1);
        // Allows at most one insertion signal per flushInterval of elapsed time, plus two; if the
        // loop took 300 ms and the interval were 50 ms, eight at most.
        QVERIFY2(inserted.count() <= spent / CellGridModel::flushInterval.count() + 2,
                 qPrintable(QString("%1 flushes in %2 ms").arg(inserted.count()).arg(spent)));
        QTRY_COMPARE(model.rowCount(), 100);
        // After two quiet intervals, a new row needs only one pass of event processing to show.
        QTest::qWait(2 * CellGridModel::flushInterval.count());
        log.insertTop("after a pause");
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 101);
    }

    void toolTipsShowControllerTextAsItIs() {
        const std::vector<std::string> texts = {"<b>x</b>", "a & b <i>", "  two  spaces", "plain"};
        MessageLog log;
        for (const std::string& text : texts) log.append(text);
        log.append("");
        CellGridModel model(log);
        model.flushPendingRows();
        for (int row = 0; row < static_cast<int>(texts.size()); ++row) {
            const QString tip = model.data(model.index(row, 0), Qt::ToolTipRole).toString();
            QTextDocument shown;
            // Whichever way Qt would read the tooltip, as rich or plain text, its rendered text
            // must equal the controller's bytes, so tags and '&' come out as characters and the
            // doubled spaces survive.
            if (Qt::mightBeRichText(tip)) shown.setHtml(tip); else shown.setPlainText(tip);
            QCOMPARE(shown.toPlainText(), QString::fromStdString(texts[row]));
        }
        QVERIFY(model.data(model.index(4, 0), Qt::ToolTipRole).toString().isEmpty());
    }

    void longTextsShowTheirStartCutBeforeAWholeCharacter_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("fits") << QByteArray("Kick") << 4 << QString("Kick");
        // displayPrefix keeps at most maxBytes bytes and adds an ellipsis only when it cut: 'Kick
        // drum' with 4 gives 'Kick' and an ellipsis, while 'Kick' with 4 fits and gets none.
        QTest::newRow("ascii cut") << QByteArray("Kick drum") << 4 << "Kick" + ellipsis;
        // "é" is two bytes; a cut inside it keeps the text UTF-8 rather than turning it Latin-1.
        QTest::newRow("inside a character") << QByteArray(
                                                   "ab\xc3\xa9"
                                                   "cd")
                                            << 3 << "ab" + ellipsis;
        QTest::newRow("after a character") << QByteArray(
                                                  "ab\xc3\xa9"
                                                  "cd")
                                           << 4 << QString::fromUtf8("ab\xc3\xa9") + ellipsis;
        // 'a' plus a four-byte character is five bytes; the character cannot fit in the four
        // allowed, so only 'a' stays.
        QTest::newRow("four-byte character") << QByteArray(
                                                    "a\xf0\x9f\x8e\xb5"
                                                    "b")
                                             << 4 << "a" + ellipsis;
        // These bytes are not valid UTF-8, so each byte is one Latin-1 character, and the cut
        // falls after four of them.
        QTest::newRow("latin-1 stays latin-1")
            << QByteArray("\xe9t\xe9 long") << 4 << QString::fromLatin1("\xe9t\xe9 ") + ellipsis;
        QTest::newRow("empty") << QByteArray() << 0 << QString();
    }

    void longTextsShowTheirStartCutBeforeAWholeCharacter() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxBytes);
        QFETCH(QString, shown);
        QCOMPARE(CellGridModel::displayPrefix(std::string_view(bytes.constData(), bytes.size()),
                                              static_cast<std::size_t>(maxBytes)),
                 shown);
    }

    void aCellOfAMebibyteShowsOnlyWhatACellCanHold() {
        CellGrid grid(1);
        grid.addRow({"Label " + std::string(1 << 20, 'x')});
        CellGridModel model(grid);
        model.flushPendingRows();
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            const QString text = model.data(model.index(0, 0), role).toString();
            // A one-mebibyte label is shown, in display and tooltip alike, as its start within
            // cellBytesShown plus 64 characters, ending with an ellipsis.
            QVERIFY(text.size() <= qsizetype(CellGridModel::cellBytesShown) + 64);
            QVERIFY(text.contains("Label xxx"));
            QVERIFY(text.contains(QChar(0x2026)));
        }
    }

    void modelOutlivingItsGridShowsNothing() {
        auto grid = std::make_unique<CellGrid>(2);
        grid->addRow({"a", "b"});
        auto model = std::make_unique<CellGridModel>(*grid);
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->flushPendingRows();
        // Once the grid is destroyed, the model reports no grid and an empty table rather than
        // reading its rows.
        grid.reset();
        QVERIFY(!model->hasGrid());
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 0);
        model.reset();  // must not reach the freed grid
    }

    void bytesShowAsUtf8OrLatin1() {
        // Valid UTF-8 is decoded as UTF-8; bytes that are not fall back to Latin-1 and give the
        // same word; and an embedded NUL is kept as a character rather than ending the text.
        QCOMPARE(CellGridModel::displayText("Gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("Grüß"));
        QCOMPARE(CellGridModel::displayText("Gr\xFC\xDF"), QString::fromUtf8("Grüß"));
        QCOMPARE(CellGridModel::displayText(std::string("a\0b", 3)), QString::fromLatin1("a\0b", 3));
    }

    void viewTakesWidthsHeadingsAndReportsGridCells() {
        CellGrid grid(3);
        grid.setWidths("40,80,80,99");
        grid.setHasHeading(true);
        grid.setGridLines(true);
        grid.addRow({"1"});
        grid.addRow({"2"});
        GridView view(grid);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), 40);
        QCOMPARE(view.columnWidth(2), 80);
        QVERIFY(view.showGrid());
        QVERIFY(!view.horizontalHeader()->isHidden());
        QSignalSpy clicked(&view, &GridView::cellClicked);
        grid.insertRow(0, {"0"});
        // The view still shows the rows from before the insertion, so view row 1 holds '2'; after
        // the insertion at 0 that row is grid row 2, which is what the click reports.
        const QRect cell = view.visualRect(view.model()->index(1, 1));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked[0][0].toInt(), 2);  // the grid row, though the view has not caught up
        QCOMPARE(clicked[0][1].toInt(), 1);
    }
};

QTEST_MAIN(TestCellGridModel)
#include "tst_cellgridmodel.moc"
