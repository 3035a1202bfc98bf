#pragma once

#include "singleinstance.h"

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;
class QCoreApplication;

// The program's command line: its options (Qt's own, -platform, -display and the like, aside),
// what they ask of the primary instance, and what the program says on stderr and exits with when a
// command line is wrong or a request has been answered. The texts are in the user's language once
// setUp() has installed it.
namespace CommandLine {

enum ExitCode : int
{
    Success = 0,
    // A wrong command line; a request the primary instance refused, or did not answer.
    Failure = 1
};

// How a start ends: what it says on stderr (nothing when empty), and its exit code.
struct Outcome
{
    int exitCode = Success;
    QString message;
};

// What a command line asks for that needs no window system.
enum class TextRequest
{
    // A start; or --help-all, which lists Qt's options too and so needs the full application.
    None,
    Help,
    Version
};

// The command line as main() has it, before any application object: Qt's options still on it.
QStringList arguments(int argc, char *argv[]);

// The program's description and its own options; the parser adds -h/--help, --help-all and
// -v/--version.
void describe(QCommandLineParser &parser);

// The application's name and version, as --version, the help and the desktop show them, and the
// texts in the user's language.
void setUp(QCoreApplication &app);

// The program's name as it is typed, for "Usage:": argv[0] without its folder.
QString programName(const QString &argv0);

// --help or --version among the arguments (the program's name first), whatever else is wrong
// with them: they are answered before anything else.
TextRequest textRequest(const QStringList &arguments);

// Prints the help or the version and ends the program when the command line asks for one of them,
// before any window system is reached; returns otherwise.
void answerTextRequest(int argc, char *argv[]);

// A parser that could not read the command line (an unknown option, a missing value): what to say.
Outcome parseFailure(const QCommandLineParser &parser);

// Adds what the program's own options ask for (--copy) to the request, from a parser that has
// read the command line; the outcome of a wrong one.
std::optional<Outcome> readRequest(const QCommandLineParser &parser, InstanceRequest &request);

// Reads a command line (the program's name first, none of Qt's options left) into the request,
// with the parser described here: the outcome of a wrong one. A command line with --help-all is
// read no further, for the parser to answer.
std::optional<Outcome> read(QCommandLineParser &parser, const QStringList &arguments,
                            InstanceRequest &request);
// The same for the application's command line, once the application has taken Qt's options off
// it; --help-all is answered here, and the program ends.
std::optional<Outcome> read(const QCoreApplication &app, InstanceRequest &request);

// The primary instance's answer to a request.
Outcome outcomeOf(const InstanceAnswer &answer, const InstanceRequest &request);
// A primary instance runs but did not take the request in time.
Outcome unanswered();

// Says the outcome's message on stderr and returns its exit code.
int finish(const Outcome &outcome);

} // namespace CommandLine
