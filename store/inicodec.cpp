#include "inicodec.h"
#include "inilines.h"

#include <QDataStream>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <algorithm>

namespace Ini {
namespace {

using namespace Qt::Literals::StringLiterals;

// The bytes QSettings skips before a line: not '\f' or '\v', which stay part of the line.
bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

// Finds the next logical line from pos on: blank lines and comment lines are skipped, a quoted
// part or a backslash carries a line over its line break, and a ';' outside quotes ends it.
bool readLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.from = pos;
    line.equals = -1;
    qsizetype start = pos;
    while (start < size && isLineSpace(data[start]))
        ++start;

    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (isLineBreak(c)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size &&
                    ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && !isLineBreak(data[i]))
                    ++i;
                while (i < size && isLineSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.length = i - start;
    return line.length > 0;
}

QByteArray encodeKey(const QString &key)
{
    QByteArray result;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            u == '_' || u == '-' || u == '.') {
            result += char(u);
        } else if (u == '/') {
            result += '\\';
        } else if (u <= 0xff) {
            result += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else {
            result += "%U" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
        }
    }
    return result;
}

namespace {

// Keys and section names: '\' stands for '/', %XX and %UXXXX for one UTF-16 code unit.
QString decodeKey(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        const qsizetype digitsStart = i + 1 < text.size() && text[i + 1] == u'U' ? i + 2 : i + 1;
        const qsizetype digits = digitsStart == i + 2 ? 4 : 2;
        if (c != u'%' || digitsStart + digits > text.size()) {
            result += c;
            ++i;
            continue;
        }
        char16_t code = 0;
        bool ok = true;
        for (qsizetype k = digitsStart; ok && k < digitsStart + digits; ++k) {
            const int digit = hexValue(text[k].unicode());
            ok = digit >= 0;
            code = char16_t(code * 16 + digit);
        }
        if (!ok) {
            result += c;
            ++i;
            continue;
        }
        result += QChar(code);
        i = digitsStart + digits;
    }
    return result;
}

void chopTrailingBlanks(QString &text, qsizetype limit)
{
    qsizetype end = text.size();
    while (end > limit && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text.truncate(end);
}

// The character that "\c" stands for, or 0 where c is not one of the simple escapes.
char16_t simpleEscape(char c)
{
    switch (c) {
    case 'a':
        return u'\a';
    case 'b':
        return u'\b';
    case 'f':
        return u'\f';
    case 'n':
        return u'\n';
    case 'r':
        return u'\r';
    case 't':
        return u'\t';
    case 'v':
        return u'\v';
    case '"':
        return u'"';
    case '?':
        return u'?';
    case '\'':
        return u'\'';
    case '\\':
        return u'\\';
    default:
        return 0;
    }
}

// Undoes the quotes and backslash escapes of a value. Commas outside quotes make it a list.
// Blanks around a part outside quotes are dropped, except where the value ends right inside an
// escape; UTF-8 runs go through one decoder, so a broken sequence is dropped or replaced just as
// QSettings does it.
QStringList unescape(QByteArrayView s, bool &isList)
{
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    QStringList items;
    QString current;
    isList = false;
    bool inQuotes = false;
    bool quoted = false;
    bool trimEnd = true;
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        chopLimit = current.size();
    };

    skipBlanks();
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (++i >= s.size()) {
                trimEnd = false;
                break;
            }
            const char e = s[i++];
            if (const char16_t simple = simpleEscape(e)) {
                current += QChar(simple);
            } else if ((e == 'x' && i < s.size() && hexValue(s[i]) >= 0) || isOctal(e)) {
                // As many digits as follow, the code wrapping at 16 bits.
                char16_t code = 0;
                if (e == 'x') {
                    while (i < s.size() && hexValue(s[i]) >= 0)
                        code = char16_t(code * 16 + hexValue(s[i++]));
                } else {
                    code = char16_t(e - '0');
                    while (i < s.size() && isOctal(s[i]))
                        code = char16_t(code * 8 + (s[i++] - '0'));
                }
                current += QChar(code);
                if (i >= s.size()) {
                    trimEnd = false;
                    break;
                }
            } else if (e == 'x' && i >= s.size()) {
                trimEnd = false;
                break;
            } else if (isLineBreak(e)) {
                if (i < s.size() && isLineBreak(s[i]) && s[i] != e)
                    ++i;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(current, chopLimit);
            items += current;
            current.clear();
            isList = true;
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != '\\' && s[j] != '"' && s[j] != ',')
                ++j;
            current.append(fromUtf8.decode(s.sliced(i, j - i)));
            i = j;
        }
    }
    if (trimEnd && !quoted)
        chopTrailingBlanks(current, chopLimit);
    items += current;
    return items;
}

