#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Reading of INI files in the format QSettings writes on Unix, and the encoding of its values, so
// that files shared with Qt programs stay readable both ways (iniedit.h changes a file). Only the
// values a caller asks for are decoded, and only as far as their text: a value that QSettings
// stores as a string or a byte array reads as that text, a value of any other type reads as empty.
// A value that QSettings reads as a list (commas outside quotes) reads as its items joined by
// ", ". Every other value is never decoded.
namespace Ini {

// One "key=value" line of a file, with its place in the file's bytes.
struct Entry
{
    QString prefix;       // the section's part of the path: "" for [General], "FastDialName/"
    QString path;         // section and key joined by '/', as QSettings names it ("FastDialName/0")
    qsizetype from;       // where the reading of its line began, before blank and comment lines
    qsizetype start;      // its first byte
    qsizetype equals;     // its '='
    qsizetype valueStart; // first byte of the value, after the '=' and any blanks
    qsizetype valueEnd;   // one past the value's last byte
};

// One "[name]" header of a file. A name may head several sections; QSettings merges them.
struct Section
{
    QString prefix;     // as Entry::prefix
    qsizetype end;      // one past the last line that belongs to this header
    qsizetype lastFrom; // where the reading of that line began
};

// What a file says about the paths of one scope, in file order. Lines that do not parse are
// skipped, never fatal.
struct Document
{
    QList<Entry> entries;    // the entries whose path starts with the scope
    QList<Section> sections; // the headers that can hold such entries
    qsizetype lastFrom = 0;  // where the reading of the file's last line began
};

// Reads a file for the paths that start with scope ("FastDialName/" for one section, "" for all).
// The lines of other sections are only scanned: their keys and values are never decoded.
Document parse(const QByteArray &data, const QString &scope = {});

// The entry whose value QSettings reads for path when it reads the whole file, or nullptr. Where
// several lines give one path, a line of a later section name in sort order wins over a line of
// an earlier one ("[FastDialName]" over "FastDialName\0=" in [General]), and in one section name
// the last line wins. path must lie in the document's scope.
// This is the whole file's reading, as QSettings gives it once allKeys() has run. Asked for one
// key before that, QSettings reads only the sections that may hold it, and disagrees with itself
// on two forms: it misses a key given in [General] with its section in the name
// ("FastDialName\0="), and it misses every key of a section when the file also has a header of
// that name followed by a slash ("[FastDialName\]").
const Entry *find(const Document &document, const QString &path);
const Entry *find(Document &&document, const QString &path) = delete;

// Every path of the document with the entry read for it, chosen as find() does. The entries are
// the document's own, so it must outlive the result.
QHash<QString, const Entry *> winners(const Document &document);
QHash<QString, const Entry *> winners(Document &&document) = delete;

// The text of an entry's value; data is the file that document was parsed from.
QString valueOf(const QByteArray &data, const Entry &entry);

// The encoded form of a string value, as it stands after the '=': what QSettings writes for it.
QByteArray encodeValue(const QString &value);

// The text that an encoded value stands for.
QString decodeValue(QByteArrayView encoded);

} // namespace Ini
