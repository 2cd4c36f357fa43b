/*
 * Tests the qzkey widget: its design defaults, which setters cause a repaint, the rules for
 * caption, colour, tag and lit state, the mouse signals, and the pixels it paints. The repaint
 * test runs each entry of a shared table against a key placed beside a sentinel key in one window.
 * Event filters count the Paint events each key receives. The pixel tests grab the widget into an
 * image and compare colours at fixed points with the colours listed in the data functions.
 */
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "qzkey.h"

using orvik::qzkey;

namespace {

// Counts the paint events that reach one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // Returning false lets the paint event go on to the widget, so counting does not stop the
        // painting.
        return false;
    }
};

// One row of the repaint table: name becomes the data row tag, apply changes the key, and repaints
// says whether the key must receive a paint event.
struct RepaintCase {
    const char* name;
    std::function<void(qzkey&)> apply;
    bool repaints;
};

// Operations applied to a key that shows "Mute", not lit.
const std::vector<RepaintCase>& repaintCases() {
    // The table is a function-local static, so the data function and the test function index the
    // same entries by position. Some expected results are not obvious: a caption that differs only
    // in case gives no repaint, an unknown colour name and an unchanged text size still repaint,
    // and settag never does.
    static const std::vector<RepaintCase> table{
        {"setcaption same text other case", [](qzkey& k) { k.setcaption("MUTE"); }, false},
        {"setcaption new text", [](qzkey& k) { k.setcaption("Norm"); }, true},
        {"setlit same value", [](qzkey& k) { k.setlit(false); }, false},
        {"setlit new value", [](qzkey& k) { k.setlit(true); }, true},
        {"setcolor unknown name", [](qzkey& k) { k.setcolor("blue"); }, true},
        {"setkursor same value", [](qzkey& k) { k.setkursor(0); }, false},
        {"setkursor new value", [](qzkey& k) { k.setkursor(3); }, true},
        {"settextsize same size", [](qzkey& k) { k.settextsize(k.textsize()); }, true},
        {"Togkey", [](qzkey& k) { k.Togkey(); }, true},
        {"Togglelit", [](qzkey& k) { k.Togglelit(); }, true},
        {"settag", [](qzkey& k) { k.settag(5); }, false},
        {"Invalidate", [](qzkey& k) { k.Invalidate(true); }, true},
    };
    return table;
}

QImage grabbed(qzkey& key) { return key.grab().toImage(); }

// QRect's right() and bottom() are the last pixel inside the rectangle, so the loops use <=; for
// QRect(10, 3, 45, 14) x runs from 10 to 54.
bool containsColour(const QImage& image, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour) return true;
        }
    }
    return false;
}

}  // namespace

// Each *_data slot supplies rows to the slot with the same name without the suffix.
class tst_qzkey : public QObject {
    Q_OBJECT

private slots:
    void designedKeyOpensWithCaptionSizedToHeight_data();
    void designedKeyOpensWithCaptionSizedToHeight();
    void repaintsOnlyOnRealChanges_data();
    void repaintsOnlyOnRealChanges();
    void setcaptionIgnoringCaseKeepsTheOldText();
    void setcolorNamesTheLitColour_data();
    void setcolorNamesTheLitColour();
    void setheightSizesTheCaption();
    void tagOperations();
    void togglingTwiceRestoresLit();
    void pressAndReleaseRaiseSignalsInOrderAndKeepLit();
    void paintsFaceAndRing_data();
    void paintsFaceAndRing();
    void emptyCaptionDrawsOnlyFaceAndRing();
    void ringIsSymmetric_data();
    void ringIsSymmetric();
};

void tst_qzkey::designedKeyOpensWithCaptionSizedToHeight_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("textsize");
    // The caption size follows the key's height at open time: a 20-pixel key gets 11 and a
    // 28-pixel key gets 16.
    QTest::newRow("20-pixel key") << 20 << 11;
    QTest::newRow("28-pixel key") << 28 << 16;
}

void tst_qzkey::designedKeyOpensWithCaptionSizedToHeight() {
    QFETCH(int, height);
    QFETCH(int, textsize);
    // A created key carries design defaults, with textsize 0 until open runs.
    std::unique_ptr<qzkey> key(qzkey::create(nullptr));
    QCOMPARE(key->caption(), QString("Caption"));
    QCOMPARE(key->litcolor(), QColor("#80FF80"));
    QCOMPARE(key->textsize(), 0);
    QVERIFY(key->border());
    QVERIFY(!key->lit());
    QCOMPARE(key->focusPolicy(), Qt::NoFocus);
    // The key is resized before open, because open sizes the caption from the current height and
    // emits open1 once.
    key->resize(65, height);
    QSignalSpy opened(key.get(), &qzkey::open1);
    key->open();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(key->textsize(), textsize);
}

void tst_qzkey::repaintsOnlyOnRealChanges_data() {
    QTest::addColumn<int>("caseIndex");
    for (std::size_t i = 0; i < repaintCases().size(); ++i) {
        // One row per table entry, tagged with the entry's name and carrying its index as an int.
        QTest::newRow(repaintCases()[i].name) << static_cast<int>(i);
    }
}

