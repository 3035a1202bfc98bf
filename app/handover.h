#pragma once

#include "singleinstance.h"

#include <functional>
#include <optional>

class QDeadlineTimer;

// The way to the primary instance of a session, before any window system: a later start sends its
// request to the primary instance and ends here, and the first one claims the place.
namespace HandOver {

// What the launcher gave this start for its activation: the Wayland xdg-activation token and the
// X11 startup-notification id. Read before QApplication, which takes the id out of the environment
// as it starts.
InstanceRequest launcherRequest();

// Before the window system is reached: makes this process the primary instance, or, where another
// one is, sends it this start's request and gives the exit code. Nothing when this process is the
// primary instance, or for what only the full start knows, which claims later: Qt's own options,
// and --help-all, which lists them. placeLikely is called while the claim waits for the bus, where
// this start is all but sure to be the primary instance (see SingleInstance::claim()).
std::optional<int> claimBeforeDisplay(int argc, char *argv[], SingleInstance &instance,
                                      InstanceRequest request, const QDeadlineTimer &deadline,
                                      const std::function<void()> &placeLikely = {});

// Makes this process the primary instance, where claimBeforeDisplay() did not. Where another is
// primary still, it is sent the request instead, and the exit code is given.
std::optional<int> claimPrimary(SingleInstance &instance, const InstanceRequest &request,
                                const QDeadlineTimer &deadline);

} // namespace HandOver
