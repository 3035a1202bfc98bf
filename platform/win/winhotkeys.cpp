#include "winhotkeys.h"

#include <windows.h>

namespace {

constexpr wchar_t className[] = L"SlatewickHotkeys";
// Hotkey ids of this window: slot + firstId.
constexpr int firstId = 1;

LRESULT CALLBACK hotkeyWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY) {
        auto *hotkeys = reinterpret_cast<WinHotkeys *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const int slot = int(wParam) - firstId;
        if (hotkeys && slot >= 0)
            Q_EMIT hotkeys->activated(slot);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createWindow()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    if (!GetClassInfoExW(instance, className, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = hotkeyWindowProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        if (!RegisterClassExW(&windowClass))
            return nullptr;
    }
    return CreateWindowExW(0, className, L"Slatewick hotkeys", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           instance, nullptr);
}

} // namespace

WinHotkeys::WinHotkeys(int count, QObject *parent) : QObject(parent), m_count(count) {}

WinHotkeys::~WinHotkeys()
{
    if (!m_window)
        return;
    for (int slot : std::as_const(m_registered))
        UnregisterHotKey(static_cast<HWND>(m_window), slot + firstId);
    DestroyWindow(static_cast<HWND>(m_window));
}

bool WinHotkeys::typesCharacter(int slot)
{
    BYTE state[256] = {};
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    state[VK_MENU] = state[VK_RMENU] = 0x80;
    const UINT key = '1' + slot;
    wchar_t typed[8] = {};
    // Flag 4: the keyboard state, dead keys included, is left as it is.
    const int got = ToUnicodeEx(key, MapVirtualKeyW(key, MAPVK_VK_TO_VSC), state, typed,
                                int(std::size(typed)), 4, GetKeyboardLayout(0));
    // A dead key (AltGr+2 is ~ on a French keyboard) counts; a control character does not.
    if (got < 0)
        return true;
    for (int i = 0; i < got; ++i) {
        if (typed[i] >= 0x20)
            return true;
    }
    return false;
}

void WinHotkeys::registerAll()
{
    if (!m_window) {
        m_window = createWindow();
        if (!m_window)
            return;
        SetWindowLongPtrW(static_cast<HWND>(m_window), GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(this));
    }
    for (int slot = 0; slot < m_count; ++slot) {
        if (m_registered.contains(slot))
            continue;
        if (typesCharacter(slot)) {
            Q_EMIT leftToKeyboard(slot);
            continue;
        }
        if (RegisterHotKey(static_cast<HWND>(m_window), slot + firstId,
                           MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, '1' + slot)) {
            m_registered.append(slot);
            Q_EMIT bound(slot);
        } else {
            Q_EMIT heldElsewhere(slot);
        }
    }
}
