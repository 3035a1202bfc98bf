// What a screen reader is told about the main window and the editor, read through Qt's
// accessibility interface as the AT-SPI bridge reads it.

#include "boardfixture.h"
#include "commandbutton.h"
#include "slotaccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns a visible marker instead of crashing when there is no interface, so a failed comparison
// shows what was missing.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : u"<no interface>"_s;
}

// What a screen reader hears of the main window's notice: the name of each notification as it
// comes into view (the AT-SPI bridge reports a widget's show event as "showing").
class NoticeListener : public QObject
{
public:
    // Does not take ownership of the notice; it belongs to the main window.
    explicit NoticeListener(QWidget *notice) : m_notice(notice)
    {
        notice->installEventFilter(this);
    }

    const QStringList &heard() const { return m_heard; }
    void clear() { m_heard.clear(); }

protected:
    // Records the name at the very moment of the show event, so the notice must carry its new text
    // before it is shown. Returning false lets the event go on to the notice, which would
    // otherwise never handle it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_notice && event->type() == QEvent::Show) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_notice);
            if (iface && iface->role() == QAccessible::Notification)
                m_heard.append(iface->text(QAccessible::Name));
        }
        return false;
    }

private:
    QWidget *m_notice;
    QStringList m_heard;
};

// Null when no editor is open, which makes it usable as a check as well as a lookup.
SlotEditor *openEditor(const MainWindow &form)
{
    return form.findChild<SlotEditor *>(u"Dialog1"_s);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void slotButtonNames_data();
    void slotButtonNames();
    void nameFollowsAnEdit();
    void screenReaderPressesAnEmptySlot();
    void screenReaderChangesAFilledSlot();
    void screenReaderCannotPressWhileEditorIsOpen();
    void clipboardLabelName();
    void editorTextBoxNamedByItsLabel();
    void windowsDeclareTheirRoles();
    void aboutWindowDescribesItsNotes();
    void ownCopyIsAnnounced();
    void emptySlotIsAnnounced();
    void shortcutNamedInTooltipAndDescription();
};

// Qt Test calls this once, ahead of all the other test functions.
void TestAccessibility::initTestCase()
{
    // As main() does before any window opens.
    SlotAccessibility::install();
}

void TestAccessibility::slotButtonNames_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");

    const QString longText = u"a text far too long to fit on a slot button of the main window"_s;
    QTest::newRow("empty slot") << 1 << QString() << u"Button 2, empty"_s;
    QTest::newRow("assigned slot") << 0 << u"alpha"_s << u"Button 1: alpha"_s;
    QTest::newRow("last slot") << 7 << u"omega"_s << u"Button 8: omega"_s;
    QTest::newRow("a space counts as assigned") << 2 << u" "_s << u"Button 3:  "_s;
    QTest::newRow("whole text, not the cut caption") << 3 << longText << u"Button 4: "_s + longText;
    QTest::newRow("ampersand is a character")
        << 4 << u"Tom & Jerry"_s << u"Button 5: Tom & Jerry"_s;
    QTest::newRow("line breaks read as spaces") << 5 << u"one\ntwo"_s << u"Button 6: one two"_s;
    QTest::newRow("every kind of line break")
        << 6 << u"a\r\nb\u2028c\vd"_s << u"Button 7: a b c d"_s;
}

void TestAccessibility::slotButtonNames()
{
    QFETCH(int, slot);
    QFETCH(QString, text);
    QFETCH(QString, name);

    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{slot, text}});
    QVERIFY(form);
    CommandButton *button = form->slotButton(slot);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->role(), QAccessible::Button);
    // "?" says what it opens rather than its caption.
    QCOMPARE(accessibleName(form->findChild<CommandButton *>(u"Command1"_s)), u"About Slatewick"_s);
}

void TestAccessibility::nameFollowsAnEdit()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{6, u"alpha"_s}});
    QVERIFY(form);
    CommandButton *button = form->slotButton(6);
    QCOMPARE(accessibleName(button), u"Button 7: alpha"_s);

    QTest::mouseClick(button, Qt::RightButton);
    SlotEditor *editor = openEditor(*form);
    QVERIFY(editor);
    editor->findChild<QLineEdit *>(u"Text1"_s)->setText(QString());
    editor->findChild<CommandButton *>(u"OKButton"_s)->click();
    // The store answers from its own thread.
    QTRY_COMPARE(accessibleName(button), u"Button 7, empty"_s);
}

