/*
 * Checks the title strip that CaptionBar::attach() adds to a window, using windows really shown on
 * the running platform. Every test attaches the strip before show() and waits for exposure before
 * it reads geometry or sends input. A fixed-size editor has to grow by barHeight with its controls
 * moved down, while a laid-out message box has to keep its visible children below the strip. The
 * last test moves activation between two windows and counts the strip's paints through an event
 * filter.
 */
#include "captionbar.h"
#include "paintcounter.h"
#include "sloteditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

// The program's own title strip, as it stands on Wayland compositors that draw no title bars.
class TestCaptionBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedWindowGrowsAboveItsControls_data();
    void fixedWindowGrowsAboveItsControls();
    void closeButtonIsTheOnlyButton();
    void laidOutWindowKeepsItsContentsClear();
    void drawnAnewWhenTheWindowIsActivated();
};

void TestCaptionBar::fixedWindowGrowsAboveItsControls_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("whole");
    // An empty title keeps the caption the editor gives itself; "whole" says whether the strip has
    // room to show the caption uncut.
    QTest::newRow("the editor's own caption") << 7 << QString() << true;
    QTest::newRow("a caption wider than the window")
        << 0 << u"Slatewick, a caption far too long for a window this narrow to show"_s << false;
}

void TestCaptionBar::fixedWindowGrowsAboveItsControls()
{
    QFETCH(int, slot);
    QFETCH(QString, title);
    QFETCH(bool, whole);
    QWidget owner;
    owner.setGeometry(100, 100, 300, 276);
    SlotEditor editor(
        slot, [](const QString &, const SlotEditor::Answer &) {}, &owner);
    if (!title.isEmpty())
        editor.setWindowTitle(title);
    // Taken before attach(), because the comparisons below need the size and text box position the
    // editor had without the strip.
    const QSize client = editor.size();
    const QRect text = editor.findChild<QLineEdit *>(u"Text1"_s)->geometry();

    CaptionBar *bar = CaptionBar::attach(&editor);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    QVERIFY(editor.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(editor.size(), client + QSize(0, CaptionBar::barHeight));
    // Equal limits show that the window is still fixed at its new height.
    QCOMPARE(editor.minimumSize(), editor.maximumSize());
    QCOMPARE(editor.findChild<QLineEdit *>(u"Text1"_s)->geometry(),
             text.translated(0, CaptionBar::barHeight));
    QCOMPARE(bar->geometry(), QRect(0, 0, client.width(), CaptionBar::barHeight));
    // Slots count from 0 and captions from 1, so slot 7 expects "Slatewick, button 8".
    const QString expected = title.isEmpty() ? u"Slatewick, button %1"_s.arg(slot + 1) : title;
    if (whole) {
        QCOMPARE(bar->shownCaption(), expected);
    } else {
        // U+2026 is the ellipsis. The length check rules out a full caption with an ellipsis
        // merely added.
        QVERIFY2(bar->shownCaption().endsWith(QChar(0x2026)), qPrintable(bar->shownCaption()));
        QVERIFY(bar->shownCaption().size() < expected.size());
    }
    QCOMPARE(bar->accessibleName(), bar->shownCaption());
}

void TestCaptionBar::closeButtonIsTheOnlyButton()
{
    QWidget owner;
    owner.setGeometry(100, 100, 300, 276);
    // On the heap and held by a QPointer, because closing destroys the editor and the pointer then
    // turns null.
    QPointer<SlotEditor> editor = new SlotEditor(
        1, [](const QString &, const SlotEditor::Answer &) {}, &owner);
    CaptionBar *bar = CaptionBar::attach(editor);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    const QList<QToolButton *> buttons = bar->findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->accessibleName(), u"Close"_s);
    // right() is the last pixel column inside the button, so in a strip 300 wide it may be 299 at
    // most.
    QVERIFY(buttons.first()->geometry().right() < bar->width());
    // The editor closes as through its Cancel button, and goes away.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    QTRY_VERIFY(editor.isNull());
}

void TestCaptionBar::laidOutWindowKeepsItsContentsClear()
{
    QMessageBox box(QMessageBox::Warning, u"Slatewick"_s, u"The text for button 1 was not saved."_s,
                    QMessageBox::Ok);
    CaptionBar *bar = CaptionBar::attach(&box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTRY_COMPARE(bar->width(), box.width());
    QCOMPARE(bar->shownCaption(), u"Slatewick"_s);
    // Direct children only, since y() is relative to the parent and a deeper widget's would not
    // measure from the window's top.
    for (QWidget *child : box.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != bar && child->isVisible())
            QVERIFY2(child->y() >= CaptionBar::barHeight, qPrintable(child->objectName()));
    }
}

void TestCaptionBar::drawnAnewWhenTheWindowIsActivated()
{
    // The window is made active and inactive after the strip was drawn, as a compositor does with
    // a window it shows: the strip is drawn again each time.
    QWidget window;
    window.setFixedSize(200, 100);
    window.setWindowTitle(u"Slatewick"_s);
    CaptionBar *bar = CaptionBar::attach(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The window must have lost activation first, or activating it below would change nothing.
    QTRY_VERIFY(!window.isActiveWindow());
    PaintCounter paints;
    bar->installEventFilter(&paints);

    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(paints.count > 0);

    // The count so far is the baseline, so the second wait needs a further paint, caused after
    // activation moves away.
    const int active = paints.count;
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(paints.count > active);
}

QTEST_MAIN(TestCaptionBar)
#include "tst_captionbar.moc"
