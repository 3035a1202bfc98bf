/*
 * Checks the INI reader and writer against QSettings in both directions, and checks that an edit
 * changes nothing but the value it is meant for. Files are handled as raw bytes: valueAt() parses
 * them, finds the entry and decodes it, while readWithQSettings() gives the reference answer from
 * a file on disk. Tests that go through the disk take a new file name for each use, because
 * QSettings remembers files it has read. Fixed tables cover the known odd cases, and a last test
 * edits randomly assembled files.
 */
#include "filebytes.h"
#include "inicodec.h"
#include "iniedit.h"
#include "iniinvariants.h"
#include "oddtexts.h"

#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// Section and key are joined by a slash, as QSettings names a key; withValue() takes the two parts
// separately.
const QString slotPath = u"FastDialName/0"_s;

// What a Qt program that reads the whole file sees at path, as a string; null when absent.
QString readWithQSettings(const QString &file, const QString &path)
{
    QSettings settings(file, QSettings::IniFormat);
    // allKeys() gives full paths, so a key written as FastDialName\0 under [General] is found here
    // as FastDialName/0 too.
    if (!settings.allKeys().contains(path))
        return {};
    return settings.value(path).toString();
}

QString valueAt(const QByteArray &data, const QString &path)
{
    const Ini::Document document = Ini::parse(data, path);
    const Ini::Entry *entry = Ini::find(document, path);
    // A missing entry gives a null string. QCOMPARE treats null and empty strings as equal, so a
    // test that must tell them apart has to look at the entry itself, as parsingQuirks() does.
    return entry ? Ini::valueOf(data, *entry) : QString();
}

} // namespace

// Three tests run over the same odd texts, through _data slots that forward to oddTexts_data().
// The temporary folder and the file counter last for the whole run, so a name is not used twice by
// different rows or tests.
class TestIniCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A slot whose name ends in _data is not run as a test, so this shared table needs no test of
    // the same name.
    void oddTexts_data();
    void roundTrip_data() { oddTexts_data(); }
    void roundTrip();
    void readsWhatQSettingsWrites_data() { oddTexts_data(); }
    void readsWhatQSettingsWrites();
    void qsettingsReadsWhatWeWrite_data() { oddTexts_data(); }
    void qsettingsReadsWhatWeWrite();
    void typedValuesReadAsQSettingsConvertsThem_data();
    void typedValuesReadAsQSettingsConvertsThem();
    void parsingQuirks_data();
    void parsingQuirks();
    void withValueKeepsEveryOtherByte_data();
    void withValueKeepsEveryOtherByte();
    void withValueRefuses_data();
    void withValueRefuses();
    void foreignValuesAreNeverDecoded_data();
    void foreignValuesAreNeverDecoded();
    void randomEditsKeepEveryOtherValue();

private:
    // QSettings keeps files it has read in a cache of its own: a fresh name for every use.
    QString uniqueFile() { return m_dir.filePath(u"%1.conf"_s.arg(++m_fileCount)); }

    // The folder and the files in it are removed together with the test object.
    QTemporaryDir m_dir;
    int m_fileCount = 0;
};

void TestIniCodec::oddTexts_data()
{
    QTest::addColumn<QString>("text");
    for (const auto &[name, text] : oddTexts())
        QTest::newRow(name) << text;
}

void TestIniCodec::roundTrip()
{
    QFETCH(QString, text);
    // First the value alone, then within a file: there quotes, semicolons and line breaks could
    // also upset the line around it.
    QCOMPARE(Ini::decodeValue(Ini::encodeValue(text)), text);

    // Starting from no bytes, the edit has to create the section as well as the key.
    const Ini::Change file = Ini::withValue({}, u"FastDialName"_s, u"0"_s, text);
    QVERIFY(file.ok());
    QCOMPARE(valueAt(file.data, slotPath), text);
}

