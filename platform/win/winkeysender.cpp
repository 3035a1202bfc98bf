/*
 * Reads the momentary key and focus state and injects Shift+Insert. The functions share no state
 * and do not call one another, and each answer holds only for the moment it was asked.
 */
#include "winkeysender.h"

#include <windows.h>

#include <iterator>

namespace WinKeySender {

bool anyKeyDown()
{
    for (int key = 1; key < 0xff; ++key) {
        switch (key) {
        case VK_LBUTTON:
        case VK_RBUTTON:
        case VK_MBUTTON:
        case VK_XBUTTON1:
        case VK_XBUTTON2:
            continue;
        default:
            break;
        }
        // The high bit means down now; the low bit, a press since an earlier call, is masked out.
        if (GetAsyncKeyState(key) & 0x8000)
            return true;
    }
    return false;
}

Focus focus()
{
    HWND window = GetForegroundWindow();
    if (!window)
        return Focus::Nowhere;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() ? Focus::Own : Focus::Other;
}

bool pressShiftInsert()
{
    const auto key = [](WORD virtualKey, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        // Insert is the one of the cluster between the letters and the number pad, not the
        // number pad's 0.
        input.ki.dwFlags =
            (virtualKey == VK_INSERT ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
        return input;
    };
    // Shift goes down first and up last, so that Insert is pressed and released while shifted.
    INPUT inputs[] = {key(VK_LSHIFT, false), key(VK_INSERT, false), key(VK_INSERT, true),
                      key(VK_LSHIFT, true)};
    // SendInput returns how many events it inserted, which can be fewer than four.
    return SendInput(UINT(std::size(inputs)), inputs, sizeof(INPUT)) == std::size(inputs);
}

} // namespace WinKeySender
