/*
 * Checks how RegistryStore keeps texts in the Windows registry by coming at the same keys from two
 * sides: through the store, and through plain Windows calls that stand in for other programs. Each
 * test works under freshly named keys that are deleted afterwards, so it starts with nothing
 * stored. A store made with one path only reads and writes; given a second path, the program's own
 * key, it also converts texts once from the escaped form QSettings wrote, and keeps a mark there.
 * Tests of that conversion therefore depend on whether a value is planted before or after the
 * first read.
 */
#include "oddtexts.h"
#include "registrystore.h"

#include <QSettings>
#include <QTest>
#include <QUuid>

#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString section = u"FastDialName"_s;

// The result is a temporary, so a c_str() taken from it inside a call lasts only until that call's
// full expression ends; a pointer needed longer wants a named string, as sectionKey is below.
std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// A value as the registry holds it, read with the Windows API: its type and its text.
struct RawValue
{
    // A failed read returns this default with an empty text, so comparing the type as well tells a
    // missing value from an empty REG_SZ.
    DWORD type = REG_NONE;
    QString text;
};

// Asks twice: first without a buffer for the size, then for the data. Any type is accepted, and
// RRF_NOEXPAND leaves names such as %USERPROFILE% as they are stored.
RawValue rawValue(const QString &subKey, const QString &name)
{
    RawValue raw;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, wide(subKey).c_str(), wide(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &raw.type, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    // The extra character makes up for the division rounding down and leaves a NUL at the end.
    // With two-byte characters, 7 bytes give 7 / 2 + 1 = 4 characters, room for 8 bytes.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, wide(subKey).c_str(), wide(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &raw.type, data.data(), &bytes) != ERROR_SUCCESS)
        return {};
    // Reads up to the first NUL, so anything a value holds after one is not seen here.
    raw.text = QString::fromWCharArray(data.c_str());
    return raw;
}

} // namespace

class TestRegistryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and every data row, so rows do
    // not see each other's values.
    void init();
    void cleanup();

    void userKeyPathIsTheApplicationsKeyUnderSoftware();
    void writeStoresOneStringValueInTheSectionsSubkey();
    void readSeesWhatOtherProgramsWroteAndWriteKeepsIt();
    void missingKeyReadsAsEmpty();
    void textsReadBackAsWritten_data();
    void textsReadBackAsWritten();
    void refusedWriteIsReportedWithTheKey();
    void otherProgramsValuesReadAsTheyStand_data();
    void otherProgramsValuesReadAsTheyStand();
    void earlierEscapedTextsAreConvertedOnce();
    void aStoreWithoutTextsHasNothingToConvert();

private:
    // Writes a value of any type into the section's key, as another program would.
    void setRaw(const QString &name, DWORD type, const QByteArray &data);
    // The mark's name contains the store's subkey, without the root, so marks for different stores
    // can lie side by side in one own key.
    QString markValueName() const { return u"Plain texts in "_s + m_subKey + u"\\FastDialName"_s; }

    // Keys of this test run alone, under HKEY_CURRENT_USER\Software: the store's and the
    // program's own.
    QString m_subKey;
    QString m_ownSubKey;
    // RegistryStore takes the path with its root, while the Windows calls take the root as a
    // handle and want m_subKey alone.
    QString keyPath() const { return u"HKEY_CURRENT_USER\\"_s + m_subKey; }
    QString ownKeyPath() const { return u"HKEY_CURRENT_USER\\"_s + m_ownSubKey; }
};