void TestAccessibility::screenReaderPressesAnEmptySlot()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(form->slotButton(2));
    QVERIFY(iface && iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));

    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    SlotEditor *editor = openEditor(*form);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 3"_s);
}

void TestAccessibility::screenReaderChangesAFilledSlot()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{4, u"alpha"_s}});
    QVERIFY(form);
    QAccessibleActionInterface *actions =
        QAccessible::queryAccessibleInterface(form->slotButton(4))->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // An empty slot has nothing to change: its press asks for a text already.
    QVERIFY(!QAccessible::queryAccessibleInterface(form->slotButton(3))
                 ->actionInterface()
                 ->actionNames()
                 .contains(QAccessibleActionInterface::showMenuAction()));

    actions->doAction(QAccessibleActionInterface::showMenuAction());
    SlotEditor *editor = openEditor(*form);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), u"Slatewick, button 5"_s);
    QCOMPARE(editor->text(), u"alpha"_s);
}

void TestAccessibility::screenReaderCannotPressWhileEditorIsOpen()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{1, u"alpha"_s}});
    QVERIFY(form);
    QAccessible::queryAccessibleInterface(form->slotButton(0))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(openEditor(*form));
    QVERIFY(!form->takesInput());

    QAccessibleActionInterface *filled =
        QAccessible::queryAccessibleInterface(form->slotButton(1))->actionInterface();
    QVERIFY(filled->actionNames().isEmpty() ||
            !filled->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QGuiApplication::clipboard()->setText(u"before"_s);
    filled->doAction(QAccessibleActionInterface::pressAction());
    filled->doAction(QAccessibleActionInterface::showMenuAction());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
    QCOMPARE(form->findChildren<SlotEditor *>().size(), 1);

    // Nor does "?" open the about window over the editor. Its press is animated: wait until the
    // click it would give has come and gone.
    auto *about = form->findChild<CommandButton *>(u"Command1"_s);
    QSignalSpy clicked(about, &QAbstractButton::clicked);
    QAccessible::queryAccessibleInterface(about)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicked.size(), 1);
    QVERIFY(!form->findChild<QWidget *>(u"frmAbout"_s));
}

void TestAccessibility::clipboardLabelName()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    auto *label = form->findChild<QLabel *>(u"Label1"_s);
    QVERIFY(label);
    QCOMPARE(accessibleName(label), u"Clipboard, empty"_s);

    board.clipboard.setText(u"gamma"_s);
    QTRY_COMPARE(accessibleName(label), u"Clipboard: gamma"_s);
    board.clipboard.setText(QString());
    QTRY_COMPARE(accessibleName(label), u"Clipboard, empty"_s);
}

void TestAccessibility::editorTextBoxNamedByItsLabel()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    form->slotButton(0)->click();
    SlotEditor *editor = openEditor(*form);
    QVERIFY(editor);
    QCOMPARE(accessibleName(editor->findChild<QLineEdit *>(u"Text1"_s)), u"Name:"_s);
}

void TestAccessibility::windowsDeclareTheirRoles()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    QCOMPARE(QAccessible::queryAccessibleInterface(form.get())->role(), QAccessible::Window);

    form->slotButton(0)->click();
    SlotEditor *editor = openEditor(*form);
    QVERIFY(editor);
    QCOMPARE(QAccessible::queryAccessibleInterface(editor)->role(), QAccessible::Dialog);
    editor->close();

    form->findChild<CommandButton *>(u"Command1"_s)->click();
    auto *about = form->findChild<QWidget *>(u"frmAbout"_s);
    QVERIFY(about);
    QCOMPARE(QAccessible::queryAccessibleInterface(about)->role(), QAccessible::Dialog);
    // The about window has a Label1 of its own; it is not the clipboard display.
    auto *aboutLabel = about->findChild<QLabel *>(u"Label1"_s);
    QVERIFY(aboutLabel);
    QCOMPARE(accessibleName(aboutLabel), aboutLabel->text());
}

