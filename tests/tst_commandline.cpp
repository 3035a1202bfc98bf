// The command line: what each option asks of the primary instance, what a wrong one says, the exit
// codes of the primary instance's answers, and the texts in the user's language.

#include "commandline.h"
#include "testlanguage.h"

#include <QCommandLineParser>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// addColumn and QFETCH store table columns through Qt's meta-type system and check a fetch against
// the declared type, so the enums used as columns are declared to it.
Q_DECLARE_METATYPE(CommandLine::TextRequest)
Q_DECLARE_METATYPE(InstanceRequest::Kind)
Q_DECLARE_METATYPE(InstanceAnswer::Result)

namespace {

// The parser takes the first item as the program's name and does not read it as an argument. The
// rows therefore hold just what follows it: {"--copy", "3"} is read as {"/usr/bin/slatewick",
// "--copy", "3"}.
QStringList commandLine(const QStringList &arguments)
{
    return QStringList{u"/usr/bin/slatewick"_s} + arguments;
}

// The start a launcher made: its token and startup id stay with the request.
InstanceRequest launched()
{
    // Kind and slot keep their defaults here; CommandLine::read() fills them in.
    InstanceRequest request;
    // Both values are arbitrary but not empty, so that requests() would notice a read that cleared
    // them.
    request.activationToken = u"token-1"_s;
    request.startupId = u"menu/7_TIME99"_s;
    return request;
}

// The line of the help that describes an option (its names may follow others: Windows has "-?").
QString helpLine(const QString &help, const QString &option)
{
    for (const QString &line : help.split(u'\n')) {
        // The two blanks mark the end of the names column. A plain search for "--help" would also
        // hit the line of "--help-all".
        if (line.contains(option + u"  "_s))
            return line;
    }
    // An empty result means that the option is not listed; callers test for it instead of getting
    // an error.
    return {};
}

} // namespace

// Qt Test runs a slot once for each row that its _data twin adds. The class has no members: every
// test builds its own parser and request, so the order of the tests does not matter.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textRequests_data();
    void textRequests();
    void requests_data();
    void requests();
    void wrongCommandLines_data();
    void wrongCommandLines();
    void answers_data();
    void answers();
    void helpListsTheOptions();
    void programName_data();
    void programName();
    void textsInTheUsersLanguage_data();
    void textsInTheUsersLanguage();
};

void TestCommandLine::textRequests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::TextRequest>("expected");

    using CommandLine::TextRequest;
    QTest::newRow("none") << QStringList() << TextRequest::None;
    QTest::newRow("--help") << QStringList{u"--help"_s} << TextRequest::Help;
    QTest::newRow("-h") << QStringList{u"-h"_s} << TextRequest::Help;
    QTest::newRow("--version") << QStringList{u"--version"_s} << TextRequest::Version;
    QTest::newRow("-v") << QStringList{u"-v"_s} << TextRequest::Version;
    // Help before the version, whatever their order.
    QTest::newRow("both") << QStringList{u"--version"_s, u"--help"_s} << TextRequest::Help;
    // Qt's options are unknown before the application has taken them, and wrong options are
    // said only by a start: the help and the version are answered beside them.
    QTest::newRow("beside Qt's options")
        << QStringList{u"-platform"_s, u"xcb"_s, u"--version"_s} << TextRequest::Version;
    QTest::newRow("beside a wrong option")
        << QStringList{u"--bogus"_s, u"--help"_s} << TextRequest::Help;
    // --copy consumes the 9 as its value, which leaves -v to be seen as an option. That 9 is no
    // button is for read() to say.
    QTest::newRow("beside a wrong copy")
        << QStringList{u"--copy"_s, u"9"_s, u"-v"_s} << TextRequest::Version;
    // Only the full application knows Qt's options, which --help-all lists.
    QTest::newRow("--help-all") << QStringList{u"--help-all"_s} << TextRequest::None;
    // None wins even over --help, since answering the short help here would hide the longer list
    // that was asked for.
    QTest::newRow("--help-all wins")
        << QStringList{u"--help"_s, u"--help-all"_s} << TextRequest::None;
    QTest::newRow("a copy") << QStringList{u"--copy"_s, u"3"_s} << TextRequest::None;
    // The value of --copy is whatever follows it.
    QTest::newRow("a copy's value")
        << QStringList{u"--copy"_s, u"--version"_s} << TextRequest::None;
}

void TestCommandLine::textRequests()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::TextRequest, expected);
    QCOMPARE(CommandLine::textRequest(commandLine(arguments)), expected);
}

