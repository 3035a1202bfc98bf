#include "commandline.h"
#include "handover.h"
#include "primary.h"

#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// How long a secondary instance waits, all told, for the primary instance to take its request, or
// for the place of one that is just ending. Past it, the primary instance is taken for one that
// does not answer (stopped, or hung).
constexpr int requestTimeoutMs = 5000;

} // namespace

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // One heap for every thread: the threads of the start (the module's load, the fonts'
    // configuration) and Qt's would each keep an arena of their own, with the pages their
    // temporaries touched, for as long as the program runs.
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef SIGPIPE
    // A program that reads a text from us and goes away early is no fault of ours: the write
    // fails, and the program goes on. Once, for every thread.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // --help and --version need no display: they are answered, and the program ends, here.
    CommandLine::answerTextRequest(argc, argv);

    // One primary instance per session. A later start sends it its request and ends without
    // reaching the display: only the primary instance loads the window system.
    InstanceRequest request = HandOver::launcherRequest();
    SingleInstance instance;
    const QDeadlineTimer requestDeadline(requestTimeoutMs);
    if (const std::optional<int> sent = HandOver::claimBeforeDisplay(
            argc, argv, instance, request, requestDeadline, preloadPrimary)) {
        // Said and done: a secondary instance ends here, without the destructors of the
        // libraries' statics, which would race the bus library's own thread while it still
        // dispatches a message of the bus (its types gone, it warns on stderr). It holds
        // nothing the system does not take back.
        std::fflush(nullptr);
        std::_Exit(*sent);
    }
    // What is left of the time once the window system is reached, which takes its own.
    return startPrimary(argc, argv, instance, request, requestDeadline.remainingTime());
}