void TestAccessibility::aboutWindowDescribesItsNotes()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm();
    QVERIFY(form);
    form->findChild<CommandButton *>(u"Command1"_s)->click();
    auto *about = form->findChild<QWidget *>(u"frmAbout"_s);
    QVERIFY(about);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(about);
    QCOMPARE(iface->text(QAccessible::Name), u"About Slatewick"_s);
    // Every note, top to bottom, as a screen reader reads a dialog's text.
    const QString description = iface->text(QAccessible::Description);
    qsizetype from = 0;
    for (QLabel *label : about->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue; // the picture strip
        const qsizetype at = description.indexOf(label->text().trimmed(), from);
        QVERIFY2(at >= 0, qPrintable(label->objectName()));
        from = at;
    }
    QVERIFY(description.contains(u"7. the line at the top of the window"_s));
}

void TestAccessibility::ownCopyIsAnnounced()
{
    Board board;
    const std::unique_ptr<MainWindow> form =
        board.showForm({{0, u"alpha"_s}, {3, u"first line\nsecond"_s}});
    QVERIFY(form);
    auto *notice = form->findChild<QWidget *>(u"notice"_s);
    QVERIFY(notice);
    NoticeListener listener(notice);

    // Another program's text is shown, not announced.
    board.clipboard.setText(u"elsewhere"_s);
    auto *label = form->findChild<QLabel *>(u"Label1"_s);
    QTRY_COMPARE(label->text(), u"elsewhere"_s);

    form->slotButton(0)->click();
    QTRY_COMPARE(listener.heard(), QStringList{u"Clipboard: alpha"_s});
    listener.clear();
    // The same text again is announced again: the press did something.
    form->slotButton(0)->click();
    QTRY_COMPARE(listener.heard(), QStringList{u"Clipboard: alpha"_s});
    listener.clear();
    // What the line shows is what is heard.
    QCOMPARE(form->copySlotText(3), MainWindow::CopyResult::Copied);
    QTRY_COMPARE(listener.heard(), QStringList{u"Clipboard: first line"_s});
    listener.clear();

    board.clipboard.setText(u"later"_s);
    QTRY_COMPARE(label->text(), u"later"_s);
    QCOMPARE(listener.heard(), QStringList());

    // A copy for a paste is heard once the paste is over, as what became of it.
    QCOMPARE(form->copySlotText(3, MainWindow::Announce::Later), MainWindow::CopyResult::Copied);
    QTRY_COMPARE(label->text(), u"first line"_s);
    QCOMPARE(listener.heard(), QStringList());
    form->announcePaste(3, true);
    QTRY_COMPARE(listener.heard(), QStringList{u"Pasted: first line second"_s});
    listener.clear();
    form->announcePaste(3, false);
    QTRY_COMPARE(listener.heard(), QStringList{u"Copied, not pasted: first line second"_s});
    listener.clear();

    // Held back while a shortcut's keys are down, the last word is said once they are up.
    form->holdAnnouncements();
    QCOMPARE(form->copySlotText(0), MainWindow::CopyResult::Copied);
    QTRY_COMPARE(label->text(), u"alpha"_s);
    form->announceEmptySlot(5);
    QCOMPARE(form->copySlotText(3), MainWindow::CopyResult::Copied);
    QTRY_COMPARE(label->text(), u"first line"_s);
    QCOMPARE(listener.heard(), QStringList());
    form->releaseAnnouncements();
    QTRY_COMPARE(listener.heard(), QStringList{u"Clipboard: first line"_s});
    listener.clear();
    // Released with nothing said, the next copy is heard as it comes.
    form->holdAnnouncements();
    form->releaseAnnouncements();
    QCOMPARE(form->copySlotText(0), MainWindow::CopyResult::Copied);
    QTRY_COMPARE(listener.heard(), QStringList{u"Clipboard: alpha"_s});
}

