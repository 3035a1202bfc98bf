#pragma once

// Presses keys for the user through SendInput: they reach the foreground window as if typed,
// whichever program it belongs to.
namespace WinKeySender {

// Whether any key of the keyboard is down (mouse buttons do not count).
bool anyKeyDown();

enum class Focus
{
    Other,   // another program's window
    Own,     // a window of this process
    Nowhere, // no window is in the foreground
};
// Where typed keys go now.
Focus focus();

// Presses Shift+Insert and lets go of it; false when Windows took not all of the four keys.
bool pressShiftInsert();

} // namespace WinKeySender
