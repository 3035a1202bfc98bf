/*
 * Both firstLine and joinedLines rely on isLineBreak to tell a break; firstLine and head copy
 * nothing, so the caller's text must outlive the views they return.
 */
#include "plaintext.h"

namespace PlainText {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

QStringView firstLine(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i]))
            return text.first(i);
    }
    return text;
}

QStringView head(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // With maxChars 2, an "a" followed by a surrogate pair gives just "a", as unit 1 is a high
    // surrogate.
    return text.first(maxChars > 0 && text[maxChars - 1].isHighSurrogate() ? maxChars - 1
                                                                           : maxChars);
}

QString joinedLines(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            result += text[i];
            continue;
        }
        result += u' ';
        // CR LF gives one space, but LF followed by CR gives two.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
    }
    return result;
}

} // namespace PlainText
