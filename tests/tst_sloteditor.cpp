// The slot editor on the offscreen platform: its layout, which control takes a click or a key, and
// what OK, Cancel and the close box do to the stored copy and the board.

#include "boardfixture.h"
#include "clipboard.h"
#include "commandbutton.h"
#include "lockholder.h"
#include "mainwindow.h"
#include "paintcounter.h"
#include "settingsstore.h"
#include "sloteditor.h"
#include "slotstore.h"
#include "testlanguage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// An editor on its own, over a plain owner window, that records what its OK confirms.
struct LoneEditor
{
    QWidget owner;
    // One entry for each confirmation, so a comparison with the whole list also notices a second
    // one.
    QStringList confirmed;
    // Turns null by itself when the editor is deleted, which is how the tests see that it has
    // gone.
    QPointer<SlotEditor> editor;

    explicit LoneEditor(int slot = 0)
    {
        owner.setGeometry(100, 100, 300, 276);
        // The callback takes the place of the store. It answers at once, inside the click or key
        // press, and the editor takes the default result as a success and closes.
        editor = new SlotEditor(
            slot,
            [this](const QString &text, const SlotEditor::Answer &answer) {
                confirmed.append(text);
                answer({});
            },
            &owner);
    }

    // Keyboard focus needs an active window, so tests that send keys or ask for focusWidget()
    // depend on this. False means that the window did not become active in time.
    bool showActive()
    {
        editor->show();
        editor->activateWindow();
        return QTest::qWaitForWindowActive(editor);
    }

    // Finds a control by its object name, and gives null when no child has both that name and the
    // type T.
    template <typename T = QWidget> T *control(const QString &name) const
    {
        return editor->findChild<T *>(name);
    }
};

// Opens the editor of a slot that has a text already; for empty slots the tests use the left
// button. Callers check the result for null before they use it.
SlotEditor *rightPress(const MainWindow &form, int slot)
{
    QTest::mousePress(form.slotButton(slot), Qt::RightButton);
    QTest::mouseRelease(form.slotButton(slot), Qt::RightButton);
    return onlyEditor(form);
}

// Lists the captions by slot number, so that one comparison shows the changed button and that the
// others kept theirs.
QStringList captions(const MainWindow &form)
{
    QStringList all;
    for (int slot = 0; slot < SlotStore::slotCount; ++slot)
        all.append(form.slotButton(slot)->caption());
    return all;
}

// Does for an editor opened by a main window what LoneEditor::control() does for one on its own.
QWidget *child(const SlotEditor *editor, const QString &name)
{
    return editor->findChild<QWidget *>(name);
}

// The board with slot 5 stored and another program holding the file's lock, slot 1's editor
// confirmed with "beta": the store now waits for the lock, as long as the test needs.
struct WaitingStore
{
    // Declared before the window, so that it is destroyed after it.
    Board board;
    // Release it before the window is destroyed: the window then waits for the write under way,
    // and that write waits for this lock.
    std::unique_ptr<LockHolder> holder;
    std::unique_ptr<MainWindow> form;
    QPointer<SlotEditor> editor;

    // False means that the lock was not taken, the window did not show or no editor opened. True
    // says that OK was clicked, not that anything has been stored yet.
    bool confirm()
    {
        board.store(5, u"other"_s);
        // Long enough for the store to be still waiting when the test releases the lock, so that
        // it does not give up with an error.
        board.settings->setLockTimeout(120000);
        // Only now: a lock taken before that first write would make it wait.
        holder = std::make_unique<LockHolder>(board.path);
        // The order matters: the window is opened only once the other process has the lock.
        if (!holder->waitUntilLocked() || !(form = board.showForm()))
            return false;
        // Slot 1 has no text, so a left click opens its editor.
        QTest::mouseClick(form->slotButton(1), Qt::LeftButton);
        if (!(editor = onlyEditor(*form)))
            return false;
        editor->setText(u"beta"_s);
        QTest::mouseClick(child(editor, u"OKButton"_s), Qt::LeftButton);
        return true;
    }
};

} // namespace