// How many arguments QSettings finds in "@Rect(1 2 3 4)" and its kin.
qsizetype argumentCount(const QString &text, qsizetype open)
{
    qsizetype count = 0;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u' ' || text[i] == u')')
            ++count;
    }
    return count;
}

// The text of "@Variant(...)" and "@DateTime(...)": one streamed QVariant, the closing parenthesis
// part of the stream as Qt 6 reads it. Only a string or a byte array has a text here; the bytes
// of any other type are never decoded, since the program has no use for them and Qt's decoders
// for some types run away on crafted bytes.
QString fromStream(QStringView payload, QDataStream::Version version)
{
    // The type ids of Qt 4 and 5, which these stream versions use.
    constexpr quint32 stringType = 10;
    constexpr quint32 byteArrayType = 12;
    const QByteArray bytes = payload.toLatin1();
    QDataStream stream(bytes);
    stream.setVersion(version);
    quint32 type = 0;
    stream >> type;
    if (version >= QDataStream::Qt_4_2) {
        qint8 isNull = 0;
        stream >> isNull;
    }
    if (stream.status() != QDataStream::Ok)
        return {};
    // Both readers take no more than the stream holds and give empty on a short stream.
    if (type == stringType) {
        QString text;
        stream >> text;
        return text;
    }
    if (type == byteArrayType) {
        QByteArray array;
        stream >> array;
        return QString::fromUtf8(array);
    }
    return {};
}

// QSettings marks values of types other than a plain string with a leading '@'; this is the text
// that such a value reads as, empty for types that have none here (a rectangle, a date, a map).
QString fromTypedText(const QString &text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        const QStringView view(text);
        if (text.startsWith(u"@ByteArray("))
            return QString::fromUtf8(view.sliced(11).chopped(1).toLatin1());
        if (text.startsWith(u"@String("))
            return view.sliced(8).chopped(1).toString();
        if (text.startsWith(u"@Variant("))
            return fromStream(view.sliced(9), QDataStream::Qt_4_0);
        if (text.startsWith(u"@DateTime("))
            return fromStream(view.sliced(10), QDataStream::Qt_5_6);
        if ((text.startsWith(u"@Rect(") && argumentCount(text, 5) == 4) ||
            (text.startsWith(u"@Size(") && argumentCount(text, 5) == 2) ||
            (text.startsWith(u"@Point(") && argumentCount(text, 6) == 2) || text == u"@Invalid()")
            return {};
    }
    if (text.startsWith(u"@@"))
        return text.mid(1);
    return text;
}

// Entries that give the same path: does candidate win over the one found so far?
bool overrides(const Entry &candidate, const Entry &sofar)
{
    return candidate.prefix >= sofar.prefix;
}

// Whether the name that raw decodes to can agree with target as far as both go, judged by the
// bytes that stand for themselves; an escape or a byte of a UTF-8 sequence is taken to agree.
bool mayAgree(QByteArrayView raw, QStringView target)
{
    const qsizetype common = std::min(raw.size(), target.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char c = raw[i];
        if (c == '%' || uchar(c) >= 0x80)
            return true;
        if ((c == '\\' ? u'/' : char16_t(c)) != target[i].unicode())
            return false;
    }
    return true;
}

// One of two prefixes starts the other.
bool overlaps(const QString &prefix, const QString &scope)
{
    return prefix.size() <= scope.size() ? scope.startsWith(prefix) : prefix.startsWith(scope);
}

} // namespace

