/*
 * Tests the about window both alone and as the main window opens it. The tests of layout, texts
 * and closing build an AboutWindow directly, while those of input and reopening take a main window
 * from a Board and go through openAbout. closeAbout then ends the window in one of the ways
 * CloseBy lists. Keys are sent to the focused widget, so a test waits until the about window is
 * active before it closes it. A QPointer tells when a closed window has really been destroyed.
 */
#include "aboutwindow.h"
#include "boardfixture.h"
#include "commandbutton.h"
#include "testlanguage.h"
#include "version.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Finds the window among the form's children, so it must be parented to the form and exist by the
// time the click returns. Null when the click opened none. It may not be active yet, so callers
// wait for that.
AboutWindow *openAbout(MainWindow &form)
{
    QTest::mouseClick(form.findChild<CommandButton *>(u"Command1"_s), Qt::LeftButton);
    return form.findChild<AboutWindow *>();
}

// A new way needs a case in closeAbout and a row in closes_data, which both closing tests draw on.
enum class CloseBy
{
    Click,
    Enter,
    Return,
    Escape,
    WindowManager
};

// Keys go where the keyboard focus is, as they do for a user.
void closeAbout(AboutWindow *about, CloseBy way)
{
    auto *ok = about->findChild<CommandButton *>(u"cmdOK"_s);
    switch (way) {
    case CloseBy::Click:
        QTest::mouseClick(ok, Qt::LeftButton);
        break;
    // Qt has two key codes here: Key_Enter is the one on the keypad, Key_Return the one on the
    // main keyboard. A handler for one does not cover the other.
    case CloseBy::Enter:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        break;
    case CloseBy::Return:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case CloseBy::Escape:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case CloseBy::WindowManager:
        // close() delivers a close event to the window, as a window manager's request does,
        // without going through the button or a key.
        about->close();
        break;
    }
}

} // namespace

class TestAboutWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controls_data();
    void controls();
    void window();
    void textsFitTheirLabels_data() { TestLanguage::addColumn(); }
    void textsFitTheirLabels();
    void closes_data();
    void closes();
    void mainWindowTakesInputOnlyWhenClosed_data();
    void mainWindowTakesInputOnlyWhenClosed();
    void reopensInTheSamePlaceAndState();
};

void TestAboutWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text"); // empty: a text of our own, which only has to be there

    QTest::newRow("lblDisclaimer") << u"lblDisclaimer"_s << QRect(8, 8, 217, 47) << QString();
    QTest::newRow("Label1") << u"Label1"_s << QRect(8, 56, 137, 49) << QString();
    QTest::newRow("Label2") << u"Label2"_s << QRect(8, 88, 177, 17) << u"usage:"_s;
    // The space at the end counts, as the texts are compared exactly.
    QTest::newRow("Label3") << u"Label3"_s << QRect(8, 112, 121, 17) << u"1. click a button. "_s;
    QTest::newRow("Label4") << u"Label4"_s << QRect(8, 128, 209, 17)
                            << u"2. enter a value and click ok."_s;
    QTest::newRow("Label5") << u"Label5"_s << QRect(8, 144, 233, 17)
                            << u"3. click a button which has an assigned value."_s;
    QTest::newRow("Label6")
        << u"Label6"_s << QRect(8, 160, 257, 25)
        << u"4. the value assigned to the button you just clicked is now in your "
           "clipboard. paste it to a desired destination."_s;
    QTest::newRow("Label7") << u"Label7"_s << QRect(8, 192, 257, 33) << QString();
    QTest::newRow("Label8") << u"Label8"_s << QRect(8, 224, 257, 57) << QString();
    QTest::newRow("Label9") << u"Label9"_s << QRect(8, 264, 257, 49) << QString();
}

void TestAboutWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // The window is not shown in this test, so the constructor alone must have set all that is
    // checked.
    AboutWindow about;
    auto *label = about.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->geometry(), geometry);
    if (text.isEmpty())
        QVERIFY(!label->text().trimmed().isEmpty());
    else
        QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QVERIFY(!label->autoFillBackground());
    QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestAboutWindow::window()
{
    AboutWindow about;
    QVERIFY(about.windowFlags().testFlag(Qt::FramelessWindowHint));
    // A tool window stays out of the task bar on Windows and over its owner everywhere.
    QCOMPARE(about.windowType(), Qt::Tool);
    // Equal minimum and maximum sizes are what keep the window from being resized.
    QCOMPARE(about.minimumSize(), QSize(277, 354));
    QCOMPARE(about.maximumSize(), QSize(277, 354));

    auto *image = about.findChild<QLabel *>(u"Image1"_s);
    QVERIFY(image);
    QCOMPARE(image->geometry(), QRect(256, 16, 15, 119));
    // Measured in device-independent pixels, so a picture of 30x238 pixels with a ratio of 2
    // passes too.
    QCOMPARE(image->pixmap().deviceIndependentSize(), QSizeF(15, 119));

    // The credit line names the version the build was made as.
    auto *credit = about.findChild<QLabel *>(u"lblDisclaimer"_s);
    QVERIFY(credit);
    QVERIFY2(credit->text().startsWith(u"Slatewick " SLATEWICK_VERSION " (Quorrin), "_s),
             qPrintable(credit->text()));

    auto *ok = about.findChild<CommandButton *>(u"cmdOK"_s);
    QVERIFY(ok);
    QCOMPARE(ok->geometry(), QRect(8, 320, 260, 17));
    QCOMPARE(ok->caption(), u"OK"_s);
    // The button lies above every label and picture it could overlap.
    QCOMPARE(about.children().constLast(), ok);

    about.show();
    QTRY_COMPARE(QApplication::activeWindow(), &about);
    QCOMPARE(QApplication::focusWidget(), ok);
    const QRect screen = about.screen()->availableGeometry();
    // QRect::center rounds to whole pixels, hence the tolerance: a window 354 high at y 363 in an
    // area 1081 high has its centre at 539, the area at 540.
    QVERIFY2(qAbs(about.frameGeometry().center().x() - screen.center().x()) <= 1 &&
                 qAbs(about.frameGeometry().center().y() - screen.center().y()) <= 1,
             "centred on the screen");
}

void TestAboutWindow::textsFitTheirLabels()
{
    // Every text fits its box without running into the label below it, at one font for all, in
    // every language; and at the size English has, as a longer translation would shrink them all.
    QFETCH(QString, language);
    // Measured before the translation is installed, or there would be no English size to compare
    // with.
    const int englishSize = AboutWindow().labelPixelSize();
    // Declared before the window, so that the window's texts are made in this language and the
    // translator outlives it.
    const TestLanguage translation(language);
    QVERIFY2(translation.ready(language), qPrintable(u"no translation into "_s + language));
    AboutWindow about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QList<QLabel *> labels;
    for (QLabel *label : about.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->objectName() != u"Image1")
            labels.append(label);
    }
    // The loop below takes the next entry for the label underneath, which the order of
    // findChildren does not promise.
    std::sort(labels.begin(), labels.end(),
              [](const QLabel *a, const QLabel *b) { return a->y() < b->y(); });
    // lblDisclaimer and Label1 to Label9; a label added to the window must be counted here.
    QCOMPARE(labels.size(), 10);
    QCOMPARE(about.labelPixelSize(), englishSize);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QLabel *label = labels.at(i);
        // QFontInfo reports the font really used, which can differ from the one asked for.
        QCOMPARE(QFontInfo(label->font()).pixelSize(), about.labelPixelSize());
        // Boxes may overlap, so the next label's top can be the tighter limit: Label1 is 49 high
        // at y 56, but Label2 starts at 88, which leaves 32.
        int room = label->height();
        if (i + 1 < labels.size())
            room = qMin(room, labels.at(i + 1)->y() - label->y());
        // The text wraps at the label's width with height to spare, so the result shows its full
        // need. A single word that is too long shows up as excess width.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->width(), 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
            label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= room,
                 qPrintable(u"%1 needs %2x%3 px at %4 px, has %5x%6"_s.arg(label->objectName())
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(about.labelPixelSize())
                                .arg(label->width())
                                .arg(room)));
    }
    TestLanguage::saveShot(&about, u"about"_s, language);
}