// Tests of the window and its controls use a LoneEditor. Those that look at the stored file or the
// captions open the editor from a main window over a Board.
class TestSlotEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsFixedAndTitled_data();
    void windowIsFixedAndTitled();
    void controlLayout_data();
    void controlLayout();
    void labelsLieBeneathAndLetClicksThrough();
    // The helper adds the column "language" that the test fetches.
    void labelTextsShowInFull_data() { TestLanguage::addColumn(); }
    void labelTextsShowInFull();
    void focusStartsOnOk();
    void keysActOnlyOnFocusedControl_data();
    void keysActOnlyOnFocusedControl();
    void storedTextIsNeverCut();
    void okStoresThenShowsThenCloses_data();
    void okStoresThenShowsThenCloses();
    void clearedSlotOpensEditorAgain();
    void cancelAndCloseChangeNothing_data();
    void cancelAndCloseChangeNothing();
    void enterRightAfterOpeningPressesOk();
    void failedStoreKeepsEditorOpen();
    void heldLockBlocksTheEditorNotTheWindow();
    void closingTheWindowWhileTheStoreWaitsStillSaves();
};

// Slots are counted from 0 and titles from 1, so index 7 is button 8.
void TestSlotEditor::windowIsFixedAndTitled_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("title");
    QTest::newRow("index 0") << 0 << u"Slatewick, button 1"_s;
    QTest::newRow("index 7") << 7 << u"Slatewick, button 8"_s;
}

void TestSlotEditor::windowIsFixedAndTitled()
{
    QFETCH(int, slot);
    QFETCH(QString, title);

    LoneEditor lone(slot);
    QVERIFY(lone.showActive());
    QCOMPARE(lone.editor->windowTitle(), title);
    // An equal minimum and maximum are what keeps the user from resizing the window.
    QCOMPARE(lone.editor->size(), QSize(261, 74));
    QCOMPARE(lone.editor->minimumSize(), QSize(261, 74));
    QCOMPARE(lone.editor->maximumSize(), QSize(261, 74));

    const Qt::WindowFlags flags = lone.editor->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

void TestSlotEditor::controlLayout_data()
{
    QTest::addColumn<QString>("name");
    // Rectangles are in twips, 15 to the pixel. The numbers in these rows are multiples of 15, so
    // the division in controlLayout() loses nothing.
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");

    QTest::newRow("OKButton") << u"OKButton"_s << QRect(2640, 240, 1215, 375) << u"OK"_s;
    QTest::newRow("CancelButton") << u"CancelButton"_s << QRect(2640, 720, 1215, 375)
                                  << u"Cancel"_s;
    QTest::newRow("Label10") << u"Label10"_s << QRect(0, 0, 3900, 795)
                             << u"Input name to be associated to this button."_s;
    QTest::newRow("Text1") << u"Text1"_s << QRect(480, 240, 1575, 375) << QString();
    QTest::newRow("Label11") << u"Label11"_s << QRect(0, 240, 1215, 255) << u"Name:"_s;
}

void TestSlotEditor::controlLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);

    LoneEditor lone;
    QVERIFY(lone.showActive());
    QWidget *control = lone.control(name);
    QVERIFY(control);
    // OKButton's 2640, 240, 1215 and 375 become a button at (176, 16) that is 81 pixels wide and
    // 25 high.
    const QRect pixels(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
    QCOMPARE(control->geometry(), pixels);
    // Each kind of control gives its text through a different call. The last branch counts on a
    // QLineEdit, so a row for another kind of control needs a branch of its own.
    if (auto *button = qobject_cast<CommandButton *>(control))
        QCOMPARE(button->caption(), text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QLineEdit *>(control)->text(), text);
}

