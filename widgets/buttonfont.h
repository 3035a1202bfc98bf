#pragma once

#include <QFont>

namespace ButtonFont {

// The font of the buttons, labels and text boxes of the layouts. Its size is in pixels, like the
// layouts, so that a caption fits its 17 px high button whatever font size the desktop is set to:
// 11 px leaves room for descenders inside the button's frame, and the condensed face fits a few
// more letters on a slot button and lets "Name:" end before the editor's text box begins. Where the
// platform has no such face (Windows), the program carries it and registers it on first use.
QFont font();

} // namespace ButtonFont
