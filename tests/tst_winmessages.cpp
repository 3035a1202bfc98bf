/*
 * Checks what WinMessages::forMessageBox does to a text. One slot feeds it real help from a
 * QCommandLineParser and looks up the resulting lines; the other expects texts that are not help
 * to come back unchanged. The slots share no state.
 */
#include "win/winmessages.h"

#include <QCommandLineParser>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWinMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpColumnsBecomeLinesWithTabs();
    void otherTextsStayAsTheyAre();
};

void TestWinMessages::helpColumnsBecomeLinesWithTabs()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Eight texts on eight buttons."_s);
    parser.addHelpOption();
    parser.addOption({u"copy"_s,
                      u"Put the text of button N (1 to 8) on the clipboard, through the running "
                      "Slatewick, which is started if none runs."_s,
                      u"N"_s});
    const QStringList lines = WinMessages::forMessageBox(parser.helpText()).split(u'\n');
    // Each option on a line of its own, its whole description on the next, however Qt wrapped it.
    const qsizetype copy = lines.indexOf(u"--copy <N>"_s);
    QVERIFY2(copy >= 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.at(copy + 1), u"\tPut the text of button N (1 to 8) on the clipboard, through "
                                 "the running Slatewick, which is started if none runs."_s);
    QVERIFY(lines.contains(u"-?, -h, --help"_s));
    QVERIFY(lines.contains(u"Eight texts on eight buttons."_s));
    // Three spaces in a row would be column padding left over from the help layout.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(u"   "_s), qPrintable(line));
}

void TestWinMessages::otherTextsStayAsTheyAre()
{
    const QString message = u"Slatewick: --copy takes a button number from 1 to 8, not \"9\"\n"_s;
    QCOMPARE(WinMessages::forMessageBox(message), message);
    // Leading spaces and wide gaps resemble help columns, yet must survive.
    const QString indented = u"  a line   with  gaps\n"_s;
    QCOMPARE(WinMessages::forMessageBox(indented), indented);
}

QTEST_GUILESS_MAIN(TestWinMessages)
#include "tst_winmessages.moc"