Document parse(const QByteArray &data, const QString &scope)
{
    Document parsed;
    const QByteArrayView bytes(data);
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    parsed.lastFrom = pos;
    QString prefix;
    bool inScope = true; // the section can hold paths of the scope
    qsizetype current = -1;
    Line line;
    while (readLine(bytes, pos, line)) {
        parsed.lastFrom = line.from;
        const QByteArrayView text = bytes.sliced(line.start, line.length);
        const qsizetype end = line.start + line.length;
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            const QByteArrayView raw = text.sliced(1, close - 1).trimmed();
            current = -1;
            if (raw.compare("general", Qt::CaseInsensitive) == 0) {
                prefix.clear();
                inScope = true;
            } else if (raw.compare("%general", Qt::CaseInsensitive) == 0) {
                prefix = QString::fromLatin1(raw.sliced(1)) + u'/';
                inScope = overlaps(prefix, scope);
            } else if (mayAgree(raw, scope)) {
                prefix = decodeKey(raw) + u'/';
                inScope = overlaps(prefix, scope);
            } else {
                inScope = false;
            }
            if (inScope) {
                current = parsed.sections.size();
                parsed.sections.append({prefix, end, line.from});
            }
            continue;
        }
        if (line.equals < 0 || !inScope)
            continue;
        if (current >= 0) {
            parsed.sections[current].end = end;
            parsed.sections[current].lastFrom = line.from;
        }
        const QByteArrayView rawKey = bytes.sliced(line.start, line.equals - line.start).trimmed();
        if (prefix.size() < scope.size() &&
            !mayAgree(rawKey, QStringView(scope).sliced(prefix.size())))
            continue;
        QString path = prefix + decodeKey(rawKey);
        if (!path.startsWith(scope))
            continue;
        qsizetype valueStart = line.equals + 1;
        while (valueStart < end && isBlank(data[valueStart]))
            ++valueStart;
        parsed.entries.append(
            {prefix, std::move(path), line.from, line.start, line.equals, valueStart, end});
    }
    return parsed;
}

const Entry *find(const Document &document, const QString &path)
{
    const Entry *found = nullptr;
    for (const Entry &entry : document.entries) {
        if (entry.path == path && (!found || overrides(entry, *found)))
            found = &entry;
    }
    return found;
}

QHash<QString, const Entry *> winners(const Document &document)
{
    QHash<QString, const Entry *> result;
    for (const Entry &entry : document.entries) {
        const Entry *&winner = result[entry.path];
        if (!winner || overrides(entry, *winner))
            winner = &entry;
    }
    return result;
}

QString valueOf(const QByteArray &data, const Entry &entry)
{
    return decodeValue(
        QByteArrayView(data).sliced(entry.valueStart, entry.valueEnd - entry.valueStart));
}

QByteArray encodeValue(const QString &value)
{
    QString text = value;
    if (value.contains(QChar::Null))
        text = u"@String("_s + value + u')';
    else if (value.startsWith(u'@'))
        text.prepend(u'@');

    QStringEncoder toUtf8(QStringEncoder::Utf8);
    QByteArray result;
    result.reserve(text.size() + text.size() / 2);
    bool needsQuotes = false;
    bool escapeHexDigit = false; // the previous escape would swallow a following hex digit
    qsizetype run = 0;           // start of the characters not yet written, taken as they are
    auto flush = [&](qsizetype end) {
        if (end > run)
            result.append(toUtf8.encode(QStringView(text).sliced(run, end - run)));
        run = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeHexDigit && hexValue(c) >= 0) {
            flush(i);
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flush(i);
        switch (c) {
        case u'\0':
            result += "\\0";
            escapeHexDigit = true;
            break;
        case u'\a':
            result += "\\a";
            break;
        case u'\b':
            result += "\\b";
            break;
        case u'\f':
            result += "\\f";
            break;
        case u'\n':
            result += "\\n";
            break;
        case u'\r':
            result += "\\r";
            break;
        case u'\t':
            result += "\\t";
            break;
        case u'\v':
            result += "\\v";
            break;
        case u'"':
            result += "\\\"";
            break;
        case u'\\':
            result += "\\\\";
            break;
        default:
            result += "\\x" + QByteArray::number(c, 16);
            escapeHexDigit = true;
        }
    }
    flush(text.size());
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

QString decodeValue(QByteArrayView encoded)
{
    bool isList = false;
    QStringList items = unescape(encoded, isList);
    for (QString &item : items)
        item = fromTypedText(item);
    // QSettings reads a list; its items joined show what the line holds.
    return isList ? items.join(u", "_s) : items.constFirst();
}

} // namespace Ini
