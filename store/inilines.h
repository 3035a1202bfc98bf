#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The pieces of the INI format that the byte-preserving edit shares with the reader: the logical
// lines of a file and the encoded form of a key.
namespace Ini {

// One logical line of a file, by its place in the bytes.
struct Line
{
    qsizetype from = 0; // where the reading began, before blank and comment lines
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // its '=' outside quotes, or -1
};

inline bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Finds the next logical line from pos on: blank lines and comment lines are skipped, a quoted
// part or a backslash carries a line over its line break, and a ';' outside quotes ends it.
bool readLine(QByteArrayView data, qsizetype &pos, Line &line);

// A key or section name as QSettings writes it: '/' as '\', other characters than letters,
// digits, '_', '-' and '.' as %XX or %UXXXX.
QByteArray encodeKey(const QString &key);

} // namespace Ini
