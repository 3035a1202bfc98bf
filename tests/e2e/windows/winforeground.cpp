// Prints the title of the foreground window, as Windows sees it, in UTF-8 on one line; with --text,
// the text of the control that has the keyboard in it (an edit control's whole text) instead.
// Plain Win32, no Qt: under Wine without a window manager the X focus follows the pointer and says
// nothing about which window Windows has brought to the front.
//   winforeground.exe [--text]

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char *argv[])
{
    HWND window = GetForegroundWindow();
    if (window && argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus)
            window = info.hwndFocus;
    }
    std::vector<wchar_t> text(1);
    if (window) {
        // Another process's window: its length and text come through messages that it answers.
        DWORD_PTR length = 0;
        SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
        text.resize(length + 1);
        DWORD_PTR got = 0;
        SendMessageTimeoutW(window, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()),
                            SMTO_ABORTIFHUNG, 5000, &got);
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(size_t(size > 0 ? size : 1));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s\n", utf8.data());
    return 0;
}
