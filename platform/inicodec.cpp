#include "inicodec.h"

#include <QDataStream>
#include <QVariant>

#include <algorithm>

namespace Ini {
namespace {

using namespace Qt::Literals::StringLiterals;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return isBlank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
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

struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

// Finds the next logical line from pos on: blank lines and comment lines are skipped, a quoted
// part or a backslash may carry a line over its line break, and a ';' outside quotes ends it.
bool readLine(const QByteArray &data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    qsizetype start = pos;
    while (start < size && isSpace(data[start]))
        ++start;

    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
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

QString decodeKey(QByteArrayView raw)
{
    QString result;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        result += QString::fromUtf8(raw.sliced(runStart, end - runStart));
    };
    qsizetype i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            flushRun(i);
            result += u'/';
            runStart = ++i;
        } else if (c == '%' && i + 6 <= raw.size() && raw[i + 1] == 'U' &&
                   std::all_of(raw.begin() + i + 2, raw.begin() + i + 6,
                               [](char h) { return hexValue(h) >= 0; })) {
            flushRun(i);
            char16_t code = 0;
            for (qsizetype k = i + 2; k < i + 6; ++k)
                code = char16_t(code * 16 + hexValue(raw[k]));
            result += QChar(code);
            runStart = i += 6;
        } else if (c == '%' && i + 3 <= raw.size() && hexValue(raw[i + 1]) >= 0 &&
                   hexValue(raw[i + 2]) >= 0) {
            flushRun(i);
            result += QChar(char16_t(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            runStart = i += 3;
        } else {
            ++i;
        }
    }
    flushRun(raw.size());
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
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'v': return u'\v';
    case '"': return u'"';
    case '?': return u'?';
    case '\'': return u'\'';
    case '\\': return u'\\';
    default: return 0;
    }
}

// Undoes the backslash escapes and quotes of a value. A value with commas outside quotes is a list
// to QSettings; it is read here as its items joined by ", " so that no text is hidden.
QString unescape(QByteArrayView s)
{
    QString result;
    QStringList items;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        chopLimit = result.size();
    };

    skipBlanks();
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (++i >= s.size())
                break;
            const char e = s[i++];
            if (const char16_t simple = simpleEscape(e)) {
                result += QChar(simple);
            } else if (e == 'x') {
                if (i < s.size() && hexValue(s[i]) >= 0) {
                    char16_t code = 0;
                    while (i < s.size() && hexValue(s[i]) >= 0)
                        code = char16_t((code << 4) + hexValue(s[i++]));
                    result += QChar(code);
                }
            } else if (e >= '0' && e <= '7') {
                char16_t code = char16_t(e - '0');
                while (i < s.size() && s[i] >= '0' && s[i] <= '7')
                    code = char16_t((code << 3) + (s[i++] - '0'));
                result += QChar(code);
            } else if (e == '\n' || e == '\r') {
                if (i < s.size() && (s[i] == '\n' || s[i] == '\r') && s[i] != e)
                    ++i;
            }
            chopLimit = result.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(result, chopLimit);
            items += result;
            result.clear();
            isList = true;
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != '\\' && s[j] != '"' && s[j] != ',')
                ++j;
            result += QString::fromUtf8(s.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopTrailingBlanks(result, chopLimit);
    if (!isList)
        return result;
    items += result;
    return items.join(u", "_s);
}

// QSettings marks values of types other than a plain string with a leading '@'.
QString fromTypedText(const QString &text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.startsWith(u"@@"))
        return text.mid(1);
    if (!text.endsWith(u')'))
        return text;
    if (text.startsWith(u"@ByteArray("))
        return QString::fromUtf8(text.mid(11, text.size() - 12).toLatin1());
    if (text.startsWith(u"@Variant(")) {
        QDataStream stream(text.mid(9, text.size() - 10).toLatin1());
        stream.setVersion(QDataStream::Qt_4_0);
        QVariant variant;
        stream >> variant;
        if (stream.status() != QDataStream::Ok || !variant.canConvert<QString>())
            return {};
        return variant.toString();
    }
    if (text == u"@Invalid()")
        return {};
    return text;
}

} // namespace

