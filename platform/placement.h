#pragma once

#include <QMargins>
#include <QPoint>
#include <Qt>

#include <functional>

class QWidget;
class QWindow;

namespace Placement {

// Moves a top-level window so that it stands, with the frame the window manager reports for it so
// far, in the middle of its screen's available area (the primary screen's while it has none of its
// own yet).
// Returns where the outer top-left corner was asked to go.
QPoint centreOnScreen(QWidget *window);

// Lets a top-level window follow the window manager, from its first showing on:
// - it is centred once more, frame included, when the window manager first reports the frame it
//   draws around it (on X11 it asks for that report before the window is mapped);
// - it is mapped again when a window manager that took over the screen after it was shown left it
//   unmapped and unmanaged: a window mapped while a window manager is starting can be lost.
// Call it before the window is first shown. X11 only, but for the first point on Windows, where the
// frame is known as the window is created and the window is centred with it as it first shows;
// elsewhere the platform places the frame itself and this does nothing. placed, if given, learns
// where the outer top-left corner was asked to go whenever this moves the window. held, if given,
// learns the maximized and full-screen states the window manager holds the window in (see
// heldStates()) whenever the window manager changes the window's states: the window may have been
// resized to the screen before a state showed, and then Qt reports nothing more.
void followWindowManager(QWidget *window, std::function<void(QPoint)> placed = {},
                         std::function<void(Qt::WindowStates)> held = {});

// Puts a top-level window's outer top-left corner where outerTopLeft() says, now and once more
// when the window manager first reports the frame it draws around it, asking again at that moment.
// Where the window stands then does not depend on when the frame became known: a window moved
// before its frame is known may otherwise be taken to have none, and land with its client area
// where its frame belongs. Call it before the window is first shown. Without X11 the window is
// only moved there.
void placeWithFrame(QWidget *window, std::function<QPoint()> outerTopLeft);

// The frame the window manager reports around the window (_NET_FRAME_EXTENTS on X11): left, top,
// right, bottom. Zeros while it reports none; elsewhere Qt's own frame margins.
QMargins frameExtents(const QWindow *window);

// The maximized and full-screen states the window manager holds the window in (_NET_WM_STATE on
// X11, where Qt misses a state that comes back after the window manager removed the property);
// elsewhere the states Qt knows of.
Qt::WindowStates heldStates(const QWindow *window);

// Asks the window manager to take the maximized and full-screen states away from the window, also
// where Qt believes the window holds none.
void leaveHeldStates(QWindow *window);

// Takes the maximized and full-screen states off a window that is not mapped, so that the window
// manager does not give them to it again when it is shown.
void forgetHeldStates(QWindow *window);

// The top-left corner of the window with its frame, on the screen, as the platform reports it;
// the frame it went by is put in extents where one is given.
QPoint outerTopLeft(const QWindow *window, QMargins *extents = nullptr);

} // namespace Placement
