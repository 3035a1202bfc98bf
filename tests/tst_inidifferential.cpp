// The settings file's reader against QSettings, file for file: random files made of what the
// format treats specially, each read for the slots by both, which must agree on every slot.

#include "filebytes.h"
#include "inicodec.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString section = u"FastDialName"_s;
constexpr int slotCount = 8;

// What the reader promises to give for a value QSettings has read: its text for a string or a
// byte array, a list's items joined by ", ", empty for any other type; nothing when it is absent.
std::optional<QString> asTheReaderGivesIt(const QSettings &settings, const QString &path)
{
    if (!settings.contains(path))
        return std::nullopt;
    const QVariant value = settings.value(path);
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: // a list with an item that starts with '@'
        return value.toStringList().join(u", "_s);
    default:
        return QString();
    }
}

std::optional<QString> readerValue(const QByteArray &data, const Ini::Document &document,
                                   const QString &path)
{
    const Ini::Entry *entry = Ini::find(document, path);
    if (!entry)
        return std::nullopt;
    return Ini::valueOf(data, *entry);
}

QString shown(const std::optional<QString> &value)
{
    return value ? u'"' + *value + u'"' : u"nothing"_s;
}

// Random settings files: headers, keys and values drawn from the pieces the format gives a
// meaning to, with odd bytes, line ends of every kind, a byte order mark and repeated sections and
// keys. Deterministic for a seed.
class FileMaker
{
public:
    explicit FileMaker(quint32 seed) : m_random(seed) {}

    QByteArray file()
    {
        QByteArray data;
        if (chance(10))
            data += "\xef\xbb\xbf";
        const int lines = int(m_random.bounded(0, 20));
        m_lineEnd = pick(lineEnds);
        // Most files hold the slot section; the rest have their slots, if any, elsewhere.
        if (!chance(4))
            data += "[FastDialName]" + m_lineEnd;
        for (int i = 0; i < lines; ++i) {
            data += line();
            // Mostly one kind of line end in a file, now and then another.
            data += chance(15) ? pick(lineEnds) : m_lineEnd;
        }
        if (chance(20))
            data.chop(1); // no line end after the last line, or half of a CRLF
        return data;
    }

private:
    // Two forms are never written, for QSettings disagrees with itself on them (inicodec.h):
    // asked for a key, it misses a slot given outside its section ("FastDialName\0=" in
    // [General]), and every slot of a file that also has a header of the slot section's name
    // with a slash after it ("[FastDialName\]"); after allKeys() it sees them. The reader reads
    // them as allKeys() does, which tst_inicodec checks. So no key here names a section, and
    // no header ends in a slash.
    QByteArray line()
    {
        switch (m_random.bounded(10)) {
        case 0:
        case 1:
            return header();
        case 2:
            return pick(otherLines);
        default:
            return entry();
        }
    }

    QByteArray header()
    {
        static const QList<QByteArray> names{
            "FastDialName",   "FastDialName",   "Fast%44ialName",    "Other",
            "%General",       "fastdialname",   "FastDialName\\sub", "FastDialName/sub",
            " FastDialName ", "\\FastDialName", "Fast\"Dial\"Name",  "General"};
        // Half of the headers name the slot section, so that most files hold slots.
        const QByteArray name = chance(2) ? QByteArray("FastDialName") : pick(names);
        if (chance(10))
            return "[" + name; // never closed
        return "[" + name + "]" + (chance(10) ? pick(blanks) : QByteArray());
    }

    QByteArray entry()
    {
        static const QList<QByteArray> keys{
            "0",  "1", "2",   "3",   "4",   "5",  "6",  "7",   "8",     "%U0030", "%31",
            "00", "x", "a b", "\\2", "3\\", "1/", "/4", "0\"", "\"0\"", "sub\\0"};
        QByteArray key = pick(keys);
        QByteArray line = pick(blanks) + key + pick(blanks);
        if (chance(20))
            return line; // no '=' at all
        line += "=" + pick(blanks) + value();
        if (chance(8))
            line += pick(blanks) + ";" + pick(comments);
        return line;
    }

    QByteArray value()
    {
        if (chance(12))
            return pick(typedValues);
        QByteArray value;
        const int pieces = int(m_random.bounded(0, 8));
        for (int i = 0; i < pieces; ++i) {
            QByteArray piece = pick(valuePieces);
            if (piece == "\\\n")
                piece = "\\" + m_lineEnd; // a continuation ends as the file's lines do
            value += piece;
        }
        return value;
    }

    bool chance(int oneIn) { return m_random.bounded(oneIn) == 0; }

    QByteArray pick(const QList<QByteArray> &from)
    {
        return from[qsizetype(m_random.bounded(quint32(from.size())))];
    }