namespace {

// Lets a row choose how many NUL characters follow the text: "bare" with 0 is 8 bytes, "padded"
// with 20 is 12 + 40 = 52.
QByteArray utf16(const QString &text, int terminators = 1)
{
    QByteArray data(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    data.append(QByteArray(terminators * 2, '\0'));
    return data;
}

// Copies the number in the machine's own byte order, the form in which REG_DWORD and REG_QWORD
// data is handed over on Windows.
template <typename Number> QByteArray bytesOf(Number number)
{
    return QByteArray(reinterpret_cast<const char *>(&number), sizeof number);
}

} // namespace

// RegSetKeyValueW creates the section's key if it is missing and stores exactly the given bytes,
// so absent terminators and odd sizes reach the store as they are.
void TestRegistryStore::setRaw(const QString &name, DWORD type, const QByteArray &data)
{
    QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, wide(m_subKey + u"\\FastDialName"_s).c_str(),
                             wide(name).c_str(), type, data.constData(), DWORD(data.size())),
             LSTATUS(ERROR_SUCCESS));
}

void TestRegistryStore::init()
{
    // A new name for each run keeps leftovers of an aborted run, or a second run at the same time,
    // out of the results.
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_subKey = u"Software\\SlatewickTests\\"_s + run;
    m_ownSubKey = u"Software\\SlatewickTests\\own-"_s + run;
}

void TestRegistryStore::cleanup()
{
    // The results go unchecked: a test need not have created both keys, and deleting an absent one
    // only returns an error code.
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(m_subKey).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(m_subKey).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(m_ownSubKey).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(m_ownSubKey).c_str());
}

void TestRegistryStore::userKeyPathIsTheApplicationsKeyUnderSoftware()
{
    QCOMPARE(RegistryStore::userKeyPath(u"Quorrin"_s), u"HKEY_CURRENT_USER\\Software\\Quorrin"_s);
}

void TestRegistryStore::writeStoresOneStringValueInTheSectionsSubkey()
{
    RegistryStore store(keyPath());
    QVERIFY(store.write(section, u"3"_s, u"alpha"_s).ok());
    const RawValue raw = rawValue(m_subKey + u"\\FastDialName"_s, u"3"_s);
    QCOMPARE(raw.type, DWORD(REG_SZ));
    QCOMPARE(raw.text, u"alpha"_s);
    QVERIFY(store.write(section, u"3"_s, u"beta"_s).ok());
    QCOMPARE(rawValue(m_subKey + u"\\FastDialName"_s, u"3"_s).text, u"beta"_s);
    // Nothing else lands beside the value.
    QSettings qt(keyPath(), QSettings::NativeFormat);
    // QSettings lists values in subkeys too, with a slash between the names, so a single entry
    // rules out extra values at either level.
    QCOMPARE(qt.allKeys(), QStringList{u"FastDialName/3"_s});
}

void TestRegistryStore::readSeesWhatOtherProgramsWroteAndWriteKeepsIt()
{
    RegistryStore store(keyPath());
    QVERIFY(store.write(section, u"0"_s, u"mine"_s).ok());
    const std::wstring sectionKey = wide(m_subKey + u"\\FastDialName"_s);
    const std::wstring other = L"from elsewhere";
    // The size is in bytes and counts the terminating NUL: 14 characters and one more, times 2,
    // makes 30.
    QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, sectionKey.c_str(), L"5", REG_SZ, other.c_str(),
                             DWORD((other.size() + 1) * sizeof(wchar_t))),
             LSTATUS(ERROR_SUCCESS));
    // The value arrived after this store was made and had written, so the read has to go to the
    // registry again.
    QCOMPARE(store.readSection(section).value(u"5"_s), u"from elsewhere"_s);
    QVERIFY(store.write(section, u"0"_s, u"mine again"_s).ok());
    const QHash<QString, QString> values = store.readSection(section);
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.value(u"0"_s), u"mine again"_s);
    QCOMPARE(values.value(u"5"_s), u"from elsewhere"_s);
}

void TestRegistryStore::missingKeyReadsAsEmpty()
{
    // Nothing has created the key yet, and that must read as a section without values.
    QVERIFY(RegistryStore(keyPath()).readSection(section).isEmpty());
}

void TestRegistryStore::textsReadBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    for (const auto &[name, text] : oddTexts())
        QTest::newRow(name) << text;
}