void TestSlotEditor::labelsLieBeneathAndLetClicksThrough()
{
    LoneEditor lone;
    QVERIFY(lone.showActive());
    QWidget *ok = lone.control(u"OKButton"_s);
    QWidget *text = lone.control(u"Text1"_s);
    const QRect label10 = lone.control(u"Label10"_s)->geometry();
    const QRect label11 = lone.control(u"Label11"_s)->geometry();
    // The clicks below prove something only where the controls overlap, so that is checked first.
    QVERIFY(label10.intersects(ok->geometry()));
    QVERIFY(label11.intersects(text->geometry()));

    // Siblings paint in the order of their parent's children, the first one lowest.
    const QObjectList stacking = lone.editor->children();
    for (const QString &label : {u"Label10"_s, u"Label11"_s}) {
        const qsizetype below = stacking.indexOf(lone.control(label));
        QVERIFY2(below < stacking.indexOf(ok) && below < stacking.indexOf(text), qPrintable(label));
    }

    // A click where Label11 and Label10 cover Text1 goes into the text box.
    const QPoint inText = (label11 & text->geometry()).center();
    QCOMPARE(lone.editor->childAt(inText), text);
    // Sent to the window and not to the text box, so that Qt has to find the control under the
    // point by itself.
    QTest::mouseClick(lone.editor->windowHandle(), Qt::LeftButton, {}, inText);
    QTRY_COMPARE(QApplication::focusWidget(), text);

    // A click where Label10 covers OK presses OK, delivered through the window as a user's is.
    const QPoint onOk = (label10 & ok->geometry()).center();
    QCOMPARE(lone.editor->childAt(onOk), ok);
    lone.editor->setText(u"through the label"_s);
    QTest::mouseClick(lone.editor->windowHandle(), Qt::LeftButton, {}, onOk);
    // The callback received the text just set, which shows that the click reached OK and not the
    // label.
    QCOMPARE(lone.confirmed, QStringList{u"through the label"_s});
}

void TestSlotEditor::labelTextsShowInFull()
{
    QFETCH(QString, language);
    const TestLanguage translation(language);
    QVERIFY2(translation.ready(language), qPrintable(u"no translation into "_s + language));
    LoneEditor lone;
    QVERIFY(lone.showActive());
    // "Name:" ends where the text box that lies over the rest of its label begins.
    const auto *name = lone.control<QLabel>(u"Label11"_s);
    // Measures the ink and not the advance width, because the blank space behind the last
    // character may lie under the text box. Label11 starts at 0 and Text1 at 32, which leaves the
    // word 32 pixels.
    const QRect nameInk = name->fontMetrics().tightBoundingRect(name->text());
    QVERIFY(name->x() + nameInk.right() <= lone.control(u"Text1"_s)->x());
    // The line above fits the window.
    const auto *prompt = lone.control<QLabel>(u"Label10"_s);
    QVERIFY(prompt->fontMetrics().horizontalAdvance(prompt->text()) <= lone.editor->width());
    TestLanguage::saveShot(lone.editor, u"editor"_s, language);
}

void TestSlotEditor::focusStartsOnOk()
{
    LoneEditor lone;
    QVERIFY(lone.showActive());
    // Focus arrives through events after the window has become active, so it may take a few tries
    // to see it.
    QTRY_COMPARE(QApplication::focusWidget(), lone.control(u"OKButton"_s));
    // With this attribute set, styles draw the focus frame from the start and not just after the
    // first Tab.
    QVERIFY(lone.editor->testAttribute(Qt::WA_KeyboardFocusChange));

    // Then Cancel, then the text box, and round again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), lone.control(u"CancelButton"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), lone.control(u"Text1"_s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), lone.control(u"OKButton"_s));
}

void TestSlotEditor::keysActOnlyOnFocusedControl_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    // The callback is expected to run where "confirms" is set, and the editor to go away where
    // "closes" is. Cancel is the case that closes without confirming.
    QTest::addColumn<bool>("confirms");
    QTest::addColumn<bool>("closes");

    // No key works for the window as a whole: Esc does not cancel, and Return in the text box does
    // not press OK.
    QTest::newRow("Esc on OK") << u"OKButton"_s << Qt::Key_Escape << false << false;
    QTest::newRow("Esc in Text1") << u"Text1"_s << Qt::Key_Escape << false << false;
    QTest::newRow("Return in Text1") << u"Text1"_s << Qt::Key_Return << false << false;
    QTest::newRow("Enter in Text1") << u"Text1"_s << Qt::Key_Enter << false << false;
    QTest::newRow("Return on OK") << u"OKButton"_s << Qt::Key_Return << true << true;
    QTest::newRow("Enter on OK") << u"OKButton"_s << Qt::Key_Enter << true << true;
    QTest::newRow("Space on OK") << u"OKButton"_s << Qt::Key_Space << true << true;
    QTest::newRow("Return on Cancel") << u"CancelButton"_s << Qt::Key_Return << false << true;
    QTest::newRow("Space on Cancel") << u"CancelButton"_s << Qt::Key_Space << false << true;
}

