// A Windows program that owns the clipboard the way the tests ask, for as long as its standard
// input stays open (or it is killed). Plain Win32, no Qt: it stands for any other program.
//   winclipowner.exe text TEXT          TEXT as CF_UNICODETEXT
//   winclipowner.exe exclude TEXT       TEXT, marked ExcludeClipboardContentFromMonitorProcessing
//   winclipowner.exe nohistory TEXT     TEXT, with CanIncludeInClipboardHistory = 0
//   winclipowner.exe delayed-ignore     text promised by delayed rendering, never rendered; the
//                                       owner goes on answering other messages
//   winclipowner.exe delayed-hang       the same, but the owner stops answering any message
// Writes "owned" to its standard output once the clipboard is its own.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HGLOBAL globalCopy(const void *data, size_t bytes)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory)
        return nullptr;
    std::memcpy(GlobalLock(memory), data, bytes);
    GlobalUnlock(memory);
    return memory;
}

bool offerText(const std::wstring &text)
{
    return SetClipboardData(CF_UNICODETEXT,
                            globalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
}

DWORD WINAPI exitAtEndOfInput(void *)
{
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got)
        ;
    ExitProcess(0);
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Delayed rendering: the promise is never kept.
    if (message == WM_RENDERFORMAT || message == WM_RENDERALLFORMATS)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

int fail(const char *what)
{
    std::fprintf(stderr, "winclipowner: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        std::fprintf(stderr, "usage: winclipowner MODE [TEXT]\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    const std::wstring text = argc > 2 ? argv[2] : L"";

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ownerProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SlatewickTestClipboardOwner";
    RegisterClassW(&windowClass);
    HWND owner = CreateWindowW(windowClass.lpszClassName, L"clipboard owner", 0, 0, 0, 0, 0,
                               HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    if (!owner)
        return fail("CreateWindow");

    bool opened = false;
    for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
        opened = OpenClipboard(owner);
        if (!opened)
            Sleep(50);
    }
    if (!opened)
        return fail("OpenClipboard");
    EmptyClipboard();
    bool offered = false;
    if (mode == L"text") {
        offered = offerText(text);
    } else if (mode == L"exclude") {
        offered = offerText(text) &&
                  SetClipboardData(
                      RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"),
                      globalCopy("", 1));
    } else if (mode == L"nohistory") {
        const DWORD no = 0;
        offered = offerText(text) &&
                  SetClipboardData(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory"),
                                   globalCopy(&no, sizeof no));
    } else if (mode == L"delayed-ignore" || mode == L"delayed-hang") {
        SetClipboardData(CF_UNICODETEXT, nullptr);
        offered = GetLastError() == ERROR_SUCCESS || IsClipboardFormatAvailable(CF_UNICODETEXT);
    } else {
        std::fprintf(stderr, "winclipowner: unknown mode\n");
        return 2;
    }
    CloseClipboard();
    if (!offered)
        return fail("SetClipboardData");

    CreateThread(nullptr, 0, exitAtEndOfInput, nullptr, 0, nullptr);
    std::printf("owned\n");
    std::fflush(stdout);

    if (mode == L"delayed-hang") {
        for (;;)
            Sleep(INFINITE);
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
