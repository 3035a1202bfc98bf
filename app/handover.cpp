#include "handover.h"

#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace HandOver {

namespace {

// Sends the request to the primary instance until it answers; an instance that is just ending
// may hold its place (its lock, its name on the bus) a moment longer, so the claim is tried
// again between the attempts, until the deadline before the other is taken for one that does
// not answer. Nothing once this process has claimed the place.
std::optional<int> sendUntilClaimed(SingleInstance &instance, const InstanceRequest &request,
                                    const QDeadlineTimer &deadline)
{
    do {
        if (const std::optional<InstanceAnswer> answer =
                SingleInstance::sendToPrimary(request, deadline))
            return CommandLine::finish(CommandLine::outcomeOf(*answer, request));
        if (deadline.hasExpired())
            return CommandLine::finish(CommandLine::unanswered());
        QThread::msleep(50);
    } while (!instance.claim());
    return std::nullopt;
}

} // namespace

InstanceRequest launcherRequest()
{
    InstanceRequest request;
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    request.startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return request;
}

std::optional<int> claimBeforeDisplay(int argc, char *argv[], SingleInstance &instance,
                                      InstanceRequest request, const QDeadlineTimer &deadline,
                                      const std::function<void()> &placeLikely)
{
    QCommandLineParser parser;
    CommandLine::describe(parser);
    if (!parser.parse(CommandLine::arguments(argc, argv)) || parser.isSet(u"help-all"_s))
        return std::nullopt;
    // A wrong request (--copy 9) is said here, whether or not another instance runs: it needs
    // neither the primary instance's place nor a display.
    const bool wrong = CommandLine::readRequest(parser, request).has_value();
    // The name on the bus is asked for first; only where another instance has it does this start
    // send its request, on the same connection.
    if (!wrong && instance.claim(placeLikely))
        return std::nullopt;
    // A secondary instance, or a wrong command line: it ends here, with the one application object
    // it needs for its messages in the user's language.
    QCoreApplication app(argc, argv);
    CommandLine::setUp(app);
    if (wrong) // read again, for the message in that language
        return CommandLine::finish(*CommandLine::readRequest(parser, request));
    return sendUntilClaimed(instance, request, deadline);
}

std::optional<int> claimPrimary(SingleInstance &instance, const InstanceRequest &request,
                                const QDeadlineTimer &deadline)
{
    if (instance.claim())
        return std::nullopt;
    return sendUntilClaimed(instance, request, deadline);
}

} // namespace HandOver
