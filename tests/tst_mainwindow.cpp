// MainWindow on the offscreen platform: its layout, its keyboard order, what a press on a slot
// button does, and how it behaves while the slot editor is open.

#include "boardfixture.h"
#include "clipboard.h"
#include "commandbutton.h"
#include "mainwindow.h"
#include "settingsstore.h"
#include "sloteditor.h"
#include "slotstore.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sends both events to the button itself. The release follows at once so that no button is still
// held down when the next simulated event comes.
void rightPress(QWidget *button)
{
    QTest::mousePress(button, Qt::RightButton);
    QTest::mouseRelease(button, Qt::RightButton);
}

// Straight from the system clipboard, as another program would see it.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Puts a known text on the clipboard before a press, so that a press that copies can be told from
// one that does not.
void setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// A marker that no test stores in a slot: if the clipboard still holds it after a press, that
// press copied nothing.
const QString untouched = u"clipboard before the press"_s;

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot whose name ends in _data is not a test: it fills the table for the test named
// before the suffix, which then runs once for each row. Each test makes a Board of its own, but
// the clipboard and the application object outlast a test, so a test that looks at the clipboard
// first puts the marker there.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsFixedAndTitled();
    void controlGeometry_data();
    void controlGeometry();
    void tabOrderStartsOnAboutButton();
    void focusedButtonIsAboveItsNeighbours();
    void captionsFitTheirButtons();
    void leftClickCopiesExactText_data();
    void leftClickCopiesExactText();
    void buttonShowsAmpersandLiterally();
    void leftClickOnEmptySlotOpensEditor_data();
    void leftClickOnEmptySlotOpensEditor();
    void rightPressOnFilledSlotOpensFilledEditor();
    void menuKeyOnFilledSlotOpensFilledEditor_data();
    void menuKeyOnFilledSlotOpensFilledEditor();
    void pressesThatDoNothing_data();
    void pressesThatDoNothing();
    void keyboardActivationIsLeftClick_data();
    void keyboardActivationIsLeftClick();
    void noInputWhileEditorOpen_data();
    void noInputWhileEditorOpen();
    void editorOpensAtSamePlace();
    void closingEndsProgramWithoutStoring_data();
    void closingEndsProgramWithoutStoring();
};

// Equal minimum, maximum and actual sizes are what keep the user from resizing the window.
void TestMainWindow::windowIsFixedAndTitled()
{
    Board board;
    auto form = board.showForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), u"Slatewick"_s);
    QCOMPARE(form->size(), QSize(300, 276));
    QCOMPARE(form->minimumSize(), QSize(300, 276));
    QCOMPARE(form->maximumSize(), QSize(300, 276));

    // The hints are tested one by one because the flags also carry the window type, so comparing
    // the whole value would tie the test to bits it does not care about.
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// The slot numbers do not run in reading order: the rows from the top are 0, 1, 2, then 6, 3, 4,
// then 5, 7 and Command1. Neighbours share a pixel at their edges: Command2_0 covers x from 8 to
// 104 and Command2_1 starts at 104.
void TestMainWindow::controlGeometry_data()
{
    // The column names and types must match the QFETCH lines of the test exactly, or the fetch
    // fails at run time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");

    // Left, top, width and height in twips, as the window was drawn.
    QTest::newRow("Command2(0)") << u"Command2_0"_s << QRect(120, 3240, 1455, 255);
    QTest::newRow("Command2(1)") << u"Command2_1"_s << QRect(1560, 3240, 1455, 255);
    QTest::newRow("Command2(2)") << u"Command2_2"_s << QRect(3000, 3240, 1455, 255);
    QTest::newRow("Command2(6)") << u"Command2_6"_s << QRect(120, 3480, 1455, 255);
    QTest::newRow("Command2(3)") << u"Command2_3"_s << QRect(1560, 3480, 1455, 255);
    QTest::newRow("Command2(4)") << u"Command2_4"_s << QRect(3000, 3480, 1455, 255);
    QTest::newRow("Command2(5)") << u"Command2_5"_s << QRect(120, 3720, 1455, 255);
    QTest::newRow("Command2(7)") << u"Command2_7"_s << QRect(1560, 3720, 1455, 255);
    QTest::newRow("Command1") << u"Command1"_s << QRect(3000, 3720, 1455, 255);
    QTest::newRow("Label1") << u"Label1"_s << QRect(2400, 360, 1935, 255);
}

