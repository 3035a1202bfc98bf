#include "application.h"
#include "commandline.h"
#include "wayland/compositor.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <csignal>

namespace {

// How long a secondary instance waits, all told, for the primary instance to take its request, or
// for the place of one that is just ending. Past it, the primary instance is taken for one that
// does not answer (stopped, or hung).
constexpr int requestTimeoutMs = 5000;

} // namespace

int main(int argc, char *argv[])
{
#ifdef SIGPIPE
    // A program that reads a text from us and goes away early is no fault of ours: the write
    // fails, and the program goes on. Once, for every thread.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // --help and --version need no display: they are answered, and the program ends, here.
    CommandLine::answerTextRequest(argc, argv);

    // One primary instance per session. A later start sends it its request and ends without
    // reaching the display: only the primary instance loads the window system.
    InstanceRequest request = Application::launcherRequest();
    SingleInstance instance;
    const QDeadlineTimer requestDeadline(requestTimeoutMs);
    if (const std::optional<int> sent =
            Application::claimBeforeDisplay(argc, argv, instance, request, requestDeadline))
        return *sent;
    // What is left of the time once the window system is reached, which takes its own.
    const qint64 requestLeftMs = requestDeadline.remainingTime();

    Compositor::choosePlatform();
    // Takes Qt's own options (-platform, -display, ...) off the command line.
    QApplication app(argc, argv);
    CommandLine::setUp(app);
    if (const std::optional<CommandLine::Outcome> wrong = CommandLine::read(app, request))
        return CommandLine::finish(*wrong);

    // Where the claim waited for the full start (Qt's options on the command line). Should the
    // primary instance end just now, this start takes its place.
    if (const std::optional<int> sent =
            Application::claimPrimary(instance, request, QDeadlineTimer(requestLeftMs)))
        return *sent;

    Application application(instance);
    application.start(request);
    return QApplication::exec();
}
