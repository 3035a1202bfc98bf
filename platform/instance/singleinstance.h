#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LocalListener;
class QDeadlineTimer;
class QLocalSocket;
class QLockFile;
class QThread;
class QWidget;

// What a later start of the program asks of the one that runs.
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
    // startup-notification id. The running program needs the token to come to the front.
    QString activationToken;
    QString startupId;
};

// How the running program answered.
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

// Keeps the program to one run per user session. The run that comes first listens on a local socket
// named io.github.slatewick.Slatewick in the runtime folder ($XDG_RUNTIME_DIR), which only this
// user can reach, with a lock file beside it that says who owns it; where there is a session bus it
// also owns that name there and answers with the freedesktop org.freedesktop.Application interface
// (Activate; ActivateAction "copy" or "paste" with the slot number 1 to 8). A later run hands its
// request over with send(), on the bus when a run owns the name there, on the socket otherwise, and
// ends: runs with a bus and runs without one find each other. A request is at most maxRequestBytes
// long on either channel.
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

    // Makes this run the one that answers; false when another run has that place already.
    bool claim();

    // Answers the requests of later runs; until it is set, they are answered as Failed.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Hands a request to the run that answers; nothing when no run answered before the deadline
    // (none is there, it ended meanwhile, or it does not answer: the deadline has passed then).
    static std::optional<InstanceAnswer> send(const InstanceRequest &request,
                                              const QDeadlineTimer &deadline);
    // The same for a run that is there already, before this process has claimed anything: it
    // needs no application object beyond QCoreApplication and leaves no connection behind.
    // Nothing at once where none listens.
    static std::optional<InstanceAnswer> handOver(const InstanceRequest &request,
                                                  const QDeadlineTimer &deadline);

    static QString serviceName();
    static QString objectPath();
    // The local socket in the runtime folder; empty without one.
    static QString socketPath();

    // Brings a window to the front and gives it the keyboard, as far as the desktop allows: on
    // Wayland only with an xdg-activation token from the launcher; on X11 through the window
    // manager, ending the launcher's startup notification.
    static void bringForward(QWidget *window, const QString &activationToken,
                             const QString &startupId);
    // Ends the launcher's startup notification (the busy pointer, a task bar's "starting" entry)
    // for a later start that handed its request over. X11 only; elsewhere it does nothing.
    static void endStartupNotification(const QString &startupId);
    // Whether the program shows its windows through Wayland, where only the window that has the
    // keyboard may set the clipboard.
    static bool onWayland();

    // For the interface on the bus and the socket: the handler's answer.
    InstanceAnswer answer(const InstanceRequest &request) const;

private:
    enum class SocketClaim
    {
        Claimed,
        Taken,      // by another run
        Unavailable // no runtime folder, or no socket there
    };

    bool claimBus();
    SocketClaim claimSocket();
    void releaseSocket();
    void serveSocket(QLocalSocket *socket);
    // The answer to one request line of the socket.
    InstanceAnswer answerLine(const QByteArray &line) const;

    Handler m_handler;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<LocalListener> m_listener;
    // The bus's requests are decoded on a thread of their own, whatever their size; only what they
    // ask for reaches the handler.
    std::unique_ptr<QThread> m_busThread;
    std::unique_ptr<QObject> m_service;
};