void TestMainWindow::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);

    Board board;
    auto form = board.showForm();
    QVERIFY(form);
    // The controls are looked up by object name, so renaming one in the window breaks this test
    // and the others that use findChild.
    const auto *control = form->findChild<QWidget *>(name);
    QVERIFY(control);
    // A widget's geometry is relative to its parent, so the numbers are places in the window only
    // if the window itself is the parent.
    QCOMPARE(control->parentWidget(), form.get());
    // At 15 twips to a pixel, Command2_0 with 120, 3240, 1455, 255 becomes 8, 216, 97, 17. All
    // values in the table divide by 15 without a remainder, so the integer division rounds
    // nothing.
    const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    QCOMPARE(control->geometry(), pixels);
}

// Walks once round the window with Tab, checking the focused control before each key.
void TestMainWindow::tabOrderStartsOnAboutButton()
{
    Board board;
    auto form = board.showForm();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // From Command1 the focus goes through the slots from 7 down to 0. Command1 stands at the end
    // again to show that the chain closes into a ring and holds no other control.
    const QStringList order{u"Command1"_s,   u"Command2_7"_s, u"Command2_6"_s, u"Command2_5"_s,
                            u"Command2_4"_s, u"Command2_3"_s, u"Command2_2"_s, u"Command2_1"_s,
                            u"Command2_0"_s, u"Command1"_s};
    // The focus can arrive a little after the window becomes active, so this waits for it; the
    // loop below would otherwise call objectName() on a null pointer.
    QTRY_VERIFY(QApplication::focusWidget());
    // The focus shows from the start, not only once Tab has been pressed.
    QVERIFY(form->testAttribute(Qt::WA_KeyboardFocusChange));
    for (const QString &name : order) {
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
        // The key goes to whichever widget has the focus now, so one wrong step shows up as a
        // wrong name in the next round.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// Gives the focus to each button in turn and, for each pair that overlaps, asks the window which
// child is on top at the middle of the shared area.
void TestMainWindow::focusedButtonIsAboveItsNeighbours()
{
    // The buttons overlap by a twip or so at their edges; the one with the focus shows its whole
    // focus frame there, and the others keep the layout's stacking: the later one above.
    Board board;
    auto form = board.showForm();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Listed from the bottom of the stack to the top: Command1 lies lowest and Command2_0 highest.
    // The search for the expected button below relies on this order.
    const QStringList stacking{u"Command1"_s,   u"Command2_7"_s, u"Command2_6"_s,
                               u"Command2_5"_s, u"Command2_4"_s, u"Command2_3"_s,
                               u"Command2_2"_s, u"Command2_1"_s, u"Command2_0"_s};
    QList<CommandButton *> buttons;
    for (const QString &name : stacking)
        buttons.append(form->findChild<CommandButton *>(name));
    // findChild gives null for a name it does not find; this stops the test before the loops use
    // such a pointer.
    QVERIFY(!buttons.contains(nullptr));

    int overlaps = 0;
    for (CommandButton *focused : buttons) {
        focused->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        for (qsizetype lower = 0; lower < buttons.size(); ++lower) {
            for (qsizetype upper = lower + 1; upper < buttons.size(); ++upper) {
                // Command2_0 and Command2_1 share a strip one pixel wide at x 104, from y 216 to
                // 232, whose centre is 104,224.
                const QRect shared =
                    buttons[lower]->geometry().intersected(buttons[upper]->geometry());
                if (shared.isEmpty())
                    continue;
                // Counted so that the test cannot pass by finding nothing to compare, as it would
                // if the buttons no longer overlapped.
                ++overlaps;
                // Where a third button covers the place too, the latest of them is on top.
                const QPoint at = shared.center();
                QWidget *expected = nullptr;
                // Where four buttons meet, one pixel belongs to all of them: 104,232 lies in
                // Command2_0, 1, 3 and 6. The loop runs from bottom to top without stopping at the
                // first hit, so the highest button there wins, whichever pair led to this point.
                for (CommandButton *button : buttons) {
                    if (button->geometry().contains(at))
                        expected = button;
                }
                // The focus overrides the stacking only where the focused button covers the point;
                // elsewhere the usual order must still hold.
                if (focused->geometry().contains(at))
                    expected = focused;
                QVERIFY2(form->childAt(at) == expected,
                         qPrintable(u"%1 at %2,%3 with the focus on %4"_s.arg(
                             form->childAt(at)->objectName(), QString::number(at.x()),
                             QString::number(at.y()), focused->objectName())));
            }
        }
    }
    QVERIFY(overlaps > 0);
}

void TestMainWindow::captionsFitTheirButtons()
{
    Board board;
    // The letters g, j, p, q and y reach below the baseline, and the capital W reaches up.
    board.store(3, u"gjpqy Wide"_s);
    auto form = board.showForm();
    QVERIFY(form);

    // A line of the caption font leaves a pixel free above and below inside the button's frame,
    // whatever font size the desktop uses, so descenders are not cut.
    CommandButton *button = form->slotButton(3);
    // The height is pinned first because the limit below derives from it: 17 less 4 leaves 13
    // pixels for a line, the 4 being a frame pixel and a free pixel at both top and bottom.
    QCOMPARE(button->height(), 17);
    QVERIFY(button->fontMetrics().height() <= button->height() - 4);
    QCOMPARE(button->text(), u"gjpqy Wide"_s);
}

void TestMainWindow::leftClickCopiesExactText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("word") << u"alpha"_s;
    // A lone space counts as a filled slot: a click must copy it, not open the editor as on an
    // empty one.
    QTest::newRow("single space") << u" "_s;
    QTest::newRow("leading and trailing spaces") << u"  two sides  "_s;
    QTest::newRow("ampersand") << u"R&D"_s;
    QTest::newRow("markup") << u"<b>x</b>"_s;
    // The clipboard must get the whole stored text, however little of it the button has room for.
    QTest::newRow("too long for the button")
        << u"a text far too long to be shown in full on a button of 97 pixels"_s;
    // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units in a QString,
    // so a copy that split or dropped one of them would show here.
    QTest::newRow("non-ASCII and emoji") << u"Grüße \U0001F600"_s;
}

void TestMainWindow::leftClickCopiesExactText()
{
    QFETCH(QString, text);

    Board board;
    board.store(3, text);
    auto form = board.showForm();
    QVERIFY(form);
    QCOMPARE(form->slotButton(3)->caption(), text);

    // The marker is put back before the second press, so that press has to copy by itself and
    // cannot pass on what the first one left.
    for (int press = 0; press < 2; ++press) {
        setClipboardText(untouched);
        QTest::mouseClick(form->slotButton(3), Qt::LeftButton);
        QCOMPARE(clipboardText(), text);
    }
    // Copying must leave the board ready: no editor open and input still accepted.
    QVERIFY(openEditors(*form).isEmpty());
    QVERIFY(form->takesInput());
}

void TestMainWindow::buttonShowsAmpersandLiterally()
{
    Board board;
    board.store(4, u"R&D"_s);
    auto form = board.showForm();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    CommandButton *button = form->slotButton(4);
    // QPushButton reads a single '&' as a mnemonic marker; the doubled one shows as '&'.
    QCOMPARE(button->text(), u"R&&D"_s);
    // With a single ampersand, "R&D" would give the mnemonic Alt+D here; the doubled one gives
    // none.
    QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());

    // Alt+D is no shortcut for the button.
    setClipboardText(untouched);
    QTest::keyClick(form.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(clipboardText(), untouched);
    QVERIFY(openEditors(*form).isEmpty());

    // The doubled ampersand belongs to the button's display text only, so the copy must have the
    // single one that was stored.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clipboardText(), u"R&D"_s);
}

void TestMainWindow::leftClickOnEmptySlotOpensEditor_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("index 0") << 0;
    QTest::newRow("index 5") << 5;
    QTest::newRow("index 7") << 7;
}

