/*
 * Runs RegistryStore against the real registry of the current user. Each test gets a key with a
 * random name under Software, which init() chooses and cleanup() deletes, so runs do not meet each
 * other's values. What the store writes is read back through the Windows API or QSettings, and
 * what the API writes is read through the store, so that neither side is checked only against
 * itself.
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

// The calls below use c_str() on the returned temporary, which lives until the end of the full
// expression and so for the whole API call.
std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// A value as the registry holds it, read with the Windows API: its type and its text.
struct RawValue
{
    // REG_NONE with an empty text is also what a caller gets when the value cannot be read.
    DWORD type = REG_NONE;
    QString text;
};

// Asks twice: first without a buffer to learn the size in bytes, then with a buffer of that size.
RawValue rawValue(const QString &subKey, const QString &name)
{
    RawValue raw;
    DWORD bytes = 0;
    // Any type is accepted, so raw.type tells what was really stored, and RRF_NOEXPAND keeps the
    // API from replacing environment variables in the text.
    if (RegGetValueW(HKEY_CURRENT_USER, wide(subKey).c_str(), wide(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &raw.type, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    // The size is in bytes and the string counts characters. For 12 bytes this makes 12 / 2 + 1 =
    // 7 characters, the extra one being a terminator whatever the data ends with.
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, wide(subKey).c_str(), wide(name).c_str(),
                     RRF_RT_ANY | RRF_NOEXPAND, &raw.type, data.data(), &bytes) != ERROR_SUCCESS)
        return {};
    // Going through c_str() ends the text at the first null and so drops the terminators from the
    // buffer.
    raw.text = QString::fromWCharArray(data.c_str());
    return raw;
}

} // namespace

class TestRegistryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void userKeyPathIsTheApplicationsKeyUnderSoftware();
    void writeStoresOneStringValueInTheSectionsSubkey();
    void readSeesWhatOtherProgramsWroteAndWriteKeepsIt();
    void missingKeyReadsAsEmpty();
    void textsReadBackAsWritten_data();
    void textsReadBackAsWritten();
    void refusedWriteIsReportedWithTheKey();

private:
    // A key of this test run alone, under HKEY_CURRENT_USER\Software.
    QString m_subKey;
    QString keyPath() const { return u"HKEY_CURRENT_USER\\"_s + m_subKey; }
};

void TestRegistryStore::init()
{
    m_subKey = u"Software\\SlatewickTests\\"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestRegistryStore::cleanup()
{
    // The results are not checked, since a test that wrote nothing has no key to delete.
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(m_subKey).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(m_subKey).c_str());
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
    // allKeys() also descends into subkeys, so a stray value at either level would show up here.
    QCOMPARE(qt.allKeys(), QStringList{u"FastDialName/3"_s});
}

void TestRegistryStore::readSeesWhatOtherProgramsWroteAndWriteKeepsIt()
{
    RegistryStore store(keyPath());
    QVERIFY(store.write(section, u"0"_s, u"mine"_s).ok());
    const std::wstring sectionKey = wide(m_subKey + u"\\FastDialName"_s);
    const std::wstring other = L"from elsewhere";
    // The length is in bytes and includes the terminator: 14 characters and a null make 15 * 2 =
    // 30 bytes.
    QCOMPARE(RegSetKeyValueW(HKEY_CURRENT_USER, sectionKey.c_str(), L"5", REG_SZ, other.c_str(),
                             DWORD((other.size() + 1) * sizeof(wchar_t))),
             LSTATUS(ERROR_SUCCESS));
    // The store object is older than the foreign value, so it must look at the registry again to
    // see it.
    QCOMPARE(store.readSection(section).value(u"5"_s), u"from elsewhere"_s);
    QVERIFY(store.write(section, u"0"_s, u"mine again"_s).ok());
    const QHash<QString, QString> values = store.readSection(section);
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.value(u"0"_s), u"mine again"_s);
    QCOMPARE(values.value(u"5"_s), u"from elsewhere"_s);
}

void TestRegistryStore::missingKeyReadsAsEmpty()
{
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
    RegistryStore store(keyPath());
    QVERIFY(store.write(section, u"7"_s, text).ok());
    // A second store object reads the text, so it cannot come from something the first one
    // remembered.
    QCOMPARE(RegistryStore(keyPath()).readSection(section).value(u"7"_s), text);
}

void TestRegistryStore::refusedWriteIsReportedWithTheKey()
{
    // The registry refuses a lasting subkey under a volatile key.
    HKEY volatileKey = nullptr;
    // The volatile key is made before the store writes, so the section's subkey would have to be
    // created beneath it, and that is the step that fails.
    QCOMPARE(RegCreateKeyExW(HKEY_CURRENT_USER, wide(m_subKey).c_str(), 0, nullptr,
                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
             LSTATUS(ERROR_SUCCESS));
    // Closing the handle leaves the key in place, so the write still meets it.
    RegCloseKey(volatileKey);
    RegistryStore store(keyPath());
    const WriteResult result = store.write(section, u"1"_s, u"lost"_s);
    QVERIFY(!result.ok());
    QCOMPARE(
        result.error,
        u"Could not save to %1\\FastDialName: the registry refused the change."_s.arg(keyPath()));
    QVERIFY(store.readSection(section).isEmpty());
}

QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