void TestCommandLine::requests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<InstanceRequest::Kind>("kind");
    // Slots count from 0 and buttons from 1, so "--copy 8" gives slot 7. The 0 in the Activate
    // rows is a filler that requests() does not compare.
    QTest::addColumn<int>("slot");

    using Kind = InstanceRequest::Kind;
    QTest::newRow("activate") << QStringList() << Kind::Activate << 0;
    QTest::newRow("copy 1") << QStringList{u"--copy"_s, u"1"_s} << Kind::Copy << 0;
    QTest::newRow("copy 8") << QStringList{u"--copy"_s, u"8"_s} << Kind::Copy << 7;
    // The value may be joined by an equals sign; the slot is derived in the same way, 3 giving 2.
    QTest::newRow("copy=3") << QStringList{u"--copy=3"_s} << Kind::Copy << 2;
    // Buttons 2 and 5 are given, and slot 4 shows that the later value replaced the earlier one.
    QTest::newRow("the last copy counts")
        << QStringList{u"--copy"_s, u"2"_s, u"--copy"_s, u"5"_s} << Kind::Copy << 4;
    // A closing "--" with nothing behind it adds no positional argument, so the line stays valid.
    // wrongCommandLines_data() has the case where something follows.
    QTest::newRow("after --") << QStringList{u"--copy"_s, u"4"_s, u"--"_s} << Kind::Copy << 3;
    QTest::newRow("paste 1") << QStringList{u"--paste"_s, u"1"_s} << Kind::Paste << 0;
    QTest::newRow("paste=8") << QStringList{u"--paste=8"_s} << Kind::Paste << 7;
    // Of --copy and --paste, the one given last counts, with its own value.
    QTest::newRow("a paste after a copy")
        << QStringList{u"--copy"_s, u"2"_s, u"--paste"_s, u"5"_s} << Kind::Paste << 4;
    // Both options appear twice, so neither the first one nor the number of uses can decide. The
    // last is "--copy 7", hence slot 6.
    QTest::newRow("a copy after a paste") << QStringList{u"--paste"_s, u"2"_s, u"--copy"_s, u"5"_s,
                                                         u"--paste"_s, u"6"_s, u"--copy"_s, u"7"_s}
                                          << Kind::Copy << 6;
    // --help-all is answered by the parser; what else stands there is not read.
    QTest::newRow("--help-all") << QStringList{u"--help-all"_s, u"--copy"_s, u"9"_s}
                                << Kind::Activate << 0;
}

void TestCommandLine::requests()
{
    QFETCH(QStringList, arguments);
    QFETCH(InstanceRequest::Kind, kind);
    QFETCH(int, slot);

    // The request goes in with the launcher's values already set, because read() fills the same
    // object and must leave them as they were.
    InstanceRequest request = launched();
    QCommandLineParser parser;
    // An empty optional means that the line was accepted and the request is filled; otherwise it
    // holds the message and the exit code.
    const std::optional<CommandLine::Outcome> wrong =
        CommandLine::read(parser, commandLine(arguments), request);
    // The message shows why a line was refused. The inner test is needed because an accepted line
    // has no outcome to take a message from.
    QVERIFY2(!wrong, qPrintable(wrong ? wrong->message : QString()));
    QCOMPARE(request.kind, kind);
    // An activation concerns no button, so its slot is left unchecked.
    if (kind != InstanceRequest::Kind::Activate)
        QCOMPARE(request.slot, slot);
    QCOMPARE(request.activationToken, launched().activationToken);
    QCOMPARE(request.startupId, launched().startupId);
}