void TestRegistryStore::textsReadBackAsWritten()
{
    QFETCH(QString, text);
    RegistryStore store(keyPath(), ownKeyPath());
    QVERIFY(store.write(section, u"7"_s, text).ok());
    // A second store reads the text back, so it cannot come from anything the first one remembers.
    QCOMPARE(RegistryStore(keyPath(), ownKeyPath()).readSection(section).value(u"7"_s), text);
    // Other programs read a plain REG_SZ of the text: no escaping (RegGetValue ends it at a NUL).
    const RawValue raw = rawValue(m_subKey + u"\\FastDialName"_s, u"7"_s);
    QCOMPARE(raw.type, DWORD(REG_SZ));
    // Without a NUL, indexOf() gives -1 and left(-1) returns the whole text; with one at index 2,
    // just the first two characters are compared.
    QCOMPARE(raw.text, text.left(text.indexOf(QChar(0))));
}

void TestRegistryStore::otherProgramsValuesReadAsTheyStand_data()
{
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    // QSettings gives a leading '@' a meaning of its own; the store must hand these texts over
    // letter for letter.
    QTest::newRow("@ first") << DWORD(REG_SZ) << utf16(u"@home"_s) << u"@home"_s;
    QTest::newRow("@@ first") << DWORD(REG_SZ) << utf16(u"@@twice"_s) << u"@@twice"_s;
    QTest::newRow("@Invalid()") << DWORD(REG_SZ) << utf16(u"@Invalid()"_s) << u"@Invalid()"_s;
    QTest::newRow("@Variant") << DWORD(REG_SZ) << utf16(u"@Variant(\\0\\0\\0\\x2)"_s)
                              << u"@Variant(\\0\\0\\0\\x2)"_s;
    QTest::newRow("no terminating NUL") << DWORD(REG_SZ) << utf16(u"bare"_s, 0) << u"bare"_s;
    QTest::newRow("a whole buffer") << DWORD(REG_SZ) << utf16(u"padded"_s, 20) << u"padded"_s;
    // Six bytes of text and one stray byte: the half character at the end is dropped.
    QTest::newRow("odd size") << DWORD(REG_SZ) << utf16(u"odd"_s, 0).append('x') << u"odd"_s;
    QTest::newRow("empty, no data") << DWORD(REG_SZ) << QByteArray() << QString();
    QTest::newRow("REG_EXPAND_SZ, not expanded")
        << DWORD(REG_EXPAND_SZ) << utf16(u"%USERPROFILE%\\x"_s) << u"%USERPROFILE%\\x"_s;
    // The largest 32-bit number: read as signed it would come out as -1.
    QTest::newRow("REG_DWORD") << DWORD(REG_DWORD) << bytesOf(quint32(4294967295u))
                               << u"4294967295"_s;
    // 2 to the power of 40 does not fit in 32 bits, so a read cut to a REG_DWORD's size would give
    // 0.
    QTest::newRow("REG_QWORD") << DWORD(REG_QWORD) << bytesOf(quint64(1) << 40)
                               << u"1099511627776"_s;
    // Types that are neither text nor a number still show up under their name, with an empty text.
    QTest::newRow("REG_BINARY") << DWORD(REG_BINARY) << utf16(u"bytes"_s) << QString();
    QTest::newRow("REG_MULTI_SZ") << DWORD(REG_MULTI_SZ) << utf16(u"a"_s).append(utf16(u"b"_s, 2))
                                  << QString();
    QTest::newRow("REG_NONE") << DWORD(REG_NONE) << utf16(u"none"_s) << QString();
}

