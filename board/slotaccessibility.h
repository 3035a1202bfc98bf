#pragma once

#include <QString>

// What a screen reader hears for the main window's controls. A slot button's own text is only the
// slot's text, cut to fit; its accessible name says which slot it is and what it holds, and the
// clipboard display's name says that it shows the clipboard. The names are read off the controls
// each time an assistive tool asks, so they follow every change of a caption without being told.
namespace SlotAccessibility {

// "Button 3, empty" for an unassigned slot, "Button 3: alpha" for one that holds alpha; slot is the
// index 0 to 7, spoken as 1 to 8. Line breaks in the text are read as spaces.
QString slotButtonName(int slot, const QString &text);

// "Button 3 is empty": what a press that finds the slot without a text tells a screen-reader user.
QString emptySlotMessage(int slot);

// "Clipboard: alpha", or "Clipboard, empty" when the clipboard holds no text.
QString clipboardLabelName(const QString &text);

// "Pasted: alpha": what a screen-reader user hears once a slot's text went into another program;
// "Copied, not pasted: alpha" where it went on the clipboard only.
QString pastedMessage(const QString &text);
QString notPastedMessage(const QString &text);

// Makes Qt's accessibility answer with the names above for the slot buttons (Command2_0 to
// Command2_7) and the clipboard label (Label1) of the main window (MainWindow), and present each
// plain widget that declares a role (AccessibleRole) in that role: the program's windows, the
// notice. Called once in main(), before any window opens; safe to call again.
void install();

} // namespace SlotAccessibility