void TestCommandLine::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The parser's own errors end with this hint. It starts with the line break that closes the
    // error line; the messages about button numbers and stray arguments have their own line break
    // and no hint.
    const QString tryHelp = u"\nTry \"slatewick --help\" for the options.\n"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << u"Slatewick: Unknown option 'bogus'."_s + tryHelp;
    QTest::newRow("unknown short option")
        << QStringList{u"-x"_s} << u"Slatewick: Unknown option 'x'."_s + tryHelp;
    // Nothing follows --copy, so the parser itself reports it. An empty value that is really given
    // is a different case, see "--copy=" below.
    QTest::newRow("--copy without a value")
        << QStringList{u"--copy"_s} << u"Slatewick: Missing value after '--copy'."_s + tryHelp;
    // A value to an option that takes none.
    QTest::newRow("--version=1") << QStringList{u"--version=1"_s}
                                 << u"Slatewick: Unexpected value after '--version'."_s + tryHelp;

    const auto wrongCopy = [](const QString &value) {
        return u"Slatewick: --copy takes a button number from 1 to 8, not \"%1\"\n"_s.arg(value);
    };
    // 0 and 9 lie just outside the range, and 99999999999 is too large for a 32-bit int. "3.0" and
    // "0x3" are refused although they could be read as 3 in another notation, and "-1" is taken as
    // the value, not as an option.
    for (const QString &value :
         {u"0"_s, u"9"_s, u"-1"_s, u"two"_s, u"3.0"_s, u"0x3"_s, u""_s, u"99999999999"_s})
        QTest::newRow(qPrintable(u"--copy \""_s + value + u'"'))
            << QStringList{u"--copy"_s, value} << wrongCopy(value);
    // The equals sign supplies an empty value, so the complaint is about the number and not about
    // a missing value.
    QTest::newRow("--copy=") << QStringList{u"--copy="_s} << wrongCopy({});
    // The message names the option that was used, not always --copy.
    QTest::newRow("--paste \"9\"")
        << QStringList{u"--paste"_s, u"9"_s}
        << u"Slatewick: --paste takes a button number from 1 to 8, not \"9\"\n"_s;
    // Only the option that counts is read.
    QTest::newRow("a wrong copy before a paste")
        << QStringList{u"--copy"_s, u"9"_s, u"--paste"_s, u"x"_s}
        << u"Slatewick: --paste takes a button number from 1 to 8, not \"x\"\n"_s;

    const auto unexpected = [](const QString &argument) {
        return u"Slatewick: unexpected argument \"%1\"\n"_s.arg(argument);
    };
    QTest::newRow("a stray argument") << QStringList{u"stray"_s} << unexpected(u"stray"_s);
    // A button number needs the option.
    QTest::newRow("a number alone") << QStringList{u"3"_s} << unexpected(u"3"_s);
    // One message is enough: the first stray argument is named and the second is not mentioned.
    QTest::newRow("the first of several")
        << QStringList{u"one"_s, u"two"_s} << unexpected(u"one"_s);
    // A valid copy does not excuse the rest of the line; the whole start is refused.
    QTest::newRow("beside a sound copy")
        << QStringList{u"--copy"_s, u"3"_s, u"stray"_s} << unexpected(u"stray"_s);
    // Behind "--" even "--copy" is a plain argument. It is reported as stray, not as an option
    // that lacks its value.
    QTest::newRow("after --") << QStringList{u"--"_s, u"--copy"_s} << unexpected(u"--copy"_s);
    // Of two faults, the copy's is said.
    QTest::newRow("a wrong copy and a stray argument")
        << QStringList{u"stray"_s, u"--copy"_s, u"9"_s} << wrongCopy(u"9"_s);
}

void TestCommandLine::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    InstanceRequest request = launched();
    QCommandLineParser parser;
    const std::optional<CommandLine::Outcome> wrong =
        CommandLine::read(parser, commandLine(arguments), request);
    // This check must come first: the lines below read through the optional, and a failed QVERIFY
    // leaves the test.
    QVERIFY(wrong);
    QCOMPARE(wrong->message, message);
    // The cast gives both sides of the comparison the same type, as QCOMPARE needs.
    QCOMPARE(wrong->exitCode, int(CommandLine::Failure));
}

void TestCommandLine::answers_data()
{
    QTest::addColumn<InstanceRequest::Kind>("kind");
    QTest::addColumn<InstanceAnswer::Result>("result");
    QTest::addColumn<QString>("failure");
    // Done gives 0; Empty, Busy and Failed give 1, so that a script can tell that nothing was
    // copied.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    using Kind = InstanceRequest::Kind;
    using Result = InstanceAnswer::Result;
    // Success is silent: the message is empty, and so is the failure text.
    QTest::newRow("activated") << Kind::Activate << Result::Done << QString() << 0 << QString();
    QTest::newRow("copied") << Kind::Copy << Result::Done << QString() << 0 << QString();
    QTest::newRow("empty") << Kind::Copy << Result::Empty << QString() << 1
                           << u"Slatewick: button 3 is empty\n"_s;
    QTest::newRow("busy") << Kind::Copy << Result::Busy << QString() << 1
                          << u"Slatewick: button 3 was not copied: close the editor or the about "
                             "window of Slatewick first\n"_s;
    // The primary instance's own failure text is passed on between the program's prefix and a line
    // break.
    QTest::newRow("failed") << Kind::Activate << Result::Failed << u"no handler yet"_s << 1
                            << u"Slatewick: no handler yet\n"_s;
}

void TestCommandLine::answers()
{
    QFETCH(InstanceRequest::Kind, kind);
    QFETCH(InstanceAnswer::Result, result);
    QFETCH(QString, failure);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    InstanceRequest request;
    request.kind = kind;
    // Slot 2 is the button 3 that the expected messages name.
    request.slot = 2;
    const CommandLine::Outcome outcome = CommandLine::outcomeOf({result, failure}, request);
    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(outcome.message, message);
}