void tst_qzkey::repaintsOnlyOnRealChanges() {
    QFETCH(int, caseIndex);
    const RepaintCase& change = repaintCases()[static_cast<std::size_t>(caseIndex)];
    QWidget window;
    window.resize(200, 60);
    auto* key = qzkey::create(&window);
    // The sentinel shares the window with the key. Toggling it forces a paint pass, so once the
    // sentinel has painted, any update the key asked for has been painted as well.
    auto* sentinel = qzkey::create(&window);
    key->setGeometry(10, 10, 65, 20);
    sentinel->setGeometry(100, 10, 65, 20);
    key->setcaption("Mute");
    PaintCounter keyPaints(*key);
    PaintCounter sentinelPaints(*sentinel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Waits for the first expose paints, then zeroes both counters so that only paints caused by
    // the change are counted.
    QTRY_VERIFY(keyPaints.count > 0 && sentinelPaints.count > 0);
    keyPaints.count = 0;
    sentinelPaints.count = 0;

    change.apply(*key);
    // Whatever the key asked for is painted in the same pass as the sentinel.
    sentinel->Togkey();
    QTRY_COMPARE(sentinelPaints.count, 1);
    // Only whether the key painted at all is compared, not how many times.
    QCOMPARE(keyPaints.count > 0, change.repaints);
}

void tst_qzkey::setcaptionIgnoringCaseKeepsTheOldText() {
    qzkey key;
    key.setcaption("Mute");
    // A caption that is equal ignoring case is dropped, so the text keeps its first casing "Mute".
    key.setcaption("MUTE");
    QCOMPARE(key.caption(), QString("Mute"));
    key.setcaption("Norm");
    QCOMPARE(key.caption(), QString("Norm"));
}

void tst_qzkey::setcolorNamesTheLitColour_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("litcolor");
    // Colour names match in any case. An unknown or empty name keeps the current colour, and for a
    // default-constructed key that is #00FF40, not the #80FF80 a created key starts with.
    QTest::newRow("red") << "red" << QColor("#FF0000");
    QTest::newRow("LIME") << "LIME" << QColor("#00FF00");
    QTest::newRow("Red") << "Red" << QColor("#FF0000");
    QTest::newRow("blue keeps the colour") << "blue" << QColor("#00FF40");
    QTest::newRow("empty keeps the colour") << "" << QColor("#00FF40");
}

void tst_qzkey::setcolorNamesTheLitColour() {
    QFETCH(QString, name);
    QFETCH(QColor, litcolor);
    qzkey key;
    key.setcolor(name);
    QCOMPARE(key.litcolor(), litcolor);
}

void tst_qzkey::setheightSizesTheCaption() {
    qzkey key;
    key.resize(65, 20);
    // setheight resizes the key and resizes the caption the way open does (28 gives 16); Setwidth
    // changes only the width.
    key.setheight(28);
    QCOMPARE(key.size(), QSize(65, 28));
    QCOMPARE(key.textsize(), 16);
    key.Setwidth(40);
    QCOMPARE(key.size(), QSize(40, 28));
}

void tst_qzkey::tagOperations() {
    qzkey key;
    // settagnum sets both the tag and a numeric caption, while settag changes only the tag; the
    // caption stays "7" after settag(8).
    key.settagnum(7);
    QCOMPARE(key.Tag(), 7);
    QCOMPARE(key.caption(), QString("7"));
    key.settag(7);
    QCOMPARE(key.Tag(), 7);
    QCOMPARE(key.caption(), QString("7"));
    key.settag(8);
    QCOMPARE(key.Tag(), 8);
    QCOMPARE(key.caption(), QString("7"));
    key.settagnum(-3);
    QCOMPARE(key.caption(), QString("-3"));
}

void tst_qzkey::togglingTwiceRestoresLit() {
    qzkey key;
    key.setlit(true);
    // Togkey and Togglelit both flip lit, so two flips restore the value.
    key.Togkey();
    QVERIFY(!key.lit());
    key.Togkey();
    QVERIFY(key.lit());
    key.Togglelit();
    QVERIFY(!key.lit());
}

void tst_qzkey::pressAndReleaseRaiseSignalsInOrderAndKeepLit() {
    std::unique_ptr<qzkey> key(qzkey::create(nullptr));
    key->resize(65, 20);
    key->setlit(true);
    QStringList raised;
    connect(key.get(), &qzkey::mousedown1, this, [&] { raised << "mousedown1"; });
    connect(key.get(), &qzkey::action, this, [&] { raised << "action"; });
    connect(key.get(), &qzkey::mouseup1, this,
            [&](int x, int y) { raised << QString("mouseup1 %1,%2").arg(x).arg(y); });

    // Press sets kdown. Release clears it, emits action, then emits mouseup1 with the release
    // point, not the press point. The click changes neither lit nor the caption.
    QTest::mousePress(key.get(), Qt::LeftButton, {}, QPoint(5, 6));
    QVERIFY(key->kdown());
    QTest::mouseRelease(key.get(), Qt::LeftButton, {}, QPoint(30, 12));
    QVERIFY(!key->kdown());
    QCOMPARE(raised, QStringList({"mousedown1", "action", "mouseup1 30,12"}));
    QVERIFY(key->lit());
    QCOMPARE(key->caption(), QString("Caption"));
}

