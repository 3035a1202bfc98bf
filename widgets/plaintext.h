#pragma once

#include <QString>
#include <QStringView>

// Texts shown on one line: a slot caption, the clipboard display, a screen reader's name.
namespace PlainText {

// Line feed, carriage return, vertical tab, form feed, next line, line and paragraph separator.
bool isLineBreak(QChar c);

// The text up to its first line break.
QStringView firstLine(QStringView text);

// At most the first maxChars UTF-16 units of the text, never half a surrogate pair.
QStringView head(QStringView text, qsizetype maxChars);

// The text on one line: each line break, a CR LF pair counting as one, becomes a space.
QString joinedLines(QStringView text);

} // namespace PlainText
