/*
 * Loads each named picture at three screen ratios and checks its size, then compares one pixel of
 * each of two shown windows with the same pixel of the picture loaded directly. The expected
 * colour comes from Pictures::load as well, so the pixel checks tell only whether a window paints
 * its picture. The icon is checked by its sizes, not by its look.
 */
#include "aboutwindow.h"
#include "boardfixture.h"
#include "pictures.h"

#include <QIcon>
#include <QPixmap>
#include <QTest>

#include <utility>

using namespace Qt::Literals::StringLiterals;

// The drawings compiled into the program, the windows that show them and the window icon.
class TestPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictures_data();
    void pictures();
    void windowsShowTheirPictures();
    void windowIcon();
};

void TestPictures::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("devicePixelRatio");

    // The sizes are in device-independent pixels. Three pictures at three ratios make nine rows,
    // named like "form1 at 1.5".
    const QList<std::pair<QString, QSize>> pictures = {
        {u"form1"_s, {300, 275}}, {u"frmabout"_s, {279, 356}}, {u"image1"_s, {15, 119}}};
    for (const auto &[name, size] : pictures) {
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            QTest::addRow("%s at %.1f", qPrintable(name), ratio) << name << size << ratio;
        }
    }
}

void TestPictures::pictures()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(qreal, devicePixelRatio);

    // Whichever drawing is taken, it covers the same area; above a ratio of 1 it has twice the
    // pixels.
    const QPixmap picture = Pictures::load(name, devicePixelRatio);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.deviceIndependentSize(), QSizeF(size));
    // At 1.5, form1 must come as 600 x 550 pixels and still measure 300 x 275 on screen, so the
    // picture carries a ratio of 2, not the 1.5 asked for.
    QCOMPARE(picture.size(), devicePixelRatio > 1.0 ? size * 2 : size);
}

void TestPictures::windowsShowTheirPictures()
{
    // A spot that no control covers shows the picture beneath.
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const QImage board1x = Pictures::load(u"form1"_s, 1.0).toImage();
    // pixelColor counts physical pixels, so both images must be at ratio 1 for (150, 120) to be
    // the same spot in each.
    QCOMPARE(form->grab().toImage().pixelColor(150, 120), board1x.pixelColor(150, 120));

    AboutWindow about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QImage about1x = Pictures::load(u"frmabout"_s, 1.0).toImage();
    QCOMPARE(about.grab().toImage().pixelColor(272, 250), about1x.pixelColor(272, 250));
}

void TestPictures::windowIcon()
{
    const QIcon icon = Pictures::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // Further sizes in the icon do no harm; only a missing one of these five fails, and the
    // message names it.
    for (const int size : {16, 24, 32, 48, 64})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(u"%1 px"_s.arg(size)));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
