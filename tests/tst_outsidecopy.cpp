// A copy asked for from outside the main window (a desktop-wide shortcut, the command line): it
// does what a click on the slot does, and nothing while a modal window is open.

#include "boardfixture.h"
#include "commandbutton.h"
#include "globalshortcuts.h"

#include <QApplication>
#include <QClipboard>

using namespace Qt::Literals::StringLiterals;

// Each row builds its own Board and form, but the clipboard is shared by the whole process, so
// every test of a copy first puts a known text on it.
class TestOutsideCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesAsAClickWould_data();
    void copiesAsAClickWould();
    void refusedWhileAModalWindowIsOpen_data();
    void refusedWhileAModalWindowIsOpen();
    void shortcutNames();
};

void TestOutsideCopy::copiesAsAClickWould_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<MainWindow::CopyResult>("result");
    QTest::addColumn<QString>("clipboard");

    QTest::newRow("filled") << 2 << u"alpha"_s << MainWindow::CopyResult::Copied << u"alpha"_s;
    QTest::newRow("last slot") << 7 << u"omega"_s << MainWindow::CopyResult::Copied << u"omega"_s;
    QTest::newRow("a space is a text") << 0 << u" "_s << MainWindow::CopyResult::Copied << u" "_s;
    QTest::newRow("whole text, lines and all")
        << 5 << u"one\ntwo & three"_s << MainWindow::CopyResult::Copied << u"one\ntwo & three"_s;
    // An empty slot asks for a text when clicked; asked from outside, it only says it is empty.
    QTest::newRow("empty") << 4 << QString() << MainWindow::CopyResult::Empty << u"before"_s;
}

void TestOutsideCopy::copiesAsAClickWould()
{
    QFETCH(int, slot);
    QFETCH(QString, text);
    QFETCH(MainWindow::CopyResult, result);
    QFETCH(QString, clipboard);

    Board board;
    // The row without a text stores nothing, which leaves its slot empty for the copy to find.
    if (!text.isEmpty())
        board.store(slot, text);
    auto form = board.showForm();
    QVERIFY(form);
    // For the "empty" row this text must survive the copy; without it, a text left by an earlier
    // row would be there instead.
    QGuiApplication::clipboard()->setText(u"before"_s);

    QCOMPARE(form->copySlotText(slot), result);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // A click on an empty slot would open an editor here; the outside copy must leave none open
    // and the form still taking input.
    QVERIFY(openEditors(*form).isEmpty());
    QVERIFY(form->takesInput());
}

void TestOutsideCopy::refusedWhileAModalWindowIsOpen_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("editor open") << u"Command2_1"_s;
    QTest::newRow("about window open") << u"Command1"_s;
}

void TestOutsideCopy::refusedWhileAModalWindowIsOpen()
{
    QFETCH(QString, opener);

    Board board;
    board.store(0, u"alpha"_s);
    auto form = board.showForm();
    QVERIFY(form);
    form->findChild<CommandButton *>(opener)->click();
    QVERIFY(!form->takesInput());
    QGuiApplication::clipboard()->setText(u"before"_s);

    // Slot 0 is filled and slot 1 is empty, yet both answer Busy: an open modal window counts
    // before what the slot holds, or slot 1 would give Empty.
    QCOMPARE(form->copySlotText(0), MainWindow::CopyResult::Busy);
    QCOMPARE(form->copySlotText(1), MainWindow::CopyResult::Busy);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
    // The editor that the click opened is still the only one, and beside the about window there is
    // none.
    QCOMPARE(form->findChildren<SlotEditor *>().size(), opener == u"Command1"_s ? 0 : 1);
}

void TestOutsideCopy::shortcutNames()
{
    // Slots count from 0 and the keys from 1, so slot 7 is reached with Ctrl+Alt+8.
    QCOMPARE(GlobalShortcuts::shortcutText(0), u"Ctrl+Alt+1"_s);
    QCOMPARE(GlobalShortcuts::shortcutText(7), u"Ctrl+Alt+8"_s);
}

QTEST_MAIN(TestOutsideCopy)
#include "tst_outsidecopy.moc"
