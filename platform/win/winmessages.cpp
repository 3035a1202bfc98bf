/*
 * Delivers a message by trying three outlets in turn: the standard handle, the parent's console,
 * then a message box. show() moves on when an outlet is missing or its write fails, and stops at
 * the first that succeeds. Only the message box text passes through forMessageBox(); the other
 * outlets get it without that reshaping.
 */
#include "winmessages.h"

#include <QRegularExpression>
#include <QStringList>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace {

bool writesToConsole(HANDLE handle)
{
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which tells them from a console.
    return GetConsoleMode(handle, &mode) != 0;
}

bool writeConsole(HANDLE handle, const QString &text)
{
    DWORD written = 0;
    return WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr) != 0;
}

bool writeFile(HANDLE handle, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    return WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr) != 0 &&
           written == DWORD(bytes.size());
}

// A standard stream that leads somewhere: redirected, or inherited from a console program.
HANDLE handedOver(WinMessages::Kind kind)
{
    HANDLE handle =
        GetStdHandle(kind == WinMessages::Kind::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    // GetStdHandle gives null when there is no such stream and INVALID_HANDLE_VALUE when it fails.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return GetFileType(handle) == FILE_TYPE_UNKNOWN ? nullptr : handle;
}

// The console of the program that started this one, once attached; nullptr where there is none.
HANDLE parentConsole()
{
    // A static initializer runs once, so attaching is tried a single time and a failure is
    // remembered too; the handle stays open for later messages.
    static HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return HANDLE(nullptr);
        HANDLE output =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (output == INVALID_HANDLE_VALUE)
            return HANDLE(nullptr);
        // The console showed its prompt when it started a program that does not keep it waiting.
        writeConsole(output, u"\r\n"_s);
        return output;
    }();
    return console;
}

} // namespace

void WinMessages::show(Kind kind, const QString &text)
{
    if (HANDLE handle = handedOver(kind)) {
        if (writesToConsole(handle) ? writeConsole(handle, text) : writeFile(handle, text))
            return;
    }
    if (HANDLE console = parentConsole()) {
        if (writeConsole(console, text))
            return;
    }
    // Line breaks at either end, useful on a console, would only add blank space in the box.
    const QString shown = forMessageBox(text).trimmed();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(shown.utf16()), L"Slatewick",
                MB_OK | MB_SETFOREGROUND |
                    (kind == Kind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

QString WinMessages::forMessageBox(const QString &text)
{
    // "  -h, --help      Displays help ..." and its continuation lines, indented to the column.
    static const QRegularExpression entry(u"^ {1,8}(-\\S.*?) {2,}(\\S.*)$"_s);
    static const QRegularExpression continuation(u"^ {10,}(\\S.*)$"_s);
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        // The lazy first group stops at the first run of two or more spaces: "  -h, --help
        // Displays help" gives "-h, --help" and, on a tabbed line of its own, "Displays help".
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch()) {
            lines.append(match.captured(1));
            lines.append(u'\t' + match.captured(2));
        } else if (const QRegularExpressionMatch more = continuation.match(line);
                   more.hasMatch() && !lines.isEmpty() && lines.last().startsWith(u'\t')) {
            // Continuation lines join the description with one space; the tab check leaves deeply
            // indented text that follows no description as it is.
            lines.last() += u' ' + more.captured(1);
        } else {
            lines.append(line);
        }
    }
    return lines.join(u'\n');
}
