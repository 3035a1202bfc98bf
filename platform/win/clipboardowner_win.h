#pragma once

namespace ClipboardOwner {

// Whether the program that owns the Windows clipboard answers messages. Qt reads the clipboard on
// the GUI thread, and an owner that promised its text (delayed rendering) is asked to render it
// then and waited for as long as it takes: one that has stopped answering would freeze the
// window. An owner that Windows counts as hung, or that does not answer a ping within a quarter
// of a second, is not asked. True when nobody owns the clipboard.
bool answers();

} // namespace ClipboardOwner
