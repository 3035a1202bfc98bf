#include "activation.h"
#include "clipboard.h"
#include "globalshortcuts.h"
#include "mainwindow.h"
#include "pictures.h"
#include "singleinstance.h"
#include "slotaccessibility.h"
#include "slotstore.h"
#include "translations.h"
#include "version.h"
#include "waylandclipboard.h"
#ifdef Q_OS_WIN
#include "registrystore.h"
#else
#include "settingsstore.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// How long a later run waits, all told, for the running one to take its request, or for the place
// of one that is just ending. Past it, the running one is taken for one that does not answer
// (stopped, or hung).
constexpr int requestTimeoutMs = 5000;
const QString version = QStringLiteral(SLATEWICK_VERSION);

// The program's own options; QCommandLineParser adds -h/--help, --help-all and -v/--version.
QCommandLineOption copyOption()
{
    return {u"copy"_s,
            QCoreApplication::translate("main", "Put the text of button N (1 to 8) on the "
                                                "clipboard, through the running Slatewick, which "
                                                "is started if none runs."),
            u"N"_s};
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
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// --help and --version need no display, so they are answered before any window system is
// reached. --help-all lists Qt's own options too, which only the full application knows.
std::optional<int> answerTextRequest(int argc, char *argv[])
{
    QCommandLineParser request;
    describe(request);
    request.parse(argumentsOf(argc, argv));
    const bool help = request.isSet(u"help"_s);
    if (request.isSet(u"help-all"_s) || (!help && !request.isSet(u"version"_s)))
        return std::nullopt;
    // "Usage:" names the program as it is typed, not the folder it was found in.
    QByteArray name =
        QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "")).fileName().toLocal8Bit();
    if (name.isEmpty())
        name = "slatewick";
    int nameCount = 1;
    char *nameOnly[] = {name.data(), nullptr};
    QCoreApplication app(nameCount, nameOnly);
    QCoreApplication::setApplicationName(u"Slatewick"_s);
    QCoreApplication::setApplicationVersion(version);
    // The texts of the help, Qt's lines among them, are read as the parser is described.
    Translations::install(app);
    QCommandLineParser parser;
    describe(parser);
    if (help)
        parser.showHelp(0);
    parser.showVersion();
}

void report(const InstanceAnswer &answer, std::optional<int> copySlot)
{
    switch (answer.result) {
    case InstanceAnswer::Result::Done:
        return;
    case InstanceAnswer::Result::Empty:
        print(stderr, QCoreApplication::translate("main", "Slatewick: button %1 is empty\n")
                          .arg(copySlot.value_or(0) + 1));
        return;
    case InstanceAnswer::Result::Busy:
        print(stderr,
              QCoreApplication::translate("main", "Slatewick: button %1 was not copied: close the "
                                                  "editor or the about window of Slatewick first\n")
                  .arg(copySlot.value_or(0) + 1));
        return;
    case InstanceAnswer::Result::Failed:
        print(stderr, u"Slatewick: %1\n"_s.arg(answer.message));
        return;
    }
}

InstanceAnswer answerCopy(MainWindow::OutsideCopy copy)
{
    switch (copy) {
    case MainWindow::OutsideCopy::Copied:
        break;
    case MainWindow::OutsideCopy::Empty:
        return {InstanceAnswer::Result::Empty, {}};
    case MainWindow::OutsideCopy::Busy:
        return {InstanceAnswer::Result::Busy, {}};
    }
    return {};
}

// The request of the command line's own options, beside what the launcher handed over; an exit
// code when they are wrong, said on stderr.
std::optional<int> readRequest(const QCommandLineParser &parser, InstanceRequest &request)
{
    const QCommandLineOption copy = copyOption();
    if (parser.isSet(copy)) {
        bool ok = false;
        const int number = parser.value(copy).toInt(&ok);
        if (!ok || number < 1 || number > SlotStore::slotCount) {
            print(stderr, QCoreApplication::translate(
                              "main", "Slatewick: --copy takes a button number from 1 to %1, not "
                                      "\"%2\"\n")
                              .arg(SlotStore::slotCount)
                              .arg(parser.value(copy)));
            return 1;
        }
        request.kind = InstanceRequest::Kind::Copy;
        request.slot = number - 1;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QCoreApplication::translate("main", "Slatewick: unexpected argument \"%1\"\n")
                          .arg(parser.positionalArguments().first()));
        return 1;
    }
    return std::nullopt;
}

std::optional<int> slotOf(const InstanceRequest &request)
{
    if (request.kind == InstanceRequest::Kind::Copy)
        return request.slot;
    return std::nullopt;
}

// The running Slatewick's answer on stderr, and the exit code for it.
int reported(const InstanceAnswer &answer, const InstanceRequest &request)
{
    report(answer, slotOf(request));
    return answer.result == InstanceAnswer::Result::Done ? 0 : 1;
}

int unanswered()
{
    print(stderr, QCoreApplication::translate(
                      "main", "Slatewick: another Slatewick is running but does not answer\n"));
    return 1;
}

