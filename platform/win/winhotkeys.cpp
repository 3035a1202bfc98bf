/*
 * Turns system-wide key combinations into Qt signals. registerAll() creates the message-only
 * window on first use, stores this object's pointer in it and registers the hotkeys; Windows then
 * posts WM_HOTKEY to that window, whose procedure fetches the pointer and calls dispatch(), which
 * emits the signal. One number space holds both kinds of combination, so the id built in
 * registerAll() and the one taken apart in dispatch() must agree.
 */
#include "winhotkeys.h"

#include <windows.h>

#include <utility>

namespace {

constexpr wchar_t className[] = L"SlatewickHotkeys";
// Hotkey ids of this window: firstId + the copy's slot, or firstId + count + the paste's slot.
constexpr int firstId = 1;

LRESULT CALLBACK hotkeyWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY) {
        auto *hotkeys = reinterpret_cast<WinHotkeys *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (hotkeys)
            hotkeys->dispatch(int(wParam) - firstId);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createWindow()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    // The class belongs to the process, so a second WinHotkeys finds it registered and reuses it.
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

WinHotkeys::WinHotkeys(int count, bool paste, TypesCharacter typesCharacter, QObject *parent)
    : QObject(parent), m_count(count), m_paste(paste), m_typesCharacter(std::move(typesCharacter))
{}

void WinHotkeys::dispatch(int id)
{
    // With m_count 3, ids 0 to 2 are copies and 3 to 5 pastes, so id 4 emits pasteActivated(1);
    // other ids are ignored.
    if (id >= 0 && id < m_count)
        Q_EMIT activated(id);
    else if (id >= m_count && id < 2 * m_count)
        Q_EMIT pasteActivated(id - m_count);
}

WinHotkeys::~WinHotkeys()
{
    if (!m_window)
        return;
    // m_registered holds 0-based ids, so firstId is added back here just as at registration.
    for (int id : std::as_const(m_registered))
        UnregisterHotKey(static_cast<HWND>(m_window), id + firstId);
    DestroyWindow(static_cast<HWND>(m_window));
}

bool WinHotkeys::typesCharacter(int slot, bool shift)
{
    BYTE state[256] = {};
    // AltGr arrives as left Ctrl with right Alt; 0x80 marks a key as held, and both the general
    // and the sided codes are set.
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    state[VK_MENU] = state[VK_RMENU] = 0x80;
    if (shift)
        state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    // The virtual key of a digit equals its character code: slot 0 is '1', slot 8 is '9'.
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
        // Set before the first RegisterHotKey, since the window procedure drops a press while the
        // pointer is null.
        SetWindowLongPtrW(static_cast<HWND>(m_window), GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(this));
    }
    for (int slot = 0; slot < m_count; ++slot) {
        // A repeated call skips what is already held and tries the rest again, emitting their
        // signals anew.
        if (m_registered.contains(slot))
            continue;
        if (m_typesCharacter(slot, false)) {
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
    for (int slot = 0; m_paste && slot < m_count; ++slot) {
        const int id = m_count + slot;
        if (m_registered.contains(id))
            continue;
        if (m_typesCharacter(slot, true)) {
            Q_EMIT pasteLeftToKeyboard(slot);
            continue;
        }
        if (RegisterHotKey(static_cast<HWND>(m_window), id + firstId,
                           MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, '1' + slot)) {
            m_registered.append(id);
            Q_EMIT pasteBound(slot);
        } else {
            Q_EMIT pasteHeldElsewhere(slot);
        }
    }
}