void TestCommandLine::helpListsTheOptions()
{
    QCommandLineParser parser;
    // The help text needs just the described options; no command line has to be parsed first.
    CommandLine::describe(parser);
    const QString help = parser.helpText();
    QVERIFY2(help.contains(u"Eight texts on eight buttons, one click to the clipboard."_s),
             qPrintable(help));
    // The names are given as the help prints them, short one first. They are searched within the
    // line, so names put in front of them do no harm.
    for (const QString &option :
         {u"-h, --help"_s, u"--help-all"_s, u"-v, --version"_s, u"--copy <N>"_s})
        QVERIFY2(!helpLine(help, option).isEmpty(), qPrintable(option + u'\n' + help));
    QVERIFY(helpLine(help, u"--copy <N>"_s).contains(u"Put the text of button N (1 to 8)"_s));

    // And a primary instance that took no request in time.
    const CommandLine::Outcome unanswered = CommandLine::unanswered();
    QCOMPARE(unanswered.exitCode, int(CommandLine::Failure));
    QCOMPARE(unanswered.message,
             u"Slatewick: another Slatewick is running but does not answer\n"_s);
}

void TestCommandLine::programName_data()
{
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QString>("name");

    QTest::newRow("full path") << u"/usr/bin/slatewick"_s << u"slatewick"_s;
    // Only the folders are cut off; a name that differs from the usual one is kept.
    QTest::newRow("relative path") << u"build/app/slatewick-probed"_s << u"slatewick-probed"_s;
    QTest::newRow("name alone") << u"slatewick"_s << u"slatewick"_s;
    // Without a name in argv0 the usual one stands in. The same holds for a path that ends in a
    // slash, as in the next row.
    QTest::newRow("none") << QString() << u"slatewick"_s;
    QTest::newRow("a folder") << u"/usr/bin/"_s << u"slatewick"_s;
}

void TestCommandLine::programName()
{
    QFETCH(QString, argv0);
    QFETCH(QString, name);
    QCOMPARE(CommandLine::programName(argv0), name);
}

void TestCommandLine::textsInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("de") << u"de"_s;
    QTest::newRow("fr") << u"fr"_s;
}

void TestCommandLine::textsInTheUsersLanguage()
{
    // Every text of the command line is found in each translation: a text that moved to another
    // context would be shown in English.
    QFETCH(QString, language);
    // Translations are looked up when a text is built, so the whole set is built anew on every
    // call: once in English and once translated.
    const auto texts = [] {
        QCommandLineParser parser;
        CommandLine::describe(parser);
        const QString help = parser.helpText();
        InstanceRequest copy;
        copy.kind = InstanceRequest::Kind::Copy;
        // The first item of a pair is a label for the failure report, the second the text that is
        // compared.
        QList<std::pair<const char *, QString>> all{
            {"description", parser.applicationDescription()},
            {"--copy", helpLine(help, u"--copy <N>"_s)},
            {"empty", CommandLine::outcomeOf({InstanceAnswer::Result::Empty, {}}, copy).message},
            {"busy", CommandLine::outcomeOf({InstanceAnswer::Result::Busy, {}}, copy).message},
            {"unanswered", CommandLine::unanswered().message}};
        // One line for each source of an error message: the parser, the button number and the
        // stray argument.
        for (const QStringList &wrong :
             {QStringList{u"--bogus"_s}, QStringList{u"--copy"_s, u"9"_s}, QStringList{u"x"_s}}) {
            InstanceRequest request;
            QCommandLineParser reader;
            // The result is read without a check, so a line added to this list must be one that
            // read() refuses.
            all.append({"wrong", CommandLine::read(reader, commandLine(wrong), request)->message});
        }
        return all;
    };

    // The English texts have to be taken before the translation is set up in the next line.
    const auto english = texts();
    // This is a named object so that it is still alive when texts() runs the second time.
    const TestLanguage translation(language);
    QVERIFY2(translation.ready(language), qPrintable(u"no translation into "_s + language));
    const auto translated = texts();
    QCOMPARE(translated.size(), english.size());
    for (qsizetype i = 0; i < english.size(); ++i) {
        // An empty English text means that helpLine() found no such option; a difference from it
        // would prove nothing about the translation.
        QVERIFY2(!english[i].second.isEmpty(), english[i].first);
        QVERIFY2(translated[i].second != english[i].second,
                 qPrintable(QString::fromLatin1(english[i].first) + u": "_s + english[i].second));
    }
}

// The tests compare texts and need no window, so an application object without a GUI will do.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
