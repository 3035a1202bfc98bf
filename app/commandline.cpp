#include "commandline.h"

#include "slotstore.h"
#include "translations.h"
#include "version.h"

#ifdef Q_OS_WIN
#include "win/winmessages.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// The texts keep the context "main", the file they were first written in, so that their
// translations stay found.

namespace CommandLine {

namespace {

QCommandLineOption copyOption()
{
    return {u"copy"_s,
            QCoreApplication::translate("main", "Put the text of button N (1 to 8) on the "
                                                "clipboard, through the running Slatewick, which "
                                                "is started if none runs."),
            u"N"_s};
}

QCommandLineOption pasteOption()
{
    return {u"paste"_s,
            QCoreApplication::translate("main", "Put the text of button N (1 to 8) on the "
                                                "clipboard as --copy does, and paste it into the "
                                                "program that has the keyboard."),
            u"N"_s};
}

std::optional<int> slotOf(const InstanceRequest &request)
{
    if (request.kind == InstanceRequest::Kind::Copy || request.kind == InstanceRequest::Kind::Paste)
        return request.slot;
    return std::nullopt;
}

} // namespace

QStringList arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Eight texts on eight buttons, one click to the "
                                            "clipboard. A second start brings the running window "
                                            "to the front."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(copyOption());
    parser.addOption(pasteOption());
}

void setUp(QCoreApplication &app)
{
    // Task bars and screen readers show the application name (on X11 it is the window class).
    QCoreApplication::setApplicationName(u"Slatewick"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(SLATEWICK_VERSION));
    Translations::install(app);
}

QString programName(const QString &argv0)
{
    const QString name = QFileInfo(argv0).fileName();
    return name.isEmpty() ? u"slatewick"_s : name;
}

TextRequest textRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // Qt's options are unknown to the parser here: what it makes of the rest is enough.
    parser.parse(arguments);
    if (parser.isSet(u"help-all"_s))
        return TextRequest::None;
    if (parser.isSet(u"help"_s))
        return TextRequest::Help;
    if (parser.isSet(u"version"_s))
        return TextRequest::Version;
    return TextRequest::None;
}

void answerTextRequest(int argc, char *argv[])
{
    const TextRequest request = textRequest(arguments(argc, argv));
    if (request == TextRequest::None)
        return;
    // An application of the program's name alone: Qt reads none of its options from it, and
    // "Usage:" names the program as it is typed, not the folder it was found in.
    QByteArray name = programName(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).toLocal8Bit();
    int nameCount = 1;
    char *nameOnly[] = {name.data(), nullptr};
    QCoreApplication app(nameCount, nameOnly);
    // The texts of the help, Qt's lines among them, are read as the parser is described.
    setUp(app);
    QCommandLineParser parser;
    describe(parser);
#ifdef Q_OS_WIN
    // Where the user sees it: Qt's own showing picks a message box or a stream by rules of its own.
    WinMessages::show(WinMessages::Kind::Information,
                      request == TextRequest::Help
                          ? parser.helpText()
                          : u"%1 %2\n"_s.arg(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion()));
    std::exit(Success);
#else
    if (request == TextRequest::Help)
        parser.showHelp(Success);
    parser.showVersion();
#endif
}

Outcome parseFailure(const QCommandLineParser &parser)
{
    // Said as Qt's own parser says it, with the way to the options.
    return {Failure, QCoreApplication::translate(
                         "main", "Slatewick: %1\nTry \"slatewick --help\" for the options.\n")
                         .arg(parser.errorText())};
}

std::optional<Outcome> readRequest(const QCommandLineParser &parser, InstanceRequest &request)
{
    // Of --copy and --paste, the last one given counts.
    const QStringList names = parser.optionNames();
    const auto last = std::find_if(names.crbegin(), names.crend(), [](const QString &name) {
        return name == u"copy"_s || name == u"paste"_s;
    });
    if (last != names.crend()) {
        const bool paste = *last == u"paste"_s;
        const QCommandLineOption option = paste ? pasteOption() : copyOption();
        bool ok = false;
        const int number = parser.value(option).toInt(&ok);
        if (!ok || number < 1 || number > SlotStore::slotCount) {
            const QString message =
                paste ? QCoreApplication::translate("main", "Slatewick: --paste takes a button "
                                                            "number from 1 to %1, not \"%2\"\n")
                      : QCoreApplication::translate("main", "Slatewick: --copy takes a button "
                                                            "number from 1 to %1, not \"%2\"\n");
            return Outcome{Failure, message.arg(SlotStore::slotCount).arg(parser.value(option))};
        }
        request.kind = paste ? InstanceRequest::Kind::Paste : InstanceRequest::Kind::Copy;
        request.slot = number - 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return Outcome{
            Failure, QCoreApplication::translate("main", "Slatewick: unexpected argument \"%1\"\n")
                         .arg(parser.positionalArguments().first())};
    }
    return std::nullopt;
}

std::optional<Outcome> read(QCommandLineParser &parser, const QStringList &arguments,
                            InstanceRequest &request)
{
    describe(parser);
    if (!parser.parse(arguments))
        return parseFailure(parser);
    if (parser.isSet(u"help-all"_s))
        return std::nullopt;
    return readRequest(parser, request);
}

std::optional<Outcome> read(const QCoreApplication &app, InstanceRequest &request)
{
    QCommandLineParser parser;
    if (std::optional<Outcome> wrong = read(parser, QCoreApplication::arguments(), request))
        return wrong;
    // --help-all, which lists Qt's options as well.
    parser.process(app);
    return std::nullopt;
}

Outcome outcomeOf(const InstanceAnswer &answer, const InstanceRequest &request)
{
    const int button = slotOf(request).value_or(0) + 1;
    switch (answer.result) {
    case InstanceAnswer::Result::Done:
        return {};
    case InstanceAnswer::Result::Empty:
        return {Failure,
                QCoreApplication::translate("main", "Slatewick: button %1 is empty\n").arg(button)};
    case InstanceAnswer::Result::Busy:
        return {Failure, QCoreApplication::translate(
                             "main", "Slatewick: button %1 was not copied: close the editor or "
                                     "the about window of Slatewick first\n")
                             .arg(button)};
    case InstanceAnswer::Result::Failed:
        return {Failure, u"Slatewick: %1\n"_s.arg(answer.message)};
    }
    return {Failure, {}};
}

Outcome unanswered()
{
    return {Failure, QCoreApplication::translate(
                         "main", "Slatewick: another Slatewick is running but does not answer\n")};
}

int finish(const Outcome &outcome)
{
    if (!outcome.message.isEmpty()) {
#ifdef Q_OS_WIN
        WinMessages::show(WinMessages::Kind::Error, outcome.message);
#else
        std::fputs(qPrintable(outcome.message), stderr);
        std::fflush(stderr);
#endif
    }
    return outcome.exitCode;
}

} // namespace CommandLine