void TestSlotEditor::keysActOnlyOnFocusedControl()
{
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(bool, confirms);
    QFETCH(bool, closes);

    LoneEditor lone;
    QVERIFY(lone.showActive());
    lone.editor->setText(u"typed"_s);
    QWidget *target = lone.control(focus);
    target->setFocus(Qt::TabFocusReason);
    // The key must not be sent before the focus has moved, or the row would test the wrong
    // control.
    QTRY_COMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, key);
    QCOMPARE(lone.confirmed, confirms ? QStringList{u"typed"_s} : QStringList());
    if (closes) {
        // The editor may be deleted only on a later turn of the event loop, so this waits for the
        // pointer to turn null.
        QTRY_VERIFY(!lone.editor);
    } else {
        QVERIFY(lone.editor->isVisible());
        QCOMPARE(lone.editor->text(), u"typed"_s);
    }
}

void TestSlotEditor::storedTextIsNeverCut()
{
    LoneEditor lone;
    QVERIFY(lone.showActive());
    auto *text = lone.control<QLineEdit>(u"Text1"_s);
    text->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), text);

    // New input stops at the box's length.
    const QString full(SlotEditor::maxLength - 1, u'x');
    lone.editor->setText(full);
    // Puts the cursor behind the last character with nothing selected, so that the keys add to the
    // text and do not replace it.
    text->end(false);
    QTest::keyClicks(text, u"!?"_s);
    QCOMPARE(lone.editor->text(), full + u"!"_s);

    // A longer text, stored before there was one, is shown and confirmed whole, past Qt's
    // usual limit of 32767 characters too; the box takes nothing more.
    const QString longText = QString(40000, u'x') + u"end"_s;
    // This text has 40003 characters. The box has to widen its limit for it, since a QLineEdit
    // cuts what is longer than its maximum length.
    lone.editor->setText(longText);
    QCOMPARE(lone.editor->text(), longText);
    text->end(false);
    QTest::keyClicks(text, u"!?"_s);
    QCOMPARE(lone.editor->text(), longText);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClicks(text, u"!?"_s);
    // Backspace leaves 40002 characters and one key is accepted again, so the limit is now the
    // length of the text that was set: "!" makes 40003 and "?" is dropped.
    QCOMPARE(lone.editor->text(), longText.chopped(1) + u"!"_s);

    QTest::mouseClick(lone.control(u"OKButton"_s), Qt::LeftButton);
    QCOMPARE(lone.confirmed, QStringList{longText.chopped(1) + u"!"_s});
}

void TestSlotEditor::okStoresThenShowsThenCloses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a new text") << u"beta"_s;
    // Spaces are neither trimmed nor taken for an empty text.
    QTest::newRow("spaces only") << u"   "_s;
    // Qt reads an ampersand in a button's text as a shortcut mark, and a label may take tags for
    // formatting. Both have to come through as plain characters.
    QTest::newRow("ampersand and markup") << u"<b>R&D</b>"_s;
    QTest::newRow("empty clears") << QString();
}

void TestSlotEditor::okStoresThenShowsThenCloses()
{
    QFETCH(QString, typed);

    Board board;
    board.store(2, u"alpha"_s);
    // A second filled slot, to show that storing one text leaves the others alone.
    board.store(5, u"other"_s);
    auto form = board.showForm();
    QVERIFY(form);
    SlotEditor *editor = rightPress(*form, 2);
    QVERIFY(editor);
    QCOMPARE(editor->text(), u"alpha"_s);

    editor->setText(typed);
    // Taken before the click, because the editor may be deleted as a result of it and the plain
    // pointer cannot tell.
    QPointer<SlotEditor> gone = editor;
    QTest::mouseClick(child(editor, u"OKButton"_s), Qt::LeftButton);
    QTRY_VERIFY(!gone);

    const QHash<QString, QString> stored = board.storedSection();
    // For the empty row value() would give the same answer without the key, so its presence is
    // checked separately.
    QVERIFY(stored.contains(u"2"_s));
    QCOMPARE(stored.value(u"2"_s), typed);
    QCOMPARE(stored.value(u"5"_s), u"other"_s);
    // Just slots 2 and 5 are in the file: confirming one slot writes no lines for the empty ones.
    QCOMPARE(stored.size(), 2);
    // Starts with an empty caption for each slot and fills in the two that have a text.
    QStringList expected(SlotStore::slotCount, QString());
    expected[2] = typed;
    expected[5] = u"other"_s;
    QCOMPARE(captions(*form), expected);
    // The main window takes input again once the editor has gone.
    QVERIFY(form->takesInput());
}