// Claims the primary instance's place before the window system is reached: only the primary
// instance loads it. A later start sends its request to the primary instance over the same bus
// connection and ends, with the one application object it needs for its messages. Nothing when
// this start is the primary instance, or for what only the full start knows: Qt's own options, and
// --help-all, which lists them.
std::optional<int> sendToPrimary(int argc, char *argv[], SingleInstance &instance,
                                 InstanceRequest request, const QDeadlineTimer &deadline)
{
    QCommandLineParser parser;
    describe(parser);
    if (!parser.parse(argumentsOf(argc, argv)) || parser.isSet(u"help-all"_s))
        return std::nullopt;
    if (instance.claim())
        return std::nullopt;
    QCoreApplication app(argc, argv);
    Translations::install(app);
    if (const std::optional<int> wrong = readRequest(parser, request))
        return wrong;
    // A primary instance that is just ending may hold its place (its lock, its name on the bus) a
    // moment longer: this start takes it then, until the deadline.
    while (true) {
        if (const std::optional<InstanceAnswer> answer =
                SingleInstance::sendToPrimary(request, deadline))
            return reported(*answer, request);
        if (deadline.hasExpired())
            return unanswered();
        QThread::msleep(50);
        if (instance.claim())
            return std::nullopt;
    }
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef SIGPIPE
    // A program that reads a text from us and goes away early is no fault of ours: the write
    // fails, and the program goes on. Once, for every thread.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (const std::optional<int> answered = answerTextRequest(argc, argv))
        return *answered;

    // What the launcher handed over; Qt takes the startup id out of the environment as it starts.
    InstanceRequest request;
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    request.startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    SingleInstance instance;
    const QDeadlineTimer requestDeadline(requestTimeoutMs);
    if (const std::optional<int> sent =
            sendToPrimary(argc, argv, instance, request, requestDeadline))
        return *sent;
    // What is left of it once the window system is reached, which takes its own time.
    const qint64 requestLeftMs = requestDeadline.remainingTime();

    WaylandClipboard::choosePlatform();
    // Takes Qt's own options (-platform, -display, ...) off the command line.
    QApplication app(argc, argv);
    // Task bars and screen readers show the application name (on X11 it is the window class).
    QCoreApplication::setApplicationName(u"Slatewick"_s);
    QCoreApplication::setApplicationVersion(version);
    Translations::install(app);

    QCommandLineParser parser;
    describe(parser);
    // An unknown option or a missing value: say what is wrong and end, as Qt's own parser does.
    if (!parser.parse(QCoreApplication::arguments())) {
        print(stderr, QCoreApplication::translate(
                          "main", "Slatewick: %1\nTry \"slatewick --help\" for the options.\n")
                          .arg(parser.errorText()));
        return 1;
    }
    // --help-all, which lists Qt's options as well.
    parser.process(app);
    if (const std::optional<int> wrong = readRequest(parser, request))
        return *wrong;
    const std::optional<int> copySlot = slotOf(request);

    // One run per session: a later one hands its request to the running one and ends. Should
    // that one end just now, this run takes its place. A run that has just ended may hold its
    // place for a moment longer (its lock, its name on the bus): keep trying until the deadline
    // before calling the other run unresponsive.
    const QDeadlineTimer claimDeadline(requestLeftMs);
    while (!instance.claim()) {
        if (const std::optional<InstanceAnswer> answer =
                SingleInstance::sendToPrimary(request, claimDeadline))
            return reported(*answer, request);
        if (claimDeadline.hasExpired())
            return unanswered();
        QThread::msleep(50);
    }

    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(SLATEWICK_APP_ID));
    QApplication::setWindowIcon(Pictures::windowIcon());
    SlotAccessibility::install();

    // The texts are kept under the store's own name, whatever the program is called.
#ifdef Q_OS_WIN
    RegistryStore settings(RegistryStore::userKeyPath(u"Quorrin"_s));
#else
    SettingsStore settings(SettingsStore::userFilePath(u"Quorrin"_s));
#endif
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    GlobalShortcuts shortcuts;
    QObject::connect(&shortcuts, &GlobalShortcuts::bound, &form, &MainWindow::setShortcutHint);
    QObject::connect(&shortcuts, &GlobalShortcuts::activated, &form, [&form](int slot) {
        // A refused press is heard, as a click on a disabled window would be; a screen reader
        // speaks no beep, so it is told why where the slot is empty.
        const MainWindow::OutsideCopy copy = form.copyForRequest(slot);
        if (copy == MainWindow::OutsideCopy::Empty)
            form.announceEmptySlot(slot);
        if (copy != MainWindow::OutsideCopy::Copied)
            QApplication::beep();
    });
    instance.setHandler([&form](const InstanceRequest &incoming) {
        if (incoming.kind == InstanceRequest::Kind::Copy) {
            // A Wayland compositor takes the clipboard only from the window with the keyboard;
            // the launcher's token lets this one have it for the copy.
            if (Activation::onWayland() && !incoming.activationToken.isEmpty() &&
                !form.isActiveWindow())
                Activation::bringForward(&form, incoming.activationToken, {});
            Activation::endStartupNotification(incoming.startupId);
            return answerCopy(form.copyForRequest(incoming.slot));
        }
        Activation::bringForward(&form, incoming.activationToken, incoming.startupId);
        return InstanceAnswer{};
    });
    form.show();
    if (copySlot)
        report(answerCopy(form.copyForRequest(*copySlot)), copySlot);
    // Once the window is on its way: the shortcuts' round trips need not delay it.
    QMetaObject::invokeMethod(&shortcuts, &GlobalShortcuts::start, Qt::QueuedConnection);
    return QApplication::exec();
}