void TestAboutWindow::closes_data()
{
    QTest::addColumn<CloseBy>("way");
    QTest::newRow("click on OK") << CloseBy::Click;
    QTest::newRow("Enter") << CloseBy::Enter;
    QTest::newRow("Return") << CloseBy::Return;
    QTest::newRow("Esc") << CloseBy::Escape;
    QTest::newRow("window manager") << CloseBy::WindowManager;
}

void TestAboutWindow::closes()
{
    QFETCH(CloseBy, way);
    // On the heap because the window must delete itself once closed, which the last check waits
    // for.
    QPointer<AboutWindow> about = new AboutWindow;
    QSignalSpy closed(about.data(), &AboutWindow::closed);
    about->show();
    QTRY_COMPARE(QApplication::activeWindow(), about.data());

    closeAbout(about, way);
    // Not waited for: the signal has to come during the closing itself, and just once. The
    // deletion may follow later.
    QCOMPARE(closed.size(), 1);
    QTRY_VERIFY(about.isNull());
}

void TestAboutWindow::mainWindowTakesInputOnlyWhenClosed_data()
{
    closes_data();
}

void TestAboutWindow::mainWindowTakesInputOnlyWhenClosed()
{
    QFETCH(CloseBy, way);
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    QPointer<AboutWindow> about = openAbout(*form);
    QVERIFY(about);
    QTRY_COMPARE(QApplication::activeWindow(), about.data());
    QVERIFY(!form->takesInput());
    // An empty slot would open the editor; while the about window is open it does not.
    QTest::mouseClick(form->slotButton(0), Qt::LeftButton);
    QVERIFY(!form->findChild<QWidget *>(u"Dialog1"_s));

    closeAbout(about, way);
    QTRY_VERIFY(about.isNull());
    QVERIFY(form->takesInput());
    // The same click as before now opens the editor, which proves that the earlier one was held
    // back by the about window.
    QTest::mouseClick(form->slotButton(0), Qt::LeftButton);
    QTRY_VERIFY(form->findChild<QWidget *>(u"Dialog1"_s));
}

void TestAboutWindow::reopensInTheSamePlaceAndState()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    struct Seen
    {
        QPoint position;
        QStringList texts;
        // Only compared with the OK button of the same window, since each opening creates new
        // widgets and this pointer is stale once its window is gone.
        QWidget *focus = nullptr;
    };
    auto look = [](AboutWindow *about) {
        Seen seen{about->pos(), {}, QApplication::focusWidget()};
        for (const QLabel *label : about->findChildren<QLabel *>())
            seen.texts.append(label->text());
        return seen;
    };

    QPointer<AboutWindow> first = openAbout(*form);
    QTRY_COMPARE(QApplication::activeWindow(), first.data());
    const Seen before = look(first);
    QCOMPARE(before.focus, first->findChild<QWidget *>(u"cmdOK"_s));
    closeAbout(first, CloseBy::Escape);
    // The first window must be gone before the next opening, or openAbout could find it instead of
    // the new one.
    QTRY_VERIFY(first.isNull());

    QPointer<AboutWindow> second = openAbout(*form);
    QTRY_COMPARE(QApplication::activeWindow(), second.data());
    const Seen after = look(second);
    QCOMPARE(after.position, before.position);
    QCOMPARE(after.texts, before.texts);
    QCOMPARE(after.focus, second->findChild<QWidget *>(u"cmdOK"_s));
    QVERIFY(!form->takesInput());
}

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
