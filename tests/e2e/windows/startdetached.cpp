// Starts a Windows program as Explorer or a shortcut does: without a console to attach to and
// without standard streams, waits for it and ends with its exit code. Plain Win32.
//   startdetached.exe PROGRAM [ARGUMENTS...]
// While it waits, it looks for a message box of the program's: it writes the box's text to its
// own standard output (UTF-8, then a line "--- end") and presses the box's OK button.

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search
{
    DWORD process;
    HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->process && std::wcscmp(className, L"#32770") == 0 &&
        IsWindowVisible(window)) {
        search->box = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printStatic(HWND control, LPARAM)
{
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    if (_wcsicmp(className, L"Static") != 0)
        return TRUE;
    std::wstring text(size_t(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), int(text.size()))));
    if (text.empty())
        return TRUE;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), utf8.data(), bytes, nullptr,
                        nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputs("\n", stdout);
    return TRUE;
}

} // namespace

int main()
{
    // The rest of this program's command line, the program and its arguments.
    const wchar_t *line = GetCommandLineW();
    bool quoted = false;
    for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"')
            quoted = !quoted;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    if (!*line) {
        std::fprintf(stderr, "usage: startdetached.exe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::wstring command(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "startdetached: CreateProcess failed (error %lu)\n", GetLastError());
        return 2;
    }
    while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        Search search{process.dwProcessId};
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (search.box) {
            EnumChildWindows(search.box, printStatic, 0);
            std::fputs("--- end\n", stdout);
            std::fflush(stdout);
            PostMessageW(search.box, WM_COMMAND, IDOK, 0);
            Sleep(500);
        }
    }
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    return int(code);
}