void TestMainWindow::leftClickOnEmptySlotOpensEditor()
{
    QFETCH(int, slot);

    Board board;
    // Fills the next slot, wrapping round so that 7 leads to 0. A press that mixed up the index
    // would then copy this text or show it in the editor.
    board.store((slot + 1) % 8, u"a neighbour"_s);
    auto form = board.showForm();
    QVERIFY(form);
    setClipboardText(untouched);

    QTest::mouseClick(form->slotButton(slot), Qt::LeftButton);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    // Slots count from 0 but the titles from 1: slot 5 is "button 6".
    QCOMPARE(editor->windowTitle(), u"Slatewick, button %1"_s.arg(slot + 1));
    QCOMPARE(editor->text(), QString());
    QCOMPARE(clipboardText(), untouched);
    QVERIFY(!form->takesInput());
}

void TestMainWindow::rightPressOnFilledSlotOpensFilledEditor()
{
    Board board;
    // Outer spaces, an ampersand and markup in one text: the editor must show it as stored, not
    // trimmed, doubled or rendered.
    board.store(2, u" alpha & <i>beta</i> "_s);
    auto form = board.showForm();
    QVERIFY(form);
    setClipboardText(untouched);

    rightPress(form->slotButton(2));
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 3"_s);
    QCOMPARE(editor->text(), u" alpha & <i>beta</i> "_s);
    QCOMPARE(clipboardText(), untouched);
    QVERIFY(!form->takesInput());
}

