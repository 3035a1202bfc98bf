// Another Windows program that holds a hotkey, for the shortcut tests: registers Ctrl+Alt+DIGIT,
// writes "held" to its standard output once Windows has granted it (or "refused" and exits 1),
// then "pressed" for each press, for as long as its standard input stays open. Plain Win32.
//   hotkeyholder.exe DIGIT

#include <windows.h>

#include <cstdio>

namespace {

DWORD WINAPI exitAtEndOfInput(void *)
{
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got)
        ;
    ExitProcess(0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || argv[1][0] < '1' || argv[1][0] > '9' || argv[1][1]) {
        std::fprintf(stderr, "usage: hotkeyholder.exe DIGIT\n");
        return 2;
    }
    if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, UINT(argv[1][0]))) {
        std::printf("refused %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    CreateThread(nullptr, 0, exitAtEndOfInput, nullptr, 0, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_HOTKEY) {
            std::printf("pressed\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