void TestIniCodec::readsWhatQSettingsWrites()
{
    QFETCH(QString, text);
    const QString path = uniqueFile();
    {
        // The inner block ends the life of the settings object before the file is read back.
        QSettings settings(path, QSettings::IniFormat);
        // A second section that the parser has to pass over without mixing it up with the wanted
        // one.
        settings.setValue(u"Other/x"_s, u"y"_s);
        settings.setValue(slotPath, text);
        // Writes the file now, so that the status below also covers errors in writing.
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QByteArray written = readAll(path);
#ifdef Q_OS_WIN
    // QSettings ends the lines of an INI file as Windows does.
    written.replace("\r\n", "\n");
#endif
    QCOMPARE(valueAt(written, slotPath), text);
    // Byte for byte what QSettings writes for the value, so that both leave the same files.
    QVERIFY(written.contains(QByteArray("\n0=" + Ini::encodeValue(text) + '\n')));
}

void TestIniCodec::qsettingsReadsWhatWeWrite()
{
    QFETCH(QString, text);
    const QString path = uniqueFile();
    // The edit starts from a file with another section, whose value is checked further down to
    // have survived.
    const Ini::Change file = Ini::withValue("[Other]\nx=y\n", u"FastDialName"_s, u"0"_s, text);
    QVERIFY(file.ok());
    QVERIFY(writeAll(path, file.data));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.value(slotPath).toString(), text);
    QCOMPARE(settings.value(u"Other/x"_s).toString(), u"y"_s);
    QCOMPARE(settings.status(), QSettings::NoError);
}

void TestIniCodec::typedValuesReadAsQSettingsConvertsThem_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asQSettings"); // QSettings gives the same text
    // QSettings stores the bytes as they are and they are read as UTF-8: c3 a9 becomes one
    // character, and the control byte 01 stays.
    QTest::newRow("byte array") << QVariant(QByteArray("b\xc3\xa9 \x01")) << u"b\u00e9 \x01"_s
                                << true;
    // The length is given because the text would otherwise end at its NUL.
    QTest::newRow("string with NUL")
        << QVariant(QString::fromUtf16(u"a\0b", 3)) << QString::fromUtf16(u"a\0b", 3) << true;
    QTest::newRow("int") << QVariant(42) << u"42"_s << true;
    QTest::newRow("bool") << QVariant(true) << u"true"_s << true;
    // QVariant has no text form for a rectangle or a map, so toString() gives an empty string and
    // the codec must do the same.
    QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << QString() << true;
    QTest::newRow("map") << QVariant(QVariantMap{{u"a"_s, 1}}) << QString() << true;
    QTest::newRow("invalid") << QVariant() << QString() << true;
    // Streamed types other than a string or a byte array are never decoded: they read as empty
    // where QSettings gives their text.
    QTest::newRow("date") << QVariant(QDate(2020, 1, 2)) << QString() << false;
    QTest::newRow("date and time")
        << QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))) << QString() << false;
    QTest::newRow("url") << QVariant(QUrl(u"https://example.org/"_s)) << QString() << false;
    // QSettings reads a list; its items joined show what the line holds.
    QTest::newRow("list") << QVariant(QStringList{u"a"_s, u"@b"_s, u" c "_s}) << u"a, @b,  c "_s
                          << false;
}

void TestIniCodec::typedValuesReadAsQSettingsConvertsThem()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(bool, asQSettings);
    const QString path = uniqueFile();
    {
        // No sync() is called: the destructor at the end of the block writes the file.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(slotPath, value);
    }
    QCOMPARE(valueAt(readAll(path), slotPath), text);
    // Where the flag is false the two differ on purpose, and just the codec's own answer is
    // checked.
    if (asQSettings)
        QCOMPARE(readWithQSettings(path, slotPath), text);
}