void TestRegistryStore::otherProgramsValuesReadAsTheyStand()
{
    QFETCH(DWORD, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    RegistryStore store(keyPath(), ownKeyPath());
    // This read has to come before setRaw(): a value already there would count as an earlier
    // escaped text, and "@@twice" would come back as "@twice".
    QVERIFY(store.readSection(section).isEmpty()); // converts nothing from now on
    setRaw(u"2"_s, type, data);
    const QHash<QString, QString> values = store.readSection(section);
    QCOMPARE(values.keys(), QList<QString>{u"2"_s});
    QCOMPARE(values.value(u"2"_s), text);
}

void TestRegistryStore::earlierEscapedTextsAreConvertedOnce()
{
    // What QSettings wrote for "@home", "@@x" and "plain".
    setRaw(u"0"_s, REG_SZ, utf16(u"@@home"_s));
    // Conversion takes off one '@' only. The result "@@x" looks escaped itself, so converting a
    // second time would spoil it to "@x".
    setRaw(u"1"_s, REG_SZ, utf16(u"@@@x"_s));
    setRaw(u"2"_s, REG_SZ, utf16(u"plain"_s));
    // QSettings' escaped texts are REG_SZ here; a REG_EXPAND_SZ value that starts the same way
    // must keep both '@'.
    setRaw(u"3"_s, REG_EXPAND_SZ, utf16(u"@@not QSettings'"_s));
    // Without the program's own key nothing is converted.
    QCOMPARE(RegistryStore(keyPath()).readSection(section).value(u"0"_s), u"@@home"_s);

    RegistryStore store(keyPath(), ownKeyPath());
    const QHash<QString, QString> expected{{u"0"_s, u"@home"_s},
                                           {u"1"_s, u"@@x"_s},
                                           {u"2"_s, u"plain"_s},
                                           {u"3"_s, u"@@not QSettings'"_s}};
    // The first read through a store that knows the own key does the conversion and already
    // returns the converted texts.
    QCOMPARE(store.readSection(section), expected);
    // The registry holds the texts now, and the mark says it is done.
    QCOMPARE(rawValue(m_subKey + u"\\FastDialName"_s, u"0"_s).text, u"@home"_s);
    QCOMPARE(rawValue(m_subKey + u"\\FastDialName"_s, u"1"_s).text, u"@@x"_s);
    const RawValue mark = rawValue(m_ownSubKey, markValueName());
    QCOMPARE(mark.type, DWORD(REG_DWORD));

    // A text typed later with two leading '@' stays as it is.
    QVERIFY(store.write(section, u"4"_s, u"@@typed"_s).ok());
    QCOMPARE(RegistryStore(keyPath(), ownKeyPath()).readSection(section).value(u"4"_s),
             u"@@typed"_s);
    // A new store reads "@@x" unchanged, so the mark in the registry, not the memory of one
    // object, prevents the second conversion.
    QCOMPARE(RegistryStore(keyPath(), ownKeyPath()).readSection(section).value(u"1"_s), u"@@x"_s);
}

void TestRegistryStore::aStoreWithoutTextsHasNothingToConvert()
{
    RegistryStore store(keyPath(), ownKeyPath());
    QVERIFY(store.readSection(section).isEmpty());
    QVERIFY(store.write(section, u"0"_s, u"@@first"_s).ok());
    // To a new store "@@first" looks just like an escaped text; it stays whole because the section
    // already counts as converted, though it never held anything to convert.
    QCOMPARE(RegistryStore(keyPath(), ownKeyPath()).readSection(section).value(u"0"_s),
             u"@@first"_s);
}

void TestRegistryStore::refusedWriteIsReportedWithTheKey()
{
    // The registry refuses a lasting subkey under a volatile key.
    HKEY volatileKey = nullptr;
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, wide(m_subKey).c_str(), 0, nullptr,
                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
             LSTATUS(ERROR_SUCCESS));
    // Closing the handle does not remove the key: a volatile key stays until its hive is unloaded
    // or cleanup() deletes it, so the store meets it below.
    RegCloseKey(volatileKey);
    RegistryStore store(keyPath());
    const WriteResult result = store.write(section, u"1"_s, u"lost"_s);
    QVERIFY(!result.ok());
    // The message names the full path with the root and the section, not just the value that was
    // lost.
    QCOMPARE(
        result.error,
        u"Could not save to %1\\FastDialName: the registry refused the change."_s.arg(keyPath()));
    // The refused text must not turn up in a later read as if it had been saved.
    QVERIFY(store.readSection(section).isEmpty());
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
