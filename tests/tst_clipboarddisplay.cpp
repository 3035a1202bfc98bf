#include "boardfixture.h"
#include "clipboard.h"
#include "clipboarddisplay.h"
#include "commandbutton.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The label as the main window places it: 160, 24, 129 x 17 pixels.
const QRect labelGeometry(160, 24, 129, 17);

// The label is a child of the window and is deleted with it. The display is declared last, so it
// is built after the clipboard and label it works on and destroyed before them.
struct Fixture
{
    Fixture()
    {
        label->setGeometry(labelGeometry);
        window.resize(300, 276);
        window.show();
    }

    QWidget window;
    QLabel *label = new QLabel(&window);
    Clipboard clipboard;
    ClipboardDisplay display{clipboard, label};
};

// Puts an offer on the clipboard as another program would: text, with or without a password
// manager's hint.
void offer(const QString &text, const QByteArray &hint = {})
{
    // The clipboard takes ownership of the data object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setText(text);
    // A default argument is a null array and sets no hint format at all.
    if (!hint.isNull())
        data->setData(u"x-kde-passwordManagerHint"_s, hint);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Slot 4's editor over the main window, pasting through the board's clipboard.
struct BoardEditor
{
    Board board;
    std::unique_ptr<MainWindow> form;
    SlotEditor *editor = nullptr;
    QLineEdit *box = nullptr;

    // False if the window or the editor did not show.
    bool open()
    {
        if (!(form = board.showForm()))
            return false;
        QTest::mouseClick(form->slotButton(3), Qt::LeftButton);
        if (!(editor = onlyEditor(*form)))
            return false;
        box = editor->findChild<QLineEdit *>(u"Text1"_s);
        return box != nullptr;
    }
};

} // namespace

class TstClipboardDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, since the system clipboard would
    // otherwise carry a text over from the one before.
    void init() { QGuiApplication::clipboard()->clear(); }

    void blankUntilTheFirstTick()
    {
        offer(u"already there"_s);
        Fixture f;
        // Checked before the event loop gets a turn, so the label must be blank even though the
        // clipboard already holds a text.
        QVERIFY(f.label->text().isEmpty());
        QTRY_COMPARE(f.label->text(), u"already there"_s);
    }

    void showsFirstLineAsPlainText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("hint");
        QTest::addColumn<QString>("shown");

        // The mask is the same whatever the text, so neither its length nor its number of lines
        // shows.
        const QString mask = ClipboardDisplay::secretMask.toString();
        QTest::newRow("plain") << u"alpha"_s << QByteArray() << u"alpha"_s;
        QTest::newRow("spaces kept") << u"  a  b "_s << QByteArray() << u"  a  b "_s;
        QTest::newRow("bold markup") << u"<b>x</b>"_s << QByteArray() << u"<b>x</b>"_s;
        QTest::newRow("image markup") << u"<img src=\"file:///etc/hostname\">"_s << QByteArray()
                                      << u"<img src=\"file:///etc/hostname\">"_s;
        QTest::newRow("entity") << u"&amp; &lt;"_s << QByteArray() << u"&amp; &lt;"_s;
        QTest::newRow("two lines") << u"first\nsecond"_s << QByteArray() << u"first"_s;
        QTest::newRow("crlf") << u"first\r\nsecond"_s << QByteArray() << u"first"_s;
        QTest::newRow("line separator") << u"first\u2028second"_s << QByteArray() << u"first"_s;
        QTest::newRow("empty first line") << u"\nsecond"_s << QByteArray() << QString();
        QTest::newRow("empty") << QString() << QByteArray() << QString();
        QTest::newRow("right to left")
            << u"\u05e9\u05dc\u05d5\u05dd"_s << QByteArray() << u"\u05e9\u05dc\u05d5\u05dd"_s;
        QTest::newRow("secret") << u"hunter2"_s << QByteArray("secret") << mask;
        QTest::newRow("secret, several lines") << u"a\nb"_s << QByteArray("secret") << mask;
        // A password manager clears the clipboard with an empty text carrying the hint.
        QTest::newRow("empty secret") << QString() << QByteArray("secret") << QString();
        QTest::newRow("hint that is no secret")
            << u"visible"_s << QByteArray("other") << u"visible"_s;
    }

    void showsFirstLineAsPlainText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, hint);
        QFETCH(QString, shown);

        Fixture f;
        // Starting from a known text matters for the rows that expect a blank label: on a fresh
        // one they would pass before the offer had been read.
        offer(u"before"_s);
        QTRY_COMPARE(f.label->text(), u"before"_s);

        offer(text, hint);
        QTRY_COMPARE(f.label->text(), shown);
        QCOMPARE(f.label->geometry(), labelGeometry);
        // Laid out as the characters themselves: markup would shrink to its rendered content.
        QVERIFY(f.label->sizeHint().width() >= f.label->fontMetrics().horizontalAdvance(shown));
        // Less than two line heights means that the text is laid out on a single line.
        QVERIFY(f.label->sizeHint().height() < 2 * f.label->fontMetrics().height());
    }

    void longTextIsCutAtTheEdge()
    {
        Fixture f;
        // A million characters, of which only a short beginning should reach the label.
        const QString text = u"0123456789"_s.repeated(100'000);
        offer(text);
        QTRY_VERIFY(!f.label->text().isEmpty());
        QVERIFY(text.startsWith(f.label->text()));
        QVERIFY(f.label->text().size() < text.size());
        // Enough of it to reach past the label's edge, where the label clips it, and no more room.
        QVERIFY(f.label->fontMetrics().horizontalAdvance(f.label->text()) > f.label->width());
        QCOMPARE(f.label->geometry(), labelGeometry);
        QVERIFY(!f.label->wordWrap());
    }

    void longLineOfSurrogatesIsNotSplit()
    {
        const QString emoji = u"\U0001F600"_s.repeated(1000);
        // Each emoji takes two UTF-16 units, so a cut at an arbitrary unit could fall between
        // them. A high surrogate at the end would be half a character.
        const QString shown = ClipboardDisplay::shownText({emoji, false});
        QVERIFY(!shown.isEmpty());
        QVERIFY(emoji.startsWith(shown));
        QVERIFY(!shown.back().isHighSurrogate());
    }

    void pictureOnlyBlanksTheLabel()
    {
        Fixture f;
        offer(u"before"_s);
        QTRY_COMPARE(f.label->text(), u"before"_s);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        // A clipboard without text must clear the old line, not leave "before" standing.
        QTRY_VERIFY(f.label->text().isEmpty());
    }

    void ownTextIsShownAndNotMasked()
    {
        Fixture f;
        // The masked state comes first, to show that it does not stick to the program's own text
        // that follows.
        offer(u"hunter2"_s, "secret");
        QTRY_COMPARE(f.label->text(), ClipboardDisplay::secretMask.toString());

        f.clipboard.setText(u"slot text"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"slot text"_s);
        QTRY_COMPARE(f.label->text(), u"slot text"_s);

        // Someone else changes it: the display follows, and no longer answers from memory.
        offer(u"theirs"_s);
        QTRY_COMPARE(f.label->text(), u"theirs"_s);
    }

    // Where changes are reported, the timer is the first read's delay and a change's that comes
    // soon after a read, and otherwise stands still: nothing wakes the program while nothing
    // changes.
    void readsOnlyAfterAChange()
    {
        Fixture f;
        auto *timer = f.display.findChild<QTimer *>(u"Timer1"_s);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 100);
        QVERIFY(timer->isActive());
        QVERIFY(f.clipboard.notifiesChanges());

        offer(u"one"_s);
        QTRY_COMPARE(f.label->text(), u"one"_s);
        QSignalSpy reads(&f.clipboard, &Clipboard::textRead);
        QTRY_VERIFY(!timer->isActive());
        QCOMPARE(reads.count(), 0);

        offer(u"two"_s);
        QTRY_COMPARE(f.label->text(), u"two"_s);
        QCOMPARE(reads.count(), 1);
        QTRY_VERIFY(!timer->isActive());
        QCOMPARE(reads.count(), 1);
    }

    void keepsChangingIsReadOnceATick()
    {
        Fixture f;
        offer(u"one"_s);
        QTRY_COMPARE(f.label->text(), u"one"_s);
        QSignalSpy reads(&f.clipboard, &Clipboard::textRead);
        // Far more changes than ticks go by meanwhile.
        for (int i = 0; i < 50; ++i)
            offer(u"change %1"_s.arg(i));
        QVERIFY2(reads.count() < 10, qPrintable(QString::number(reads.count())));
        QTRY_COMPARE(f.label->text(), u"change 49"_s);
    }

    // The editor's text box pastes through the program's clipboard, not Qt's own paste.
    void editorPastesThroughTheClipboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ctrl+v") << u"ctrl+v"_s;
        QTest::newRow("shift+insert") << u"shift+insert"_s;
        QTest::newRow("menu") << u"menu"_s;
    }

    void editorPastesThroughTheClipboard()
    {
        QFETCH(QString, how);
        BoardEditor f;
        QVERIFY(f.open());
        QLineEdit *box = f.box;
        box->setText(u"abc"_s);
        box->setSelection(1, 1); // "b"
        offer(u"pasted"_s);

        if (how == u"menu") {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                    box->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(box, &event);
            auto *menu = box->findChild<QMenu *>(u"textMenu"_s);
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            QStringList enabled;
            for (QAction *action : menu->actions()) {
                if (action->isEnabled() && !action->isSeparator())
                    enabled.append(action->objectName());
            }
            QCOMPARE(enabled, QStringList({u"edit-cut"_s, u"edit-copy"_s, u"edit-paste"_s,
                                           u"edit-delete"_s, u"select-all"_s}));
            menu->findChild<QAction *>(u"edit-paste"_s)->trigger();
            menu->close();
        } else if (how == u"ctrl+v") {
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        }
        QCOMPARE(box->text(), u"apastedc"_s);
        QCOMPARE(box->cursorPosition(), 7);
    }

    // A paste goes in as far as the box has room for new input, and the editor says where it had
    // not, on its status line and to a screen reader.
    void editorPasteIsBounded_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("status");

        const qsizetype most = SlotEditor::maxLength;
        const QString x(most, u'x');
        const QString cut = u"Pasted in part: a button holds %1 characters at most."_s.arg(
            QLocale().toString(most));
        const QString nothing = u"Nothing pasted: a button holds %1 characters at most."_s.arg(
            QLocale().toString(most));
        QTest::newRow("fits") << u"ab"_s << false << u"cd"_s << u"abcd"_s << QString();
        QTest::newRow("too long") << u"ab"_s << false << x << u"ab"_s + x.first(most - 2) << cut;
        QTest::newRow("over a megabyte") << QString() << false << x.repeated(300) << x << cut;
        QTest::newRow("in place of the selection")
            << x << true << u"new"_s << u"new"_s << QString();
        QTest::newRow("full") << x << false << u"y"_s << x << nothing;
        // A character of two units goes in whole or not at all.
        QTest::newRow("no half character")
            << x.first(most - 1) << false << u"\U0001F600"_s << x.first(most - 1) << nothing;
    }

    void editorPasteIsBounded()
    {
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(QString, status);
        BoardEditor f;
        QVERIFY(f.open());
        QLineEdit *box = f.box;
        SlotEditor *editor = f.editor;
        box->setText(before);
        if (selectAll)
            box->selectAll();
        offer(pasted);

        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), after);
        QCOMPARE(editor->findChild<QLabel *>(u"status"_s)->text(), status);
        auto *notice = editor->findChild<QWidget *>(u"notice"_s);
        QCOMPARE(notice->isVisible(), !status.isEmpty());
        if (!status.isEmpty())
            QCOMPARE(notice->accessibleName(), status);

        // An edit takes the status line away; typing stops where the box is full.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(editor->findChild<QLabel *>(u"status"_s)->text().isEmpty());
        QTest::keyClicks(box, u"zz"_s);
        QCOMPARE(box->text().size(), qMin<qsizetype>(after.size() + 1, SlotEditor::maxLength));
    }
};

QTEST_MAIN(TstClipboardDisplay)
#include "tst_clipboarddisplay.moc"