void TestIniCodec::parsingQuirks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // the text of FastDialName/0, null when there is none
    QTest::addColumn<bool>("asQSettings"); // QSettings reads the same text

    // Comparison with QSettings is the default, so a row that departs from it has to say so.
    auto row = [](const char *name, const QByteArray &file, const QString &expected,
                  bool asQSettings = true) {
        QTest::newRow(name) << file << expected << asQSettings;
    };
    const QByteArray head = "[FastDialName]\n";
    row("plain", head + "0=abc\n", u"abc"_s);
    row("no line break at the end", head + "0=abc", u"abc"_s);
    row("blanks around key and value", head + "  0 \t=\t  abc  \t\n", u"abc"_s);
    // This expected text is empty but not null: the entry must exist. QString() in other rows
    // means that no entry may be found.
    row("empty value", head + "0=\n", u""_s);
    row("comment lines", "; a comment\n" + head + ";0=no\n0=yes\n", u"yes"_s);
    row("comment after the value", head + "0=abc ; note\n", u"abc"_s);
    // The line is an ordinary entry whose key is "#0", so key 0 is absent.
    row("hash is no comment", head + "#0=no\n", QString());
    row("quoted value keeps its blanks", head + "0=\" a ; b \"\n", u" a ; b "_s);
    // The quotes vanish from the middle of the value, and once there was a quote the two trailing
    // blanks are kept, unlike in the row with blanks around a plain value.
    row("quotes inside a value", head + "0=a\"b c\"d  \n", u"ab cd  "_s);
    // Inside quotes a line break belongs to the value, so a reader that first splits the file into
    // lines would cut it.
    row("quoted line break", head + "0=\"a\nb\"\n", u"a\nb"_s);
    row("backslash continues the line", head + "0=ab\\\ncd\n", u"abcd"_s);
    // In the file this is \t, \x41, \101, \q and \". Hexadecimal 41 and octal 101 are both "A",
    // the unknown \q is dropped, and a quote after a backslash opens nothing.
    row("escapes", head + "0=\\t\\x41\\101\\q\\\"\n", u"\tAA\""_s);
    row("backslash at the very end keeps blanks", head + "0=abc  \\", u"abc  "_s);
    row("duplicate keys: last wins", head + "0=first\n0=second\n", u"second"_s);
    row("repeated section: last wins", head + "0=first\n[Other]\n0=x\n" + head + "0=second\n",
        u"second"_s);
    // A backslash in a key stands for the slash, and [General] adds no prefix, so the path is the
    // same as that of key 0 in [FastDialName].
    row("[General] with the slash form", "[General]\nFastDialName\\0=A\n", u"A"_s);
    row("slash form before any header", "FastDialName\\0=A\n", u"A"_s);
    // The order in the file does not decide between these two forms: the next row has them the
    // other way round and the section still wins.
    row("section wins over the slash form", "[General]\nFastDialName\\0=A\n" + head + "0=B\n",
        u"B"_s);
    row("section wins over a later slash form", head + "0=B\n[General]\nFastDialName\\0=A\n",
        u"B"_s);
    // Names are percent-encoded: %44 is "D" and %U0030 is "0".
    row("escaped section and key names", "[Fast%44ialName]\n%U0030=x\n", u"x"_s);
    row("other section", "[Other]\n0=x\n", QString());
    row("BOM", "\xef\xbb\xbf" + head + "0=abc\n", u"abc"_s);
    // The string is split because "abc" are hexadecimal digits: written in one piece, they would
    // become part of the \xbf escape.
    row("BOM at the start of a value is dropped",
        head + "0=\xef\xbb\xbf"
               "abc\n",
        u"abc"_s);
    row("BOM after an escape is dropped",
        head + "0=\\t\xef\xbb\xbf"
               "abc\n",
        u"\tabc"_s);
    row("BOM inside a value stays",
        head + "0=a\xef\xbb\xbf"
               "bc\n",
        u"a\ufeffbc"_s);
    row("CRLF", "[FastDialName]\r\n0=abc\r\n1=d\r\n", u"abc"_s);
    row("form feed before the key", head + "\f0=abc\n", u"abc"_s);
    // Each of the two invalid bytes becomes a replacement character of its own.
    row("invalid UTF-8", head + "0=a\xff\xfe b\n", u"a\ufffd\ufffd b"_s);
    // A sequence cut off by the end of the value is dropped without a replacement character,
    // unlike the invalid bytes in the row above.
    row("truncated UTF-8 at the end", head + "0=abc\xc3\n", u"abc"_s);
    row("garbage lines around", head + "garbage\n\x01\x02\n0=abc\n[broken\nmore garbage\n",
        u"abc"_s);
    row("garbage lines before", "\x01\x02 \xff\nnonsense\n" + head + "0=abc\n", u"abc"_s);
    row("@ByteArray", head + "0=@ByteArray(b\\xc3\\xa9)\n", u"b\u00e9"_s);
    // \x62 is "b". The text has three characters with a NUL in the middle, so the expected string
    // needs its length.
    row("@String with NUL", head + "0=@String(a\\0\\x62)\n", QString::fromUtf16(u"a\0b", 3));
    // The stream holds the type number 10 for a string, then a length of 4 bytes, then two UTF-16
    // units with the high byte first: "h" and "i".
    row("@Variant holding a string", head + "0=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x4\\0h\\0i)\n",
        u"hi"_s);
    // The length claims 0x7ffffff0 bytes, nearly 2 GB, while two follow. The value must read as
    // empty, without trusting that number.
    row("@Variant with a huge length", head + "0=@Variant(\\0\\0\\0\\n\\x7f\\xff\\xff\\xf0ab)\n",
        u""_s);
    // The closing parenthesis is part of the stream, as Qt 6 reads it.
    row("@Variant byte array with the parenthesis",
        head + "0=@Variant(\\0\\0\\0\\f\\0\\0\\0\\x3hi)\n", u"hi)"_s);
    // Compared with the @Variant row, one more zero byte follows the type: this newer stream
    // format stores a null flag there.
    row("@DateTime holding a string", head + "0=@DateTime(\\0\\0\\0\\n\\0\\0\\0\\0\\x4\\0h\\0i)\n",
        u"hi"_s);
    // Qt's own decoder runs away on this point list until the memory is gone: never handed to it.
    row("@DateTime holding a runaway point list",
        head + "0=@DateTime(\\0\\0\\0V\\0\\x7f\\xff\\xff\\xff)\n", u""_s, false);
    row("@Variant holding a date", head + "0=@Variant(\\0\\0\\0\\xe\\0%\\x84\\xe3)\n", u""_s,
        false);
    row("unknown @ type stays text", head + "0=@Foo(x)\n", u"@Foo(x)"_s);
    // The doubled sign is how a text that really starts with "@" is stored.
    row("@@ loses one @", head + "0=@@x\n", u"@x"_s);
    row("list", head + "0=a, b ,c\n", u"a, b, c"_s, false);
    // The comma inside quotes does not split. The items are "a,b" and " c"; joined by a comma and
    // a blank, they show two blanks before the "c".
    row("list with quoted items", head + "0=\"a,b\" , \" c\"\n", u"a,b,  c"_s, false);
    // The value takes in the next entry and the last line break, so key 1 does not exist in this
    // file.
    row("unclosed quote runs to the end", head + "0=\"abc\n1=def\n", u"abc\n1=def\n"_s);
}