void tst_qzkey::paintsFaceAndRing_data() {
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("ring");
    QTest::addColumn<QColor>("text");
    // Lit keys draw black text and dark keys white; pressing turns the ring white whatever the lit
    // state.
    const QColor dark("#244F6E"), lit("#80FF80"), resting("#4983B1"), white("#FFFFFF");
    QTest::newRow("dark") << false << false << dark << resting << white;
    QTest::newRow("dark, pressed") << false << true << dark << white << white;
    QTest::newRow("lit") << true << false << lit << resting << QColor("#000000");
    QTest::newRow("lit, pressed") << true << true << lit << white << QColor("#000000");
}

void tst_qzkey::paintsFaceAndRing() {
    QFETCH(bool, lit);
    QFETCH(bool, pressed);
    QFETCH(QColor, face);
    QFETCH(QColor, ring);
    QFETCH(QColor, text);
    std::unique_ptr<qzkey> key(qzkey::create(nullptr));
    key->resize(65, 20);
    key->open();
    key->setcaption("Mute");
    key->setlit(lit);
    if (pressed) QTest::mousePress(key.get(), Qt::LeftButton, {}, QPoint(5, 5));

    const QImage image = grabbed(*key);
    // Points three pixels in from the side edges on the middle row fall on the face; row 0, row
    // 19, column 0 and column 64 fall on the ring.
    QCOMPARE(image.pixelColor(3, 10), face);
    QCOMPARE(image.pixelColor(61, 10), face);
    QCOMPARE(image.pixelColor(32, 0), ring);
    QCOMPARE(image.pixelColor(32, 19), ring);
    QCOMPARE(image.pixelColor(0, 10), ring);
    QCOMPARE(image.pixelColor(64, 10), ring);
    // Text colour is searched for anywhere in the centre, since where glyph pixels land depends on
    // the font.
    QVERIFY(containsColour(image, QRect(10, 3, 45, 14), text));

    if (pressed) {
        QTest::mouseRelease(key.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // Release brings back the resting ring colour.
        QCOMPARE(grabbed(*key).pixelColor(32, 0), QColor("#4983B1"));
    }
}

void tst_qzkey::emptyCaptionDrawsOnlyFaceAndRing() {
    std::unique_ptr<qzkey> key(qzkey::create(nullptr));
    key->resize(65, 20);
    key->open();
    key->setcaption("");
    const QImage image = grabbed(*key);
    // With no caption, every pixel inside the three-pixel margin must be the dark face colour.
    const QRect inside(3, 3, 59, 14);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            QCOMPARE(image.pixelColor(x, y), QColor("#244F6E"));
        }
    }
}

void tst_qzkey::ringIsSymmetric_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("65 by 20") << QSize(65, 20) << false;
    // Odd and even widths and heights, a pressed key and a small 12 by 12 key check that the
    // mirroring holds for each.
    QTest::newRow("64 by 21, pressed") << QSize(64, 21) << true;
    QTest::newRow("40 by 28") << QSize(40, 28) << false;
    QTest::newRow("12 by 12") << QSize(12, 12) << false;
}

// Four corners of one shape and edges on the same columns and rows: the ring's
// pixels are their own mirror image left to right and top to bottom.
void tst_qzkey::ringIsSymmetric() {
    QFETCH(QSize, size);
    QFETCH(bool, pressed);
    std::unique_ptr<qzkey> key(qzkey::create(nullptr));
    key->resize(size);
    key->open();
    key->setcaption("");
    if (pressed) QTest::mousePress(key.get(), Qt::LeftButton, {}, QPoint(5, 5));
    const QImage image = grabbed(*key);
    const QColor ring(pressed ? "#FFFFFF" : "#4983B1");
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    auto isRing = [&](int x, int y) { return image.pixelColor(x, y) == ring; };
    // Ring colour must appear at the middle of the top and left edges, so the symmetry check
    // cannot pass on an image with no ring at all.
    QVERIFY(isRing(size.width() / 2, 0) && isRing(0, size.height() / 2));
    // The corner pixel is not ring colour, so the corners are shaped and the mirror check covers
    // them.
    QVERIFY(!isRing(0, 0));
    for (int y = 0; y <= bottom; ++y) {
        for (int x = 0; x <= right; ++x) {
            // Each pixel's ring membership must match its left-right and top-bottom mirror, for
            // example 0,5 against 64,5 on a 65-pixel-wide key.
            QVERIFY2(isRing(x, y) == isRing(right - x, y) && isRing(x, y) == isRing(x, bottom - y),
                     qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

QTEST_MAIN(tst_qzkey)
#include "tst_qzkey.moc"
