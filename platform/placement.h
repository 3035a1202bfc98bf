#pragma once

class QWidget;

namespace Placement {

// Moves a top-level window so that it stands in the middle of its screen's available area (the
// primary screen's while it has none of its own yet).
void centreOnScreen(QWidget *window);

} // namespace Placement