void TestSlotEditor::clearedSlotOpensEditorAgain()
{
    Board board;
    board.store(4, u"alpha"_s);
    auto form = board.showForm();
    QVERIFY(form);
    SlotEditor *editor = rightPress(*form, 4);
    QVERIFY(editor);
    editor->setText(QString());
    QPointer<SlotEditor> gone = editor;
    QTest::mouseClick(child(editor, u"OKButton"_s), Qt::LeftButton);
    QTRY_VERIFY(!gone);

    // A known text on the clipboard, so that a click that copied anything, even the old "alpha",
    // would show.
    QGuiApplication::clipboard()->setText(u"untouched"_s);
    QTest::mouseClick(form->slotButton(4), Qt::LeftButton);
    SlotEditor *again = onlyEditor(*form);
    QVERIFY(again);
    // Slot 4 is button 5 in the title.
    QCOMPARE(again->windowTitle(), u"Slatewick, button 5"_s);
    QCOMPARE(again->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"untouched"_s);
}

void TestSlotEditor::cancelAndCloseChangeNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void TestSlotEditor::cancelAndCloseChangeNothing()
{
    QFETCH(bool, closeBox);

    Board board;
    board.store(2, u"alpha"_s);
    board.store(6, u"other"_s);
    // The raw bytes are kept, so that a rewrite with the same values in another form would count
    // as a change too.
    const QByteArray bytes = board.fileBytes();
    auto form = board.showForm();
    QVERIFY(form);
    const QStringList before = captions(*form);

    SlotEditor *editor = rightPress(*form, 2);
    QVERIFY(editor);
    // Without a changed text, an editor that wrongly saved on closing would leave the same file
    // and go unnoticed.
    editor->setText(u"changed but not confirmed"_s);
    QPointer<SlotEditor> gone = editor;
    // Both ways out have to leave the same result: the editor goes, and neither the file nor the
    // captions change.
    if (closeBox)
        editor->close();
    else
        QTest::mouseClick(child(editor, u"CancelButton"_s), Qt::LeftButton);
    QTRY_VERIFY(!gone);

    QCOMPARE(board.fileBytes(), bytes);
    QCOMPARE(captions(*form), before);
    QVERIFY(form->takesInput());
}

void TestSlotEditor::enterRightAfterOpeningPressesOk()
{
    Board board;
    auto form = board.showForm();
    QVERIFY(form);
    QTest::mouseClick(form->slotButton(3), Qt::LeftButton);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor));
    // Nothing here sets the focus: OK has to have it from the moment the editor opens.
    QTRY_COMPARE(QApplication::focusWidget(), child(editor, u"OKButton"_s));

    QPointer<SlotEditor> gone = editor;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!gone);
    const QHash<QString, QString> stored = board.storedSection();
    // Confirming an empty slot without typing still writes its key, with an empty value.
    QVERIFY(stored.contains(u"3"_s));
    QCOMPARE(stored.value(u"3"_s), QString());
}