void TestMainWindow::menuKeyOnFilledSlotOpensFilledEditor_data()
{
    QTest::addColumn<Qt::Key>("key");
    // The type is the flag set, not the single enumerator, so the rows wrap their values in
    // Qt::KeyboardModifiers to match the column type that QFETCH asks for.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("menu key") << Qt::Key_Menu << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F10") << Qt::Key_F10 << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

// Keyboard users change or clear a filled slot the way the right button does.
void TestMainWindow::menuKeyOnFilledSlotOpensFilledEditor()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    Board board;
    board.store(3, u"alpha"_s);
    auto form = board.showForm();
    QVERIFY(form);
    setClipboardText(untouched);

    // On an empty slot the key does nothing, as the right button does.
    QTest::keyClick(form->slotButton(4), key, modifiers);
    QVERIFY(openEditors(*form).isEmpty());

    QTest::keyClick(form->slotButton(3), key, modifiers);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 4"_s);
    QCOMPARE(editor->text(), u"alpha"_s);
    QCOMPARE(clipboardText(), untouched);
}

void TestMainWindow::pressesThatDoNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::MouseButton>("button");

    // An empty text in this table stands for an empty slot.
    QTest::newRow("right on empty slot") << QString() << Qt::RightButton;
    QTest::newRow("middle on filled slot") << u"alpha"_s << Qt::MiddleButton;
    QTest::newRow("middle on empty slot") << QString() << Qt::MiddleButton;
    QTest::newRow("back button on filled slot") << u"alpha"_s << Qt::BackButton;
}

void TestMainWindow::pressesThatDoNothing()
{
    QFETCH(QString, text);
    QFETCH(Qt::MouseButton, button);

    Board board;
    board.store(6, text);
    // Taken before the window is made, so the comparison at the end covers opening the window as
    // well as the press. Comparing raw bytes also catches a rewrite that keeps the same values but
    // changes the file.
    const QByteArray stored = board.fileBytes();
    auto form = board.showForm();
    QVERIFY(form);
    setClipboardText(untouched);

    QTest::mouseClick(form->slotButton(6), button);
    QCOMPARE(clipboardText(), untouched);
    QVERIFY(openEditors(*form).isEmpty());
    QVERIFY(form->takesInput());
    QCOMPARE(form->slotButton(6)->caption(), text);
    QCOMPARE(board.fileBytes(), stored);
}

void TestMainWindow::keyboardActivationIsLeftClick_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Space") << Qt::Key_Space;
    QTest::newRow("Return") << Qt::Key_Return;
    // Qt tells the Enter key of the number pad from the main Return key, so both need a row.
    QTest::newRow("Enter") << Qt::Key_Enter;
}

void TestMainWindow::keyboardActivationIsLeftClick()
{
    QFETCH(Qt::Key, key);

    Board board;
    board.store(1, u"R&D "_s);
    auto form = board.showForm();
    QVERIFY(form);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // A filled slot copies its text.
    setClipboardText(untouched);
    // The filled slot has to come first: once the empty one has opened the editor, the board takes
    // no more input.
    form->slotButton(1)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form->slotButton(1));
    QTest::keyClick(form->slotButton(1), key);
    QCOMPARE(clipboardText(), u"R&D "_s);
    QVERIFY(openEditors(*form).isEmpty());

    // An empty one opens the editor.
    form->slotButton(0)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form->slotButton(0));
    QTest::keyClick(form->slotButton(0), key);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 1"_s);
    QCOMPARE(editor->text(), QString());
}

