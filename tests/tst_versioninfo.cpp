/*
 * Reads the version resource and the icon of slatewick.exe through the Windows API, without
 * running the program. initTestCase() goes first and fills m_program and m_info, on which the
 * other tests depend; if it fails, Qt Test does not run them. The tests then look up the named
 * strings and the numeric version in that one block, and load the icon from the file itself.
 */
#include <QDir>
#include <QTest>

#include <windows.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

// The version resource of slatewick.exe as Windows reads it (Explorer's file properties).
class TestVersionInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void strings_data();
    void strings();
    void fixedVersionAndIcon();

private:
    std::wstring m_program;
    // VerQueryValueW returns pointers into this buffer, so it must not be resized while they are
    // in use.
    std::vector<char> m_info;
};

void TestVersionInfo::initTestCase()
{
    m_program = QDir::toNativeSeparators(QStringLiteral(SLATEWICK_EXE)).toStdWString();
    const DWORD size = GetFileVersionInfoSizeW(m_program.c_str(), nullptr);
    QVERIFY2(size > 0, "slatewick.exe has no version resource");
    m_info.resize(size);
    QVERIFY(GetFileVersionInfoW(m_program.c_str(), 0, size, m_info.data()));
}

void TestVersionInfo::strings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("product name") << u"ProductName"_s << u"Quorrin"_s;
    QTest::newRow("product version") << u"ProductVersion"_s << u"1.00"_s;
    QTest::newRow("file version") << u"FileVersion"_s << u"1.00"_s;
    QTest::newRow("original file name") << u"OriginalFilename"_s << u"slatewick.exe"_s;
    // The installer's publisher, and the licence's copyright line.
    QTest::newRow("company") << u"CompanyName"_s << u"Slatewick contributors"_s;
    QTest::newRow("copyright") << u"LegalCopyright"_s
                               << u"Copyright (c) 2026 the Slatewick contributors"_s;
}

void TestVersionInfo::strings()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    // The middle part selects the language and code page block; strings filed under another one
    // are not found.
    const std::wstring path = QString(u"\\StringFileInfo\\040904b0\\"_s + name).toStdWString();
    void *text = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(m_info.data(), path.c_str(), &text, &length));
    QCOMPARE(QString::fromWCharArray(static_cast<const wchar_t *>(text)), value);
}

void TestVersionInfo::fixedVersionAndIcon()
{
    void *data = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(m_info.data(), L"\\", &data, &length));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(data);
    // MAKELONG takes the low word first, so this is major 1, minor 0, in line with the "1.00"
    // strings.
    QCOMPARE(fixed->dwProductVersionMS, DWORD(MAKELONG(0, 1)));
    QCOMPARE(fixed->dwProductVersionLS, DWORD(0));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

    // Mapped as data, the program's resources can be read without any of its code running.
    HMODULE program = LoadLibraryExW(m_program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    QVERIFY(program);
    HICON icon = static_cast<HICON>(LoadImageW(program, L"IDI_ICON1", IMAGE_ICON, 32, 32, 0));
    QVERIFY2(icon, "no 32 x 32 icon");
    // The icon was loaded without LR_SHARED, so it has to be destroyed here.
    DestroyIcon(icon);
    FreeLibrary(program);
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
