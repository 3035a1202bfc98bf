#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class InstanceBusName;
class InstanceSocketServer;
class QDeadlineTimer;
class InstanceSocketLock;

// What a secondary instance, a later start of the program, asks of the primary instance.
struct InstanceRequest
{
    enum class Kind
    {
        Activate,
        Copy,
        // A copy, then a paste into the program that has the keyboard.
        Paste
    };

    Kind kind = Kind::Activate;
    // For Copy and Paste: the slot index, 0 to 7.
    int slot = 0;
    // What the launcher handed to the later start: the Wayland xdg-activation token and the X11
    // startup-notification id. The primary instance needs the token to come to the front.
    QString activationToken;
    QString startupId;
};

// How the primary instance answered.
struct InstanceAnswer
{
    enum class Result
    {
        Done,
        Empty,
        Busy,
        Failed
    };

    Result result = Result::Done;
    // For Failed: what went wrong, in words.
    QString message;
};

// Keeps the program to one primary instance per user session. The process that comes first
// claims the place: it listens on a local socket named io.github.slatewick.Slatewick in the runtime
// folder ($XDG_RUNTIME_DIR), which only this user can reach, with a lock file beside it that says
// who holds the claim (on Windows: a named pipe of the session, claimed with a mutex); where there
// is a session bus it also owns that name there and answers with the freedesktop
// org.freedesktop.Application interface (Activate; ActivateAction "copy" or "paste" with the slot
// number 1 to 8). A later start (a secondary instance) sends its request with sendToPrimary() and
// ends: on the bus when an instance owns the name there, on the socket otherwise, so instances with
// a bus and without one find each other. A request is at most maxRequestBytes long on either
// channel.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<InstanceAnswer(const InstanceRequest &)>;

    // The longest request either channel takes: its line on the socket, newline included; on the
    // bus, the action's name, the activation token and the startup id together, in UTF-8.
    static constexpr qsizetype maxRequestBytes = 4096;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Makes this process the primary instance; false when another one is. It needs no application
    // object, so that a later start learns what it is before it reaches the display; requests are
    // answered once the handler is set, which needs one. placeLikely, if given, is called once the
    // socket's lock is held and before the bus is asked: this process is then all but sure to be
    // the primary instance, and may start on its own start-up meanwhile.
    bool claim(const std::function<void()> &placeLikely = {});
    bool isPrimary() const { return m_claimed; }

    // Answers the requests of secondary instances; until it is set, they wait. Set it once the
    // application object exists.
    void setHandler(Handler handler);

    // Sends a request to the primary instance: on the session bus, on the connection that claim()
    // asked for the name on, where another instance owns the name; on the socket otherwise,
    // waiting for a primary instance that has claimed its place but does not listen yet. Nothing
    // when none answered before the deadline (none is there, it ended meanwhile, or it does not
    // answer: the deadline has passed then).
    static std::optional<InstanceAnswer> sendToPrimary(const InstanceRequest &request,
                                                       const QDeadlineTimer &deadline);

    static QString serviceName();
    static QString objectPath();

    // The handler's answer, for the channels; Failed while there is no handler.
    InstanceAnswer answer(const InstanceRequest &request) const;

private:
    enum class SocketClaim
    {
        Claimed,
        Taken,      // by another instance
        Unavailable // no runtime folder, or no socket there
    };

    SocketClaim claimSocket();
    void releaseSocket();
    // The answer line to one request line of the socket.
    QByteArray answerSocketLine(const QByteArray &line) const;

    Handler m_handler;
    bool m_claimed = false;
    std::unique_ptr<InstanceSocketLock> m_lock;
    std::unique_ptr<InstanceSocketServer> m_server;
    std::unique_ptr<InstanceBusName> m_busName;
};