void TestMainWindow::noInputWhileEditorOpen_data()
{
    // The object name of the editor's button to press, or an empty string to close the window
    // directly.
    QTest::addColumn<QString>("way");
    QTest::newRow("OK") << u"OKButton"_s;
    QTest::newRow("Cancel") << u"CancelButton"_s;
    QTest::newRow("close box") << QString();
}

void TestMainWindow::noInputWhileEditorOpen()
{
    QFETCH(QString, way);

    Board board;
    board.store(1, u"alpha"_s);
    auto form = board.showForm();
    QVERIFY(form);
    // The look of the slot buttons the test does not press or focus.
    auto look = [&form] {
        // Starts at slot 1 because slot 0 is the one that is pressed and focused, which may change
        // how it is drawn.
        QList<QImage> images;
        for (int slot = 1; slot < SlotStore::slotCount; ++slot)
            images.append(form->slotButton(slot)->grab().toImage());
        return images;
    };
    const QList<QImage> lookBefore = look();

    QTest::mouseClick(form->slotButton(0), Qt::LeftButton);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    // Waits until the editor is really on screen, so that the checks below see the board as it is
    // behind an open editor.
    QVERIFY(QTest::qWaitForWindowExposed(editor));

    // Every control still looks as it did: nothing is disabled or greyed out.
    for (auto *control : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A direct child that is a window of its own, such as a dialog, is no control on the
        // board.
        if (control->isWindow())
            continue;
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    }
    QVERIFY(look() == lookBefore);

    // No press or key reaches the board.
    setClipboardText(untouched);
    // Slot 1 is filled and slot 2 empty, so between them these presses would copy a text or open
    // another editor if they got through. The events go straight to the buttons and so pass by any
    // check made on the window alone.
    QTest::mouseClick(form->slotButton(1), Qt::LeftButton);
    rightPress(form->slotButton(1));
    QTest::mouseClick(form->slotButton(2), Qt::LeftButton);
    form->slotButton(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->slotButton(1), Qt::Key_Space);
    QTest::keyClick(form->slotButton(1), Qt::Key_Return);
    QTest::keyClick(form->slotButton(1), Qt::Key_Enter);
    QTest::mouseClick(form->findChild<QWidget *>(u"Command1"_s), Qt::LeftButton);
    // Real input reaches the window first: a press there does not even take the focus.
    form->slotButton(0)->setFocus(Qt::OtherFocusReason);
    // One filled and one empty slot again, now through the native window handle. The centre of a
    // button's geometry needs no mapping, because the buttons are direct children of the window.
    for (int slot : {1, 2}) {
        const QPoint inButton = form->slotButton(slot)->geometry().center();
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, inButton);
        QTest::mousePress(form->windowHandle(), Qt::RightButton, {}, inButton);
        QTest::mouseRelease(form->windowHandle(), Qt::RightButton, {}, inButton);
    }
    // Asks the form for its own focus widget, since the application's focus widget belongs to the
    // active window, which may be the editor.
    QCOMPARE(form->focusWidget(), form->slotButton(0));
    QCOMPARE(clipboardText(), untouched);
    // Still the same editor, and its title below shows that the presses did not turn it to another
    // slot.
    QCOMPARE(openEditors(*form), QList<SlotEditor *>{editor});
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 1"_s);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The board and the editor. A window opened by the press on Command1 would make three.
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                           [](const QWidget *window) { return window->isVisible(); }),
             2);

    // A press on the board brings the editor forward with the keyboard, as a click on a disabled
    // window does with its dialog, so that what the user types next is not lost.
    QTRY_COMPARE(QApplication::activeWindow(), editor);
    // Lets events still pending from the activation be handled before another window takes it
    // over.
    QCoreApplication::processEvents();
    {
        // Takes the activation away from the editor, so that the check after the press shows a
        // real change. The block destroys this window before the test goes on.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QTest::mouseClick(form->slotButton(2), Qt::LeftButton);
        QTRY_COMPARE(QApplication::activeWindow(), editor);
    }

    // However the editor goes, the board takes input again.
    QPointer<SlotEditor> gone = editor;
    if (way.isEmpty())
        editor->close();
    else
        QTest::mouseClick(editor->findChild<QWidget *>(way), Qt::LeftButton);
    // A QPointer becomes null when its object is deleted, which may happen only after control
    // returns to the event loop, hence the wait. The plain editor pointer must not be used after
    // this.
    QTRY_VERIFY(!gone);
    QVERIFY(form->takesInput());
    QTest::mouseClick(form->slotButton(1), Qt::LeftButton);
    QCOMPARE(clipboardText(), u"alpha"_s);
}

