// Starts a Windows program as Explorer or a shortcut does: without a console to attach to and
// without standard streams, waits for it and ends with its exit code. Plain Win32.
//   startdetached.exe PROGRAM [ARGUMENTS...]

#include <windows.h>

#include <cstdio>
#include <cwchar>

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
    wchar_t *command = _wcsdup(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        std::fprintf(stderr, "startdetached: CreateProcess failed (error %lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 2;
    GetExitCodeProcess(process.hProcess, &code);
    return int(code);
}
