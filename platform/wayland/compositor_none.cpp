#include "compositor.h"

// Builds without the Wayland client library cannot ask the compositor: Qt picks its platform as
// it would, and the title bars stay Qt's.

namespace Compositor {

void choosePlatform() {}

bool drawsTitleBars()
{
    return true;
}

} // namespace Compositor