Document parse(const QByteArray &data)
{
    Document parsed;
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    QString prefix;
    qsizetype current = -1;
    Line line;
    while (readLine(data, pos, line)) {
        const QByteArrayView text = QByteArrayView(data).sliced(line.start, line.length);
        const qsizetype end = line.start + line.length;
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            const QByteArrayView raw = text.sliced(1, close - 1).trimmed();
            QString name;
            if (raw.compare("general", Qt::CaseInsensitive) == 0)
                name.clear();
            else if (raw.compare("%general", Qt::CaseInsensitive) == 0)
                name = QString::fromLatin1(raw.sliced(1));
            else
                name = decodeKey(raw);
            prefix = name.isEmpty() ? QString() : name + u'/';
            current = parsed.sections.size();
            parsed.sections.append({name, end});
            continue;
        }
        if (line.equals < 0)
            continue;
        qsizetype keyEnd = line.equals;
        while (keyEnd > line.start && isBlank(data[keyEnd - 1]))
            --keyEnd;
        qsizetype valueStart = line.equals + 1;
        while (valueStart < end && isBlank(data[valueStart]))
            ++valueStart;
        const QByteArrayView rawKey = QByteArrayView(data).sliced(line.start, keyEnd - line.start);
        parsed.entries.append({prefix + decodeKey(rawKey), valueStart, end,
                               decodeValue(QByteArrayView(data).sliced(valueStart, end - valueStart))});
        if (current >= 0)
            parsed.sections[current].end = end;
    }
    return parsed;
}


const Entry *find(const Document &document, const QString &path)
{
    const auto last = std::find_if(document.entries.rbegin(), document.entries.rend(),
                                   [&](const Entry &entry) { return entry.path == path; });
    return last == document.entries.rend() ? nullptr : &*last;
}

QByteArray withValue(const QByteArray &data, const QString &section, const QString &key,
                     const QString &value)
{
    const Document document = parse(data);
    const QByteArray encoded = encodeValue(value);
    if (const Entry *entry = find(document, section + u'/' + key)) {
        QByteArray result = data;
        result.replace(entry->valueStart, entry->valueEnd - entry->valueStart, encoded);
        return result;
    }

    const QByteArray line = encodeKey(key) + '=' + encoded;
    const auto header = std::find_if(document.sections.begin(), document.sections.end(),
                                     [&](const Section &s) { return s.name == section; });
    if (header != document.sections.end()) {
        QByteArray result = data;
        const qsizetype at = header->end;
        result.insert(at, '\n' + line + (at == data.size() ? "\n" : ""));
        return result;
    }

    QByteArray result = data;
    if (!result.isEmpty() && !result.endsWith('\n'))
        result += '\n';
    if (!result.isEmpty())
        result += '\n';
    result += '[' + encodeKey(section) + "]\n" + line + '\n';
    return result;
}

QByteArray encodeValue(const QString &value)
{
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray result;
    result.reserve(text.size() + text.size() / 2);
    bool needsQuotes = false;
    bool escapeHexDigit = false; // the previous escape would swallow a following hex digit
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeHexDigit && hexValue(c) >= 0) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case u'\0':
            result += "\\0";
            escapeHexDigit = true;
            break;
        case u'\a': result += "\\a"; break;
        case u'\b': result += "\\b"; break;
        case u'\f': result += "\\f"; break;
        case u'\n': result += "\\n"; break;
        case u'\r': result += "\\r"; break;
        case u'\t': result += "\\t"; break;
        case u'\v': result += "\\v"; break;
        case u'"':
        case u'\\':
            result += '\\';
            result += char(c);
            break;
        default:
            if (c < 0x20) {
                result += "\\x" + QByteArray::number(c, 16);
                escapeHexDigit = true;
            } else if (c < 0x80) {
                result += char(c);
            } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                       text[i + 1].isLowSurrogate()) {
                result += QStringView(text).sliced(i, 2).toUtf8();
                ++i;
            } else {
                result += QStringView(text).sliced(i, 1).toUtf8();
            }
        }
    }
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

QString decodeValue(QByteArrayView encoded)
{
    return fromTypedText(unescape(encoded));
}

} // namespace Ini
