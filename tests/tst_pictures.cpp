#include "aboutwindow.h"
#include "boardfixture.h"
#include "pictures.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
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
    void keptPalettesAreTheirDrawings_data();
    void keptPalettesAreTheirDrawings();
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
        for (const QString &name : {u"form1"_s, u"form1-mark"_s, u"frmabout"_s, u"image1"_s})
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

    const QList<std::pair<QString, QSize>> pictures = {{u"form1"_s, {300, 275}},
                                                       {u"form1-mark"_s, {34, 34}},
                                                       {u"frmabout"_s, {279, 356}},
                                                       {u"image1"_s, {15, 119}}};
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
    // Each drawing holds few enough colours for a palette, and is kept so: one byte a pixel.
    if (devicePixelRatio == 1.0)
        QCOMPARE(picture.depth(), 8);
}

void TestPictures::keptPalettesAreTheirDrawings_data()
{
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QImage>("kept");

    for (const QString &name : {u"form1"_s, u"form1-mark"_s})
        QTest::addRow("%s", qPrintable(name))
            << u"pictures/%1.png"_s.arg(name) << Pictures::load(name, 1.0).toImage();
    const QIcon icon = Pictures::windowIcon();
    for (const int size : {16, 24, 32, 48, 64})
        QTest::addRow("icon %d", size)
            << u"icons/slatewick-%1.png"_s.arg(size) << icon.pixmap(size).toImage();
}

// The pictures every start on an ordinary screen shows are kept as the palettes they are drawn from
// (draw_pictures.py
// --palettes writes them from the PNG files): a drawing changed without them would show the old
// one.
void TestPictures::keptPalettesAreTheirDrawings()
{
    QFETCH(QString, drawing);
    QFETCH(QImage, kept);

    const QString path = QStringLiteral(SLATEWICK_PICTURES_DIR "/") + drawing;
    QImageReader reader(path, "png");
    const QImage read = reader.read();
    QVERIFY2(!read.isNull(), qPrintable(path + u": "_s + reader.errorString()));
    QCOMPARE(kept.size(), read.size());
    QCOMPARE(kept.format(), read.format());
    QCOMPARE(kept.convertToFormat(QImage::Format_ARGB32),
             read.convertToFormat(QImage::Format_ARGB32));
}

#ifdef Q_OS_LINUX
namespace {

// Whether any thread of Qt's pools has started in this process.
bool pooledThreadsRun()
{
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + u"/comm"_s));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
            return true;
    }
    return false;
}

} // namespace
#endif

void TestPictures::windowsShowTheirPictures()
{
    // A spot that no control covers shows the picture beneath.
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    const QImage board1x = Pictures::load(u"form1"_s, 1.0).toImage();
    const QImage shown = form->grab().toImage();
    QCOMPARE(shown.pixelColor(150, 120), board1x.pixelColor(150, 120));
    // The mark over it, where its amber key is.
    const QImage mark1x = Pictures::load(u"form1-mark"_s, 1.0).toImage();
    const QPoint key(8, 17);
    QCOMPARE(shown.pixelColor(Pictures::boardMarkPlace + key), mark1x.pixelColor(key));
    QVERIFY(mark1x.pixelColor(key) != board1x.pixelColor(Pictures::boardMarkPlace + key));

    AboutWindow about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QImage about1x = Pictures::load(u"frmabout"_s, 1.0).toImage();
    QCOMPARE(about.grab().toImage().pixelColor(272, 250), about1x.pixelColor(272, 250));
#ifdef Q_OS_LINUX
    // Drawn on the GUI thread: threads of Qt's own to draw them would cost more memory than the
    // palette saves.
    QVERIFY(!pooledThreadsRun());
#endif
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