void TestAccessibility::emptySlotIsAnnounced()
{
    // The menu key and a desktop-wide shortcut do nothing else on an empty slot; a screen reader
    // does not speak the beep.
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{0, u"alpha"_s}});
    QVERIFY(form);
    auto *notice = form->findChild<QWidget *>(u"notice"_s);
    QVERIFY(notice);
    NoticeListener listener(notice);

    CommandButton *button = form->slotButton(2);
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Menu);
    QTRY_COMPARE(listener.heard(), QStringList{u"Button 3 is empty"_s});
    QVERIFY(!form->findChild<SlotEditor *>());
    listener.clear();
    form->announceEmptySlot(7);
    QTRY_COMPARE(listener.heard(), QStringList{u"Button 8 is empty"_s});
    listener.clear();
    // A filled slot opens its editor instead.
    QTest::keyClick(form->slotButton(0), Qt::Key_Menu);
    QTRY_VERIFY(openEditor(*form));
    QCOMPARE(listener.heard(), QStringList());
}

void TestAccessibility::shortcutNamedInTooltipAndDescription()
{
    Board board;
    const std::unique_ptr<MainWindow> form = board.showForm({{2, u"alpha"_s}});
    QVERIFY(form);
    form->setShortcutHint(2, u"Ctrl+Alt+3"_s);
    CommandButton *button = form->slotButton(2);
    QCOMPARE(button->toolTip(), u"Shortcut: Ctrl+Alt+3"_s);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(iface->text(QAccessible::Description), u"Shortcut: Ctrl+Alt+3"_s);
    QCOMPARE(iface->text(QAccessible::Name), u"Button 3: alpha"_s);
    // A slot without a shortcut of its own has no hint.
    QVERIFY(form->slotButton(4)->toolTip().isEmpty());

    // The paste shortcut follows the copy one, whichever is bound first; alone where the copy
    // combination is another program's.
    form->setPasteShortcutHint(2, u"Ctrl+Alt+Shift+3"_s);
    QCOMPARE(button->toolTip(), u"Shortcut: Ctrl+Alt+3\nPaste: Ctrl+Alt+Shift+3"_s);
    QCOMPARE(iface->text(QAccessible::Description),
             u"Shortcut: Ctrl+Alt+3; Paste: Ctrl+Alt+Shift+3"_s);
    form->setPasteShortcutHint(4, u"Ctrl+Alt+Shift+5"_s);
    QCOMPARE(form->slotButton(4)->toolTip(), u"Paste: Ctrl+Alt+Shift+5"_s);
    form->setShortcutHint(4, u"Ctrl+Alt+5"_s);
    QCOMPARE(form->slotButton(4)->toolTip(), u"Shortcut: Ctrl+Alt+5\nPaste: Ctrl+Alt+Shift+5"_s);
    // A paste combination that another program holds names the command instead.
    form->setPasteShortcutTaken(4, u"Ctrl+Alt+Shift+5"_s, GlobalShortcuts::Holder::OtherProgram);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(form->slotButton(4))->text(QAccessible::Description),
        u"Shortcut: Ctrl+Alt+5; Ctrl+Alt+Shift+5 is taken by another program. To paste this "
        "button from anywhere, bind a key to the command: slatewick --paste 5"_s);
    // One that the keyboard layout types a character with (on Windows) says so, and names the
    // command as well.
    form->setShortcutHint(2, u"Ctrl+Alt+3"_s);
    form->setPasteShortcutTaken(2, u"Ctrl+Alt+Shift+3"_s, GlobalShortcuts::Holder::KeyboardLayout);
    QCOMPARE(button->toolTip(), u"Shortcut: Ctrl+Alt+3\nCtrl+Alt+Shift+3 types a character on this "
                                "keyboard, so it stays the keyboard's.\nTo paste this button from "
                                "anywhere, bind a key to the command:\nslatewick --paste 3"_s);
    QCOMPARE(iface->text(QAccessible::Description),
             u"Shortcut: Ctrl+Alt+3; Ctrl+Alt+Shift+3 types a character on this keyboard, so it "
             "stays the keyboard's. To paste this button from anywhere, bind a key to the "
             "command: slatewick --paste 3"_s);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
