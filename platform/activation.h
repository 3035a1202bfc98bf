#pragma once

#include <QString>

class QWidget;

// Window activation: bringing a window to the front with the keyboard focus, as far as the desktop
// lets a program do that, and ending the launcher's startup notification.
namespace Activation {

// Brings a window to the front and gives it the keyboard, as far as the desktop allows: on
// Wayland only with an xdg-activation token from the launcher; on X11 through the window
// manager, ending the launcher's startup notification.
void bringForward(QWidget *window, const QString &activationToken, const QString &startupId);

// Ends the launcher's startup notification (the busy pointer, a task bar's "starting" entry)
// for a later start that passed its request to the primary instance. X11 only; elsewhere it does
// nothing.
void endStartupNotification(const QString &startupId);

// Whether the program shows its windows through Wayland, where only the window that has the
// keyboard may set the clipboard.
bool onWayland();

// Lets another process of this user bring its window to the front, which Windows allows only to
// the process that has the foreground or was just started by it: a later start passes that on to
// the primary instance before it sends its request. Elsewhere it does nothing.
void allowToComeForward(qint64 processId);

} // namespace Activation