void TestIniCodec::parsingQuirks()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QFETCH(bool, asQSettings);

    const Ini::Document document = Ini::parse(file, slotPath);
    const Ini::Entry *entry = Ini::find(document, slotPath);
    // Presence is compared first, because a missing entry and an empty value would look equal as
    // texts.
    QCOMPARE(entry != nullptr, !expected.isNull());
    if (entry)
        QCOMPARE(Ini::valueOf(file, *entry), expected);
    // The flag also keeps the runaway point list away from QSettings, so it must be tested before
    // the file is written and read.
    if (asQSettings) {
        const QString path = uniqueFile();
        QVERIFY(writeAll(path, file));
        QCOMPARE(readWithQSettings(path, slotPath), expected);
    }
}

void TestIniCodec::withValueKeepsEveryOtherByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // The invalid bytes, the empty line and the garbage must come out unchanged, so an edit may
    // not decode the file and write it anew.
    const QByteArray odd = "; kept\n[Other]\nx = \xff\xfe raw \n\ngarbage line\n";
    QTest::newRow("new file") << QByteArray() << u"3"_s << u"a b"_s
                              << QByteArray("[FastDialName]\n3=a b\n");
    // The new value needs quotes for its outer blanks. The blanks around the equals sign stay, but
    // the one before the comment goes with the old value.
    QTest::newRow("replace a value")
        << odd + "[FastDialName]\n0 = old ; note\n1=keep\n"
        << u"0"_s << u" new "_s << odd + "[FastDialName]\n0 = \" new \"; note\n1=keep\n";
    // The last duplicate is the one that readers use; changing the first would have no effect.
    QTest::newRow("replace the last of duplicates")
        << QByteArray("[FastDialName]\n0=a\n0=b\n") << u"0"_s << u"c"_s
        << QByteArray("[FastDialName]\n0=a\n0=c\n");
    QTest::newRow("replace with empty") << QByteArray("[FastDialName]\n0=abc\n1=d\n") << u"0"_s
                                        << QString() << QByteArray("[FastDialName]\n0=\n1=d\n");
    // The new key goes right behind the last entry of the section, before the empty line that
    // separates it from the next.
    QTest::newRow("add to a section")
        << QByteArray("[FastDialName]\n0=a ; c\n\n[Other]\nx=1\n") << u"5"_s << u"e"_s
        << QByteArray("[FastDialName]\n0=a ; c\n5=e\n\n[Other]\nx=1\n");
    // The unfinished last line gets its line break first; otherwise the new key would become part
    // of the value "a".
    QTest::newRow("add to a section at the end without line break")
        << QByteArray("[FastDialName]\n0=a") << u"1"_s << u"b"_s
        << QByteArray("[FastDialName]\n0=a\n1=b\n");
    // The added line ends as the other lines of the file do.
    QTest::newRow("add with CRLF") << QByteArray("[FastDialName]\r\n0=a\r\n") << u"1"_s << u"b"_s
                                   << QByteArray("[FastDialName]\r\n0=a\r\n1=b\r\n");
    // An empty line separates the new section from what was there. The "new file" row shows that
    // an empty file gets none.
    QTest::newRow("add a section") << odd << u"0"_s << u"x"_s << odd + "\n[FastDialName]\n0=x\n";
    QTest::newRow("add a section after an unfinished line")
        << QByteArray("[Other]\nx=1") << u"0"_s << u"x"_s
        << QByteArray("[Other]\nx=1\n\n[FastDialName]\n0=x\n");
    // The old form is left in place. The new section wins over it, as two rows of
    // parsingQuirks_data() show.
    QTest::newRow("slash form in [General] is shadowed")
        << QByteArray("[General]\nFastDialName\\0=A\n") << u"0"_s << u"B"_s
        << QByteArray("[General]\nFastDialName\\0=A\n\n[FastDialName]\n0=B\n");
}

