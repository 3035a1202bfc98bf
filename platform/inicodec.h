#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reading and editing of INI files in the format QSettings writes on Unix, so that files shared with
// Qt programs stay readable both ways. Only plain string values are produced; the other encodings
// that QSettings writes (@ByteArray, @Variant, lists) are read back as text where that is possible.
namespace Ini {

// One "key=value" line of a file, with its place in the file's bytes.
struct Entry
{
    QString path;         // section and key joined by '/', as QSettings names it ("FastDialName/0")
    qsizetype valueStart; // first byte of the value, after the '=' and any blanks
    qsizetype valueEnd;   // one past the value's last byte
    QString value;        // the decoded value
};

// One "[name]" header of a file. A name may head several sections; QSettings merges them.
struct Section
{
    QString name;  // "" for [General]
    qsizetype end; // one past the last line that belongs to this header
};

// Everything a file says, in file order. Lines that do not parse are skipped, never fatal.
struct Document
{
    QList<Entry> entries;
    QList<Section> sections;
};

Document parse(const QByteArray &data);

// The value stored under path, taking the last of several as QSettings does; nullptr if absent.
const Entry *find(const Document &document, const QString &path);

// The file's bytes with path set to value. Everything else in the file is kept byte for byte.
QByteArray withValue(const QByteArray &data, const QString &section, const QString &key,
                     const QString &value);

// The encoded form of a string value, as it stands after the '='.
QByteArray encodeValue(const QString &value);

// The string that an encoded value stands for.
QString decodeValue(QByteArrayView encoded);

} // namespace Ini