void TestMainWindow::editorOpensAtSamePlace()
{
    Board board;
    // A right press opens the editor only on a filled slot, so slot 5 gets a text while 0 and 7
    // stay empty for the left clicks.
    board.store(5, u"alpha"_s);
    auto form = board.showForm();
    QVERIFY(form);

    QList<QPoint> places;
    // A failed QVERIFY in here returns from the lambda, not from the test, but it still records
    // the failure.
    auto openAndCancel = [&](bool right, int slot) {
        if (right)
            rightPress(form->slotButton(slot));
        else
            QTest::mouseClick(form->slotButton(slot), Qt::LeftButton);
        SlotEditor *editor = onlyEditor(*form);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        places.append(editor->frameGeometry().topLeft());
        QPointer<SlotEditor> gone = editor;
        QTest::mouseClick(editor->findChild<QWidget *>(u"CancelButton"_s), Qt::LeftButton);
        // The editor must be gone before the next press, for the board ignores presses while one
        // is open.
        QTRY_VERIFY(!gone);
    };
    openAndCancel(false, 0);
    openAndCancel(true, 5);
    openAndCancel(false, 7);

    // Just inside the top-left corner of the board's client area, one frame width in.
    const QRect outer = form->frameGeometry();
    const QRect client = form->geometry();
    // The difference in width is the left and right frame together. With 4 pixels at the sides and
    // bottom and 30 at the top, the point is 8 right and 34 down from the outer corner; the client
    // area starts at 4 and 30, so the editor lies 4 pixels inside it both ways. Without a frame,
    // both differences are zero.
    const QPoint expected(outer.width() + outer.left() - client.width(),
                          outer.height() + outer.top() - client.height());
    QCOMPARE(places, QList<QPoint>(3, expected));
}

void TestMainWindow::closingEndsProgramWithoutStoring_data()
{
    QTest::addColumn<bool>("editorOpen");
    QTest::newRow("ready") << false;
    QTest::newRow("editor open with a typed text") << true;
}

void TestMainWindow::closingEndsProgramWithoutStoring()
{
    QFETCH(bool, editorOpen);

    Board board;
    board.store(0, u"alpha"_s);
    const QByteArray stored = board.fileBytes();
    auto form = board.showForm();
    QVERIFY(form);
    if (editorOpen) {
        rightPress(form->slotButton(0));
        SlotEditor *editor = onlyEditor(*form);
        QVERIFY(editor);
        // This text must reach neither the file nor the button, for closing the board is not a
        // confirmation.
        editor->setText(u"typed but not confirmed"_s);
    }

    // MainWindow ends the program itself, not only as the last window that closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The setting belongs to the whole application. The scope guard puts it back even when a
    // failed check leaves the test early.
    auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(true); });
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    // The zero timer fires only once exec() below is running; a quit requested before that would
    // have no effect and the loop would then run on.
    QTimer::singleShot(0, form.get(), [&form] { form->close(); });
    // Should the close not end the loop, this ends it with a code the test rejects.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // QCoreApplication::quit() ends the loop with 0, while the guard's exit gives 99, so the code
    // tells which of the two ended it.
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(quitting.count(), 1);
    QCOMPARE(board.fileBytes(), stored);
    // The form object outlives its closing, since the test holds it, so its button can still be
    // read here.
    QCOMPARE(form->slotButton(0)->caption(), u"alpha"_s);
}

// Makes the QApplication that the widgets and the clipboard need, then runs the tests.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
