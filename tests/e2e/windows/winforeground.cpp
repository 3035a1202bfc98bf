// Prints the title of the foreground window, as Windows sees it, in UTF-8 on one line. Plain
// Win32, no Qt: under Wine without a window manager the X focus follows the pointer and says
// nothing about which window Windows has brought to the front.

#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    const HWND window = GetForegroundWindow();
    wchar_t title[512] = {};
    if (window)
        GetWindowTextW(window, title, int(sizeof title / sizeof title[0]));
    char utf8[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, int(sizeof utf8), nullptr, nullptr);
    std::printf("%s\n", utf8);
    return 0;
}