    static inline const QList<QByteArray> lineEnds{"\n", "\n", "\n", "\r\n", "\r\n", "\r"};
    static inline const QList<QByteArray> blanks{"", "", "", " ", "\t", "  ", " \t", "\f", "\v"};
    static inline const QList<QByteArray> comments{"", " note", " a=b", " \"", " \\"};
    static inline const QList<QByteArray> otherLines{"",
                                                     "; comment",
                                                     ";0=commented",
                                                     "#0=hash",
                                                     "garbage",
                                                     "\x01\x02\xff",
                                                     "=value",
                                                     " = value",
                                                     "[]",
                                                     "[",
                                                     "]",
                                                     "==",
                                                     "\"quoted\" line",
                                                     "\\",
                                                     "\\\\"};
    // What a value is made of: text, odd bytes, escapes, quotes, lists, comments, byte order
    // marks and continuations.
    static inline const QList<QByteArray> valuePieces{"a",
                                                      "b c",
                                                      " ",
                                                      "\t",
                                                      "x y",
                                                      "\xc3\xa9",
                                                      "\xe2\x82\xac",
                                                      "\xf0\x9f\x98\x80",
                                                      "\xff",
                                                      "\xfe",
                                                      "\xc3",
                                                      "\x01",
                                                      "\x7f",
                                                      "\xef\xbb\xbf",
                                                      ",",
                                                      ", ",
                                                      " , ",
                                                      ";",
                                                      "\"",
                                                      "\"a b\"",
                                                      "\"a,b\"",
                                                      "\" ; \"",
                                                      "\\",
                                                      "\\\\",
                                                      "\\t",
                                                      "\\n",
                                                      "\\r",
                                                      "\\\"",
                                                      "\\x41",
                                                      "\\x4a6",
                                                      "\\101",
                                                      "\\0",
                                                      "\\q",
                                                      "\\u00e9",
                                                      "\\\n",
                                                      "=",
                                                      "%",
                                                      "%U0041",
                                                      "[",
                                                      "]",
                                                      "@",
                                                      "@@x",
                                                      "#"};
    // Values of other types, all of them ones that Qt's own decoder reads without running away:
    // random bytes after "@Variant(" could make it allocate without bound.
    static inline const QList<QByteArray> typedValues{"@ByteArray(b\\xc3\\xa9)",
                                                      "@ByteArray()",
                                                      "@String(a\\0\\x62)",
                                                      "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0h\\0i)",
                                                      "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x7)",
                                                      "@Rect(1 2 3 4)",
                                                      "@Size(1 2)",
                                                      "@Point(1 2)",
                                                      "@Foo(x)",
                                                      "@ByteArray(a",
                                                      "@Invalid()"};

    QRandomGenerator m_random;
    QByteArray m_lineEnd = "\n";
};

} // namespace

class TestIniDifferential : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsEverySlotAsQSettings();
};

void TestIniDifferential::readsEverySlotAsQSettings()
{
    // A fixed seed, so that every run checks the same files; SLATEWICK_INI_SEED picks others.
    bool seeded = false;
    const quint32 asked = qEnvironmentVariable("SLATEWICK_INI_SEED").toUInt(&seeded);
    const quint32 seed = seeded ? asked : 25u;
    const int files = qEnvironmentVariableIsSet("SLATEWICK_INI_FILES")
                          ? qEnvironmentVariableIntValue("SLATEWICK_INI_FILES")
                          : 20000;
    FileMaker maker(seed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    for (int slot = 0; slot < slotCount; ++slot)
        paths.append(section + u'/' + QString::number(slot));

    int withSlots = 0;
    for (int round = 0; round < files; ++round) {
        const QByteArray data = maker.file();
        // QSettings keeps the files it has read in a cache of its own: a fresh name each time.
        const QString file = dir.filePath(u"%1.conf"_s.arg(round));
        QVERIFY(writeAll(file, data));
        const Ini::Document document = Ini::parse(data, section + u'/');
        // A Qt program that asks for a key reads only the sections that may hold it; one that
        // asks for allKeys() reads the whole file. Both must see what the reader sees.
        QSettings settings(file, QSettings::IniFormat);
        QList<std::optional<QString>> first;
        for (const QString &path : paths)
            first.append(asTheReaderGivesIt(settings, path));
        (void)settings.allKeys();
        bool anySlot = false;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const std::optional<QString> ours = readerValue(data, document, paths[i]);
            const std::optional<QString> whole = asTheReaderGivesIt(settings, paths[i]);
            anySlot = anySlot || ours.has_value();
            if (ours != whole || ours != first[i])
                QFAIL(qPrintable(
                    u"seed %1, file %2, %3: we read %4, QSettings %5 (asked first: %6) in %7"_s.arg(
                        QString::number(seed), QString::number(round), paths[i], shown(ours),
                        shown(whole), shown(first[i]),
                        QString::fromLatin1(data.toPercentEncoding()))));
        }
        withSlots += anySlot;
        QFile::remove(file);
    }
    // The files are worth comparing only if most of them hold slots.
    qInfo("seed %u: %d of %d files held slots", seed, withSlots, files);
    QVERIFY2(withSlots > files / 2, qPrintable(QString::number(withSlots)));
}

QTEST_GUILESS_MAIN(TestIniDifferential)
#include "tst_inidifferential.moc"
