#pragma once

#include "singleinstance.h"

#include <memory>
#include <optional>

class QDeadlineTimer;

// The primary instance of a session: the board and what it is built on (the store of the texts,
// the clipboard, the desktop-wide shortcuts), answering the requests of secondary instances. The
// static functions are the way there: a later start sends its request to the primary instance and
// ends.
class Application
{
public:
    // What the launcher gave this start for its activation: the Wayland xdg-activation token and
    // the X11 startup-notification id. Read before QApplication, which takes the id out of the
    // environment as it starts.
    static InstanceRequest launcherRequest();

    // Before the window system is reached: makes this process the primary instance, or, where
    // another one is, sends it this start's request and gives the exit code. Nothing when this
    // process is the primary instance, or for what only the full start knows, which claims later:
    // Qt's own options, and --help-all, which lists them.
    static std::optional<int> claimBeforeDisplay(int argc, char *argv[], SingleInstance &instance,
                                                 InstanceRequest request,
                                                 const QDeadlineTimer &deadline);

    // Makes this process the primary instance, where claimBeforeDisplay() did not. Where another is
    // primary still, it is sent the request instead, and the exit code is given.
    static std::optional<int> claimPrimary(SingleInstance &instance, const InstanceRequest &request,
                                           const QDeadlineTimer &deadline);

    // Builds the parts and answers the instance's requests; QApplication runs, and this process is
    // the primary instance.
    explicit Application(SingleInstance &instance);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Shows the board and does what this start's own request asks (--copy).
    void start(const InstanceRequest &request);

private:
    struct Parts;

    // Sends the request to the primary instance until it answers; an instance that is just ending
    // may hold its place (its lock, its name on the bus) a moment longer, so the claim is tried
    // again between the attempts, until the deadline before the other is taken for one that does
    // not answer. Nothing once this process has claimed the place.
    static std::optional<int> sendUntilClaimed(SingleInstance &instance,
                                               const InstanceRequest &request,
                                               const QDeadlineTimer &deadline);

    // A secondary instance's request, with the rules of the desktop for the activation.
    InstanceAnswer handleRequest(const InstanceRequest &request);
    // A desktop-wide shortcut of a slot was pressed: the copy one, or the paste one.
    void copyShortcutPressed(int slot);
    void pasteShortcutPressed(int slot);
    // Copies a slot and pastes it where the keyboard is, for --paste; the paste itself may come
    // later, once the user has let go of the keys.
    InstanceAnswer pasteForRequest(int slot);

    std::unique_ptr<Parts> m_parts;
};
