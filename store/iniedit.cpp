#include "iniedit.h"

#include "inicodec.h"
#include "inilines.h"

#include <QList>

namespace Ini {
namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray lineBreakOf(const QByteArray &data)
{
    const qsizetype newline = data.indexOf('\n');
    return newline > 0 && data[newline - 1] == '\r' ? "\r\n"_ba : "\n"_ba;
}

// The first character that value loses on its way through the file, given what it reads back as.
char32_t firstLost(const QString &value, const QString &readBack)
{
    qsizetype i = 0;
    while (i < value.size() && i < readBack.size() && value[i] == readBack[i])
        ++i;
    if (i >= value.size())
        return readBack.size() > value.size() ? readBack[i].unicode() : 0;
    if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(value[i], value[i + 1]);
    return value[i].unicode();
}

// Whether changed, which is data with the bytes [at, at + removed) replaced by inserted bytes,
// reads as the same lines as data, in the same order and byte for byte, apart from the one line
// of data that started at replaced (none when -1) and the lines of changed that must stand exactly
// at the places of added. Both are read from from, where the reading of a line of data began before
// the change, until they stand at the same place of the unchanged rest: from there on the same
// bytes read the same.
bool readsAsBefore(QByteArrayView data, QByteArrayView changed, qsizetype from, qsizetype at,
                   qsizetype removed, qsizetype inserted, qsizetype replaced,
                   const QList<Line> &added)
{
    const qsizetype delta = inserted - removed;
    const qsizetype oldRest = at + removed;
    const qsizetype newRest = at + inserted;
    qsizetype oldPos = from;
    qsizetype newPos = from;
    bool oldDone = false;
    bool newDone = false;
    bool replacedSeen = replaced < 0;
    qsizetype addedSeen = 0;
    // Lines read from one side and not yet matched with the other's.
    QList<QByteArrayView> oldLines;
    QList<QByteArrayView> newLines;
    while (!(oldPos >= oldRest && newPos >= newRest && newPos - oldPos == delta)) {
        const qsizetype oldMapped = oldPos >= oldRest ? oldPos + delta : oldPos;
        Line line;
        if (!oldDone && (newDone || oldMapped <= newPos)) {
            if (!readLine(data, oldPos, line))
                oldDone = true;
            else if (line.start == replaced)
                replacedSeen = true;
            else
                oldLines.append(data.sliced(line.start, line.length));
        } else if (!newDone) {
            if (!readLine(changed, newPos, line)) {
                newDone = true;
            } else if (addedSeen < added.size() && line.start == added[addedSeen].start) {
                if (line.length != added[addedSeen].length ||
                    line.equals != added[addedSeen].equals)
                    return false;
                ++addedSeen;
            } else {
                newLines.append(changed.sliced(line.start, line.length));
            }
        } else {
            return false;
        }
        while (!oldLines.isEmpty() && !newLines.isEmpty()) {
            if (oldLines.takeFirst() != newLines.takeFirst())
                return false;
        }
    }
    return replacedSeen && addedSeen == added.size() && oldLines.isEmpty() && newLines.isEmpty();
}

} // namespace

Change withValue(const QByteArray &data, const QString &section, const QString &key,
                 const QString &value)
{
    Change change;
    const QByteArray encoded = encodeValue(value);
    const QString readBack = decodeValue(encoded);
    if (readBack != value) {
        change.refusal = Refusal::LostCharacter;
        change.character = firstLost(value, readBack);
        return change;
    }

    const QString prefix = section + u'/';
    const QString path = prefix + key;
    const Document document = parse(data, path);
    const Entry *replaced = nullptr;
    for (const Entry &entry : document.entries) {
        if (entry.path != path)
            continue;
        if (entry.prefix > prefix) {
            change.refusal = Refusal::Shadowed;
            return change;
        }
        if (entry.prefix == prefix)
            replaced = &entry;
    }

    QByteArray &result = change.data;
    qsizetype from = 0;
    qsizetype at = 0;
    qsizetype removed = 0;
    QList<Line> added;
    auto assemble = [&](const QByteArray &inserted) {
        result.reserve(data.size() - removed + inserted.size());
        result.append(QByteArrayView(data).first(at));
        result.append(inserted);
        result.append(QByteArrayView(data).sliced(at + removed));
        return inserted.size();
    };
    qsizetype inserted = 0;
    const QByteArray eol = lineBreakOf(data);
    const QByteArray keyLine = encodeKey(key) + '=' + encoded;
    const Section *header = nullptr;
    for (const Section &candidate : document.sections) {
        if (candidate.prefix == prefix) {
            header = &candidate;
            break;
        }
    }
    if (replaced) {
        from = replaced->from;
        at = replaced->valueStart;
        removed = replaced->valueEnd - replaced->valueStart;
        inserted = assemble(encoded);
        added.append({0, replaced->start, at - replaced->start + encoded.size(), replaced->equals});
    } else if (header) {
        // After the physical line, so that a comment at its end stays on it.
        from = header->lastFrom;
        at = header->end;
        while (at < data.size() && !isLineBreak(data[at]))
            ++at;
        const qsizetype start = at + eol.size();
        inserted = assemble(eol + keyLine + (at == data.size() ? eol : QByteArray()));
        added.append({0, start, keyLine.size(), start + keyLine.size() - encoded.size() - 1});
    } else {
        from = document.lastFrom;
        at = data.size();
        QByteArray lines;
        if (!data.isEmpty() && !isLineBreak(data.back()))
            lines += eol;
        if (!data.isEmpty())
            lines += eol;
        QByteArray name = encodeKey(section);
        if (name.compare("general", Qt::CaseInsensitive) == 0)
            name.prepend('%');
        const qsizetype headerStart = at + lines.size();
        const QByteArray headerLine = '[' + name + ']';
        lines += headerLine + eol;
        const qsizetype start = at + lines.size();
        lines += keyLine + eol;
        inserted = assemble(lines);
        const qsizetype headerEquals = headerLine.indexOf('=');
        added.append({0, headerStart, headerLine.size(),
                      headerEquals < 0 ? -1 : headerStart + headerEquals});
        added.append({0, start, keyLine.size(), start + keyLine.size() - encoded.size() - 1});
    }

    if (!readsAsBefore(data, result, from, at, removed, inserted, replaced ? replaced->start : -1,
                       added)) {
        change.data.clear();
        change.refusal = Refusal::Disturbs;
    }
    return change;
}

} // namespace Ini
