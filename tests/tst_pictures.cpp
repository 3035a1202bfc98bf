#include "aboutwindow.h"
#include "boardfixture.h"
#include "pictures.h"

#include <QFile>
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
#ifdef Q_OS_LINUX
    void noImagePluginIsLoaded();
#endif
    void pictures_data();
    void pictures();
    void windowsShowTheirPictures();
    void windowIcon();
};

#ifdef Q_OS_LINUX
// The pictures are read by Qt's own PNG reader alone: guessing the format would first load every
// image plugin installed, which costs each start milliseconds. Run first, before anything else in
// this process may have loaded one.
void TestPictures::noImagePluginIsLoaded()
{
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QString &name : {u"form1"_s, u"frmabout"_s, u"image1"_s})
            QVERIFY(!Pictures::load(name, ratio).isNull());
    }
    QVERIFY(!Pictures::windowIcon().pixmap(64).isNull());

    QFile maps(u"/proc/self/maps"_s);
    QVERIFY2(maps.open(QIODevice::ReadOnly), qPrintable(maps.errorString()));
    const QList<QByteArray> mapped = maps.readAll().split('\n');
    QVERIFY(mapped.size() > 1);
    for (const QByteArray &line : mapped)
        QVERIFY2(!line.contains("/imageformats/"), line.constData());
}
#endif

void TestPictures::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("devicePixelRatio");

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
    for (const int size : {16, 24, 32, 48, 64})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(u"%1 px"_s.arg(size)));
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
