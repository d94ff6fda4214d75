// QDotlumeWidget on a screen of twice the density (run with QT_SCALE_FACTOR=2): the grid keeps
// its logical size, the frame has twice the pixels, and round dots are drawn round at it.

#include <QApplication>
#include <QImage>
#include <QTest>

#include "QtHost/QDotlumeWidget.h"
#include "QtTestSupport.h"

using namespace dotlume;

namespace {

int LitPixels(const QImage& image, const QRect& r, QRgb lit)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == lit;
    return n;
}

} // namespace

class HiDpiTests : public QObject {
    Q_OBJECT

private slots:
    void framesHaveTwiceThePixelsAndRoundDots_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("flat round") << int(dsFlat);
        QTest::newRow("smooth") << int(dsSmooth);
        QTest::newRow("glow") << int(dsGlow);
    }

    void framesHaveTwiceThePixelsAndRoundDots()
    {
        QFETCH(int, style);
        QtTestPlatform platform;
        QDotlumeWidget w;
        QCOMPARE(w.devicePixelRatioF(), 2.0);
        w.setPixelSize(QDotlumeWidget::pix4x4);
        w.setPixelShape(QDotlumeWidget::psRound);
        w.setDotStyle(QDotlumeWidget::DotStyle(style));
        w.setPixelOn(QColor(255, 0, 0));
        w.setPixelOff(QColor(0, 0, 255));
        // Every dot lit: a black picture over the whole grid.
        QImage black(64, 64, QImage::Format_RGB32);
        black.fill(Qt::black);
        w.setDisplayMode(QDotlumeWidget::dmBitmap);
        w.setBitmap(black);
        const QSize logical(w.display().Width(), w.display().Height());
        const QImage frame = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(w.size(), logical);
        QCOMPARE(frame.size(), logical * 2);
        QCOMPARE(frame.devicePixelRatio(), 2.0);

        // The bevel is the logical one, each pixel a 2 by 2 square.
        const TBitmap& s = w.display().Surface();
        const auto logicalAt = [&s](int x, int y) { return QColor(ToQColor(s.Pixel(x, y))).rgb(); };
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 0), QPoint(0, 9), QPoint(logical.width() - 1, logical.height() - 1)})
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    QCOMPARE(frame.pixel(2 * p.x() + dx, 2 * p.y() + dy), logicalAt(p.x(), p.y()));

        // Every dot is drawn at the dense size: the 8 by 8 cell of the first dot is not its
        // logical 4 by 4 cell enlarged, but round at 2x (corners off, centre on).
        const int bs = 2 * w.borderSpace();
        const QRect cell(bs, bs, 8, 8);
        QImage enlarged(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                enlarged.setPixel(x, y, logicalAt(w.borderSpace() + x / 2, w.borderSpace() + y / 2));
        QVERIFY(frame.copy(cell) != enlarged);
        const QRgb lit = qRgb(255, 0, 0);
        QCOMPARE(frame.pixel(cell.center()), lit);
        QVERIFY(frame.pixel(cell.topLeft()) != lit);
        const int area = LitPixels(frame, cell, lit);
        // A disk of diameter 8 covers about 50 pixels; a square, 64.
        QVERIFY2(area > 30 && area < 60, qPrintable(QString::number(area)));
    }
};

QTEST_MAIN(HiDpiTests)
#include "HiDpiTests.moc"
