#include "primary.h"

#include "application.h"
#include "commandline.h"
#include "handover.h"
#include "wayland/compositor.h"

#include <QApplication>
#include <QDeadlineTimer>

int runPrimary(int &argc, char **argv, SingleInstance &instance, InstanceRequest &request,
               qint64 requestLeftMs)
{
    Compositor::choosePlatform();
    // Takes Qt's own options (-platform, -display, ...) off the command line.
    QApplication app(argc, argv);
    CommandLine::setUp(app);
    if (const std::optional<CommandLine::Outcome> wrong = CommandLine::read(app, request))
        return CommandLine::finish(*wrong);

    // Where the claim waited for the full start (Qt's options on the command line). Should the
    // primary instance end just now, this start takes its place.
    if (const std::optional<int> sent =
            HandOver::claimPrimary(instance, request, QDeadlineTimer(requestLeftMs)))
        return *sent;

    Application application(instance);
    application.start(request);
    return QApplication::exec();
}