void TestIniCodec::withValueKeepsEveryOtherByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const Ini::Change result = Ini::withValue(before, u"FastDialName"_s, key, value);
    QVERIFY(result.ok());
    QCOMPARE(result.data, after);
    // Besides the exact bytes, the new value must be what a reader then finds.
    QCOMPARE(valueAt(result.data, u"FastDialName/"_s + key), value);
}

void TestIniCodec::withValueRefuses_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<uint>("character");
    // The helper always uses key 1. The last row needs a key with a slash and is added directly.
    auto row = [](const char *name, const QByteArray &before, const QString &value, int refusal,
                  uint character) {
        QTest::newRow(name) << before << u"1"_s << value << refusal << character;
    };
    const int disturbs = int(Ini::Refusal::Disturbs);
    const int lost = int(Ini::Refusal::LostCharacter);
    // The open quote runs to the end of the file, so an added line would become part of key 0's
    // value.
    row("unclosed quote in the section", QByteArray("[FastDialName]\n0=\"abc\n"), u"new"_s,
        disturbs, 0u);
    // Here the new section's header would be swallowed by a value of another section.
    row("unclosed quote before the end", QByteArray("[Other]\nx=\"abc\n"), u"new"_s, disturbs, 0u);
    // The backslash would join the next line to this value.
    row("backslash at the very end", QByteArray("[Other]\nx=abc\\"), u"new"_s, disturbs, 0u);
    // Readers drop this mark at the start of a value, so the text could not be read back as it was
    // given.
    row("byte order mark first", QByteArray(), u"\ufeffabc"_s, lost, 0xfeffu);
    // The tab is stored as an escape, and a mark right behind an escape is dropped too.
    row("byte order mark after a tab", QByteArray(), u"\t\ufeff"_s, lost, 0xfeffu);
    // Half of a surrogate pair has no form in UTF-8.
    row("lone high surrogate", QByteArray(), u"a"_s + QChar(0xd83d) + u"b"_s, lost, 0xd83du);
    row("lone low surrogate", QByteArray(), QString(QChar(0xde00)), lost, 0xde00u);
    // [FastDialName/sub] comes after [FastDialName] in QSettings' order: its x would win.
    QTest::newRow("a later section gives the path")
        << QByteArray("[FastDialName\\sub]\nx=theirs\n") << u"sub/x"_s << u"new"_s
        << int(Ini::Refusal::Shadowed) << 0u;
}

void TestIniCodec::withValueRefuses()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, refusal);
    QFETCH(uint, character);
    const Ini::Change change = Ini::withValue(before, u"FastDialName"_s, key, value);
    QCOMPARE(int(change.refusal), refusal);
    QCOMPARE(uint(change.character), character);
    if (change.refusal == Ini::Refusal::LostCharacter) {
        // Refused because a Qt program loses the character too.
        const QString written = uniqueFile();
        {
            QSettings settings(written, QSettings::IniFormat);
            settings.setValue(u"FastDialName/1"_s, value);
        }
        // The bytes are read under a second name, since QSettings could answer for the first from
        // its cache, where the character is still intact.
        const QString copy = uniqueFile();
        QVERIFY(writeAll(copy, readAll(written)));
        QVERIFY(readWithQSettings(copy, u"FastDialName/1"_s) != value);
    }
}