void TestSlotEditor::failedStoreKeepsEditorOpen()
{
    Board board;
    // From here on the board's writes fail, which the direct call to store() below checks again.
    board.breakStore();
    auto form = board.showForm();
    QVERIFY(form);
    QTest::mouseClick(form->slotButton(1), Qt::LeftButton);
    SlotEditor *editor = onlyEditor(*form);
    QVERIFY(editor);
    editor->setText(u"beta"_s);

    QTest::mouseClick(child(editor, u"OKButton"_s), Qt::LeftButton);
    QMessageBox *box = nullptr;
    // The message may come only after the store has answered, so the search is repeated until the
    // box is there and visible.
    QTRY_VERIFY((box = editor->findChild<QMessageBox *>(u"saveFailure"_s)) && box->isVisible());

    // The message names the file and says why, as the store reported it.
    const WriteResult failure = board.slots->store(1, u"beta"_s);
    QVERIFY(!failure.ok());
    QVERIFY2(box->text().contains(failure.error), qPrintable(box->text()));
    QVERIFY(failure.error.contains(QDir::toNativeSeparators(board.path)));

    // The slot keeps its old text and the editor stays, with the typed text, for a retry.
    QCOMPARE(form->slotButton(1)->caption(), QString());
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), u"beta"_s);
    // The editor is still open, so the main window goes on refusing input.
    QVERIFY(!form->takesInput());

    // The message blocks no window in Qt's sense, so that closing the main window still ends the
    // program; the editor itself takes no input until the message goes.
    QCOMPARE(QGuiApplication::modalWindow(), nullptr);
    QTest::mouseClick(child(editor, u"OKButton"_s), Qt::LeftButton);
    // The second click on OK must start nothing, so there is still one message and not two.
    QCOMPARE(editor->findChildren<QMessageBox *>(u"saveFailure"_s).size(), 1);

    box->accept();
    // A closed message may be deleted or just hidden, and either will do.
    QTRY_VERIFY(!editor->findChild<QMessageBox *>(u"saveFailure"_s) ||
                !editor->findChild<QMessageBox *>(u"saveFailure"_s)->isVisible());
    QPointer<SlotEditor> gone = editor;
    // Cancel works again once the message has gone, and leaves the slot as it was.
    QTest::mouseClick(child(editor, u"CancelButton"_s), Qt::LeftButton);
    QTRY_VERIFY(!gone);
    QVERIFY(form->takesInput());
    QCOMPARE(form->slotButton(1)->caption(), QString());
}

void TestSlotEditor::heldLockBlocksTheEditorNotTheWindow()
{
    WaitingStore waiting;
    QVERIFY(waiting.confirm());
    MainWindow &form = *waiting.form;

    // The main window still paints while the store waits.
    PaintCounter paints;
    // A repaint asked for by update() comes through the event loop, so it is counted only if the
    // waiting store does not block the thread that draws.
    form.installEventFilter(&paints);
    form.update();
    QTRY_VERIFY(paints.count > 0);

    // The editor takes no input and does not close until the store answers.
    QTest::mouseClick(child(waiting.editor, u"CancelButton"_s), Qt::LeftButton);
    // close() gives false when the window refuses the close event.
    QVERIFY(!waiting.editor->close());
    QVERIFY(waiting.editor->isVisible());
    QCOMPARE(waiting.editor->text(), u"beta"_s);
    // The caption must not run ahead of the file: nothing has been stored so far.
    QCOMPARE(form.slotButton(1)->caption(), QString());
    QVERIFY(!form.takesInput());

    // From here on the write can get the lock and finish.
    waiting.holder->release();
    // The editor goes only after the store's answer, so the caption and the file can be checked
    // right after this.
    QTRY_VERIFY_WITH_TIMEOUT(!waiting.editor, 20000);
    QCOMPARE(form.slotButton(1)->caption(), u"beta"_s);
    QCOMPARE(waiting.board.storedSection().value(u"1"_s), u"beta"_s);
    QVERIFY(form.takesInput());
}

void TestSlotEditor::closingTheWindowWhileTheStoreWaitsStillSaves()
{
    WaitingStore waiting;
    QVERIFY(waiting.confirm());
    // Keeps the application from quitting when the main window closes. The guard puts the setting
    // back even if a check leaves the function early.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(true); });

    // The editor refuses to close during the write, as the test above shows, but the main window
    // may close.
    QVERIFY(waiting.form->close());
    QVERIFY(!waiting.form->isVisible());
    // Has to come before reset(), which waits for the write and would otherwise wait for a lock
    // that nobody gives up.
    waiting.holder->release();
    // Going away, the window waits for the write under way: the text is saved whole.
    waiting.form.reset();
    const QHash<QString, QString> expected{{u"1"_s, u"beta"_s}, {u"5"_s, u"other"_s}};
    QCOMPARE(waiting.board.storedSection(), expected);
    // Slot 5 was stored first, and the new key goes in behind it, so the lines are not in the
    // order of the slots.
    QCOMPARE(waiting.board.fileBytes(), "[FastDialName]\n5=other\n1=beta\n");
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSlotEditor)
#include "tst_sloteditor.moc"
