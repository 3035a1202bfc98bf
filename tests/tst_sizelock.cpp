#include "sizelock.h"

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize loadSize(300, 276);

// Writes down the size reported by every resize notification the window gets after the lock's.
class ResizeRecorder : public QObject
{
public:
    explicit ResizeRecorder(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        return false;
    }
};

// A top-level window as the main window is built: its size set and the lock armed at load,
// before it is shown.
std::unique_ptr<QWidget> loadedWindow(bool fixed)
{
    auto window = std::make_unique<QWidget>();
    if (fixed)
        window->setFixedSize(loadSize);
    else
        window->resize(loadSize);
    (new SizeLock(window.get()))->arm();
    return window;
}

SizeLock *lockOf(const QWidget &window)
{
    return window.findChild<SizeLock *>();
}

// Turns of the event loop: the platform reports the lock's own resizes back on later turns, and a
// resize loop would keep notifying on every one of them.
void spinEventLoop()
{
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

class TestSizeLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstShowingIsLetThrough();
    void laterChangesAreUndone_data();
    void laterChangesAreUndone();
    void widthIsSetBeforeHeight();
    void nothingChangesWhileMinimized();
};

void TestSizeLock::firstShowingIsLetThrough()
{
    // A size the window takes between load and its first showing stays: the notification of
    // the first showing is not undone. The next one is, back to the size recorded at load.
    auto window = loadedWindow(false);
    SizeLock *lock = lockOf(*window);
    QVERIFY(lock->isArmed());
    QCOMPARE(lock->recordedClientSize(), loadSize);

    window->resize(320, 290);
    auto *recorder = new ResizeRecorder(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    spinEventLoop();
    QCOMPARE(recorder->sizes, QList<QSize>{QSize(320, 290)});
    QCOMPARE(window->size(), QSize(320, 290));
    QVERIFY(!lock->isArmed());

    window->windowHandle()->resize(400, 300);
    QTRY_COMPARE(window->size(), loadSize);
}

void TestSizeLock::laterChangesAreUndone_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QSize>("changed");
    QTest::addColumn<bool>("fromPlatform");

    for (const bool fixed : {false, true}) {
        const char *kind = fixed ? "fixed" : "resizable";
        QTest::addRow("%s, platform: wider", kind) << fixed << QSize(450, 276) << true;
        QTest::addRow("%s, platform: taller", kind) << fixed << QSize(300, 500) << true;
        QTest::addRow("%s, platform: smaller", kind) << fixed << QSize(120, 80) << true;
        QTest::addRow("%s, platform: wider, lower", kind) << fixed << QSize(640, 100) << true;
    }
    QTest::newRow("resizable, program: larger") << false << QSize(500, 400) << false;
}

void TestSizeLock::laterChangesAreUndone()
{
    // Whoever changes the size, the notification that reports it sets the load size back, the
    // client area exactly as it was at load with whatever frame the window has around it, and
    // the notifications stop there.
    QFETCH(bool, fixed);
    QFETCH(QSize, changed);
    QFETCH(bool, fromPlatform);

    auto window = loadedWindow(fixed);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    spinEventLoop();
    const QSize frame = window->frameGeometry().size() - window->size();
    auto *recorder = new ResizeRecorder(window.get());

    for (int round = 0; round < 2; ++round) { // the same change again after it was undone
        recorder->sizes.clear();
        if (fromPlatform)
            window->windowHandle()->resize(changed);
        else
            window->resize(changed);
        QTRY_VERIFY(!recorder->sizes.isEmpty());
        QTRY_COMPARE(window->size(), loadSize);
        spinEventLoop();
        QCOMPARE(window->size(), loadSize);
        QCOMPARE(window->windowHandle()->size(), loadSize);
        QCOMPARE(window->frameGeometry().size(), loadSize + frame);
        QCOMPARE_LE(recorder->sizes.size(), 3);
        QCOMPARE(recorder->sizes.last(), loadSize);
    }
}

void TestSizeLock::widthIsSetBeforeHeight()
{
    auto window = loadedWindow(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    spinEventLoop();
    auto *recorder = new ResizeRecorder(window.get());

    window->windowHandle()->resize(500, 400);
    QTRY_COMPARE(window->size(), loadSize);
    spinEventLoop();
    const QList<QSize> expected{QSize(500, 400), QSize(300, 400), loadSize};
    QCOMPARE(recorder->sizes, expected);
}

void TestSizeLock::nothingChangesWhileMinimized()
{
    // A change that reaches a minimized window stays while it is minimized, and nothing opens;
    // the restore sets the load size again.
    auto window = loadedWindow(false);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    spinEventLoop();

    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    auto *recorder = new ResizeRecorder(window.get());
    window->resize(420, 320);
    QTRY_COMPARE(recorder->sizes, QList<QSize>{QSize(420, 320)});
    spinEventLoop();
    QCOMPARE(window->size(), QSize(420, 320));
    QVERIFY(window->isMinimized());
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList{window.get()});

    window->showNormal();
    QTRY_VERIFY(!window->isMinimized());
    QTRY_COMPARE(window->size(), loadSize);
    spinEventLoop();
    QCOMPARE(window->size(), loadSize);
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList{window.get()});
}

QTEST_MAIN(TestSizeLock)
#include "tst_sizelock.moc"