void TestIniCodec::foreignValuesAreNeverDecoded_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each makes Qt's variant decoder run away; the store must not even look inside.
    const QByteArray runaway = "@DateTime(\\0\\0\\0V\\0\\x7f\\xff\\xff\\xff)";
    // The foreign value has the same key name, 0, but belongs to another section.
    QTest::newRow("in another section") << "[Other]\n0=" + runaway + "\n[FastDialName]\n0=old\n";
    QTest::newRow("in our section") << "[FastDialName]\n0=old\n2=" + runaway + "\n";
    QTest::newRow("in [General]") << "x=" + runaway + "\n[FastDialName]\n0=old\n";
}

void TestIniCodec::foreignValuesAreNeverDecoded()
{
    QFETCH(QByteArray, file);
    QCOMPARE(valueAt(file, slotPath), u"old"_s);
    const Ini::Change change = Ini::withValue(file, u"FastDialName"_s, u"0"_s, u"new"_s);
    QVERIFY(change.ok());
    // "0=old" occurs once in each file, so this is the same file with one value changed. replace()
    // works in place, hence the copy.
    QCOMPARE(change.data, QByteArray(file).replace("0=old", "0=new"));
}

void TestIniCodec::randomEditsKeepEveryOtherValue()
{
    // Files made of the pieces that the reader treats specially, edited at random places.
    const QList<QByteArray> pieces{"[FastDialName]",
                                   "[Other]",
                                   "[General]",
                                   "[Fast%44ialName]",
                                   "FastDialName\\1",
                                   "0",
                                   "1",
                                   "2",
                                   "=",
                                   " ",
                                   "\t",
                                   "\n",
                                   "\r\n",
                                   "\r",
                                   ";",
                                   "\"",
                                   "\\",
                                   "\\\n",
                                   ",",
                                   "x",
                                   "@",
                                   "@Variant(\\0\\0\\0\\f\\0\\0\\0\\x1x)",
                                   "\xef\xbb\xbf",
                                   "\xff",
                                   "%",
                                   "[",
                                   "]"};
    // Texts that need quotes or escapes, or that start with "@", besides an empty and a plain one.
    const QStringList values{u""_s, u"v"_s, u" a;b=\"c\", "_s, u"\\"_s, u"\n"_s, u"@x"_s};
    const quint32 seed = QRandomGenerator::global()->generate();
    // The seed is printed so that a failing run can be repeated with it.
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray file;
        // The upper bound is excluded: a file has 0 to 23 pieces, and 0 gives an empty file.
        const int count = random.bounded(0, 24);
        for (int i = 0; i < count; ++i)
            file += pieces[random.bounded(int(pieces.size()))];
        // The keys 0 to 2 are also among the pieces, so edits meet existing and duplicate keys as
        // well as absent ones.
        const QString key = QString::number(random.bounded(3));
        const QString &value = values[random.bounded(int(values.size()))];
        const Ini::Change change = Ini::withValue(file, u"FastDialName"_s, key, value);
        if (!change.ok()) {
            // The values have no byte order mark or lone surrogate and the keys no slash, so no
            // other refusal is accepted here.
            QCOMPARE(int(change.refusal), int(Ini::Refusal::Disturbs));
            ++refused;
            continue;
        }
        const QString broken = brokenByEdit(file, change, u"FastDialName"_s, key, value);
        // The file is shown percent-encoded, as its bytes may be unprintable. The last two texts
        // are filled in by one arg() call, so that percent signs in them are not taken for places
        // to fill.
        QVERIFY2(broken.isEmpty(),
                 qPrintable(u"seed %1, round %2: %3 in %4"_s.arg(seed).arg(round).arg(
                     broken, QString::fromLatin1(file.toPercentEncoding()))));
    }
    // Most files take the edit; a refusal is for a line that would swallow the new one.
    QVERIFY2(refused < 10000, qPrintable(QString::number(refused)));
}

QTEST_GUILESS_MAIN(TestIniCodec)
#include "tst_inicodec.moc"
