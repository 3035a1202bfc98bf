#pragma once

class QWindow;

namespace Taskbar {

// Asks the window manager to leave a window out of the task bar; call it before the window is
// first shown. On X11 this sets _NET_WM_STATE_SKIP_TASKBAR on the window. On Windows the window's
// Qt::Tool flag does the same by itself; elsewhere it does nothing.
void keepOut(QWindow *window);

} // namespace Taskbar
