#include "inicodec.h"

#include <QDataStream>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QVariant>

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

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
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

struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

// Finds the next logical line from pos on: blank lines and comment lines are skipped, a quoted
// part or a backslash carries a line over its line break, and a ';' outside quotes ends it.
bool readLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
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

QString fromStream(QStringView payload, QDataStream::Version version)
{
    const QByteArray bytes = payload.toLatin1();
    QDataStream stream(bytes);
    stream.setVersion(version);
    QVariant variant;
    stream >> variant;
    return variant.toString();
}

// QSettings marks values of types other than a plain string with a leading '@'; this is the text
// that such a value converts to, empty for types that have none (a rectangle, a map).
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
            return fromStream(view.sliced(9).chopped(1), QDataStream::Qt_4_0);
        if (text.startsWith(u"@DateTime("))
            return fromStream(view.sliced(10).chopped(1), QDataStream::Qt_5_6);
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

QByteArray lineBreakOf(const QByteArray &data)
{
    const qsizetype newline = data.indexOf('\n');
    return newline > 0 && data[newline - 1] == '\r' ? "\r\n"_ba : "\n"_ba;
}

QByteArray withValueUnchecked(const QByteArray &data, const Document &document,
                              const QString &section, const QString &key, const QByteArray &encoded)
{
    const QString prefix = section + u'/';
    const QString path = prefix + key;
    QByteArray result = data;
    for (auto entry = document.entries.crbegin(); entry != document.entries.crend(); ++entry) {
        if (entry->prefix == prefix && entry->path == path)
            return result.replace(entry->valueStart, entry->valueEnd - entry->valueStart, encoded);
    }

    const QByteArray eol = lineBreakOf(data);
    const QByteArray line = encodeKey(key) + '=' + encoded;
    for (const Section &header : document.sections) {
        if (header.prefix != prefix)
            continue;
        // After the physical line, so that a comment at its end stays on it.
        qsizetype at = header.end;
        while (at < data.size() && !isLineBreak(data[at]))
            ++at;
        return result.insert(at, eol + line + (at == data.size() ? eol : QByteArray()));
    }

    if (!result.isEmpty() && !isLineBreak(result.back()))
        result += eol;
    if (!result.isEmpty())
        result += eol;
    QByteArray name = encodeKey(section);
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        name.prepend('%');
    return result + '[' + name + ']' + eol + line + eol;
}

} // namespace

Document parse(const QByteArray &data)
{
    Document parsed;
    const QByteArrayView bytes(data);
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QString prefix;
    qsizetype current = -1;
    Line line;
    while (readLine(bytes, pos, line)) {
        const QByteArrayView text = bytes.sliced(line.start, line.length);
        const qsizetype end = line.start + line.length;
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            const QByteArrayView raw = text.sliced(1, close - 1).trimmed();
            if (raw.compare("general", Qt::CaseInsensitive) == 0)
                prefix.clear();
            else if (raw.compare("%general", Qt::CaseInsensitive) == 0)
                prefix = QString::fromLatin1(raw.sliced(1)) + u'/';
            else
                prefix = decodeKey(raw) + u'/';
            current = parsed.sections.size();
            parsed.sections.append({prefix, end});
            continue;
        }
        if (line.equals < 0)
            continue;
        const QByteArrayView rawKey = bytes.sliced(line.start, line.equals - line.start).trimmed();
        qsizetype valueStart = line.equals + 1;
        while (valueStart < end && isBlank(data[valueStart]))
            ++valueStart;
        parsed.entries.append({prefix, prefix + decodeKey(rawKey), valueStart, end,
                               decodeValue(bytes.sliced(valueStart, end - valueStart))});
        if (current >= 0)
            parsed.sections[current].end = end;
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

QHash<QString, QString> values(const Document &document)
{
    QHash<QString, const Entry *> winners;
    for (const Entry &entry : document.entries) {
        const Entry *&winner = winners[entry.path];
        if (!winner || overrides(entry, *winner))
            winner = &entry;
    }
    QHash<QString, QString> result;
    result.reserve(winners.size());
    for (auto it = winners.cbegin(); it != winners.cend(); ++it)
        result.insert(it.key(), it.value()->value);
    return result;
}

std::optional<QByteArray> withValue(const QByteArray &data, const QString &section,
                                    const QString &key, const QString &value)
{
    const Document document = parse(data);
    QByteArray result = withValueUnchecked(data, document, section, key, encodeValue(value));

    QHash<QString, QString> expected = values(document);
    expected.insert(section + u'/' + key, value);
    if (values(parse(result)) != expected)
        return std::nullopt;
    return result;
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
    // A list has no text to QSettings; its items joined show what the line holds.
    return isList ? items.join(u", "_s) : items.constFirst();
}

} // namespace Ini
