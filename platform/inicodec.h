#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Reading and editing of INI files in the format QSettings writes on Unix, so that files shared
// with Qt programs stay readable both ways. A value reads as the text that QSettings::value() gives
// for it as a string; only plain string values are written.
namespace Ini {

// One "key=value" line of a file, with its place in the file's bytes.
struct Entry
{
    QString prefix;       // the section's part of the path: "" for [General], "FastDialName/"
    QString path;         // section and key joined by '/', as QSettings names it ("FastDialName/0")
    qsizetype valueStart; // first byte of the value, after the '=' and any blanks
    qsizetype valueEnd;   // one past the value's last byte
    QString value;        // the decoded value
};

// One "[name]" header of a file. A name may head several sections; QSettings merges them.
struct Section
{
    QString prefix; // as Entry::prefix
    qsizetype end;  // one past the last line that belongs to this header
};

// Everything a file says, in file order. Lines that do not parse are skipped, never fatal.
struct Document
{
    QList<Entry> entries;
    QList<Section> sections;
};

Document parse(const QByteArray &data);

// The entry whose value QSettings reads for path when it reads the whole file, or nullptr. Where
// several lines give one path, a line of a later section name in sort order wins over a line of
// an earlier one ("[FastDialName]" over "FastDialName\0=" in [General]), and in one section name
// the last line wins.
const Entry *find(const Document &document, const QString &path);

// Every path of the file with the value read for it, chosen as find() does.
QHash<QString, QString> values(const Document &document);

// The file's bytes with section/key set to value. Only the bytes of that one value change, or a
// line is added for it when the section has none; everything else is kept byte for byte. Empty when
// the change cannot be made without altering another value of the file (an unclosed quote near its
// end would swallow an added line).
std::optional<QByteArray> withValue(const QByteArray &data, const QString &section,
                                    const QString &key, const QString &value);

// The encoded form of a string value, as it stands after the '=': what QSettings writes for it.
QByteArray encodeValue(const QString &value);

// The text that an encoded value stands for.
QString decodeValue(QByteArrayView encoded);

} // namespace Ini
