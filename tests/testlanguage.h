#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTest>
#include <QTranslator>
#include <QWidget>

// The program's translation into a language ("de", "fr"), installed for as long as this lives, for
// the tests that check the windows' texts in it; "en", the source language, installs none. The
// build compiles the .ts files into SLATEWICK_QM_DIR.
class TestLanguage
{
public:
    explicit TestLanguage(const QString &language)
    {
        if (language == u"en")
            return;
        m_installed = m_translator.load(QStringLiteral("slatewick_") + language,
                                        QStringLiteral(SLATEWICK_QM_DIR)) &&
                      QCoreApplication::installTranslator(&m_translator);
    }
    ~TestLanguage() { QCoreApplication::removeTranslator(&m_translator); }
    TestLanguage(const TestLanguage &) = delete;
    TestLanguage &operator=(const TestLanguage &) = delete;

    // Whether the language is there: English always is.
    bool ready(const QString &language) const { return language == u"en" || m_installed; }

    // The languages the windows are shown in, as a column of a test's data.
    static void addColumn()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"en", "de", "fr"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    // With SLATEWICK_SHOTS naming a folder, the window as drawn, as <name>-<language>.png there:
    // the screenshots a translator checks a translation's fit by.
    static void saveShot(QWidget *window, const QString &name, const QString &language)
    {
        const QString folder = qEnvironmentVariable("SLATEWICK_SHOTS");
        if (folder.isEmpty())
            return;
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(name + u'-' + language + u".png");
        QVERIFY2(window->grab().save(path), qPrintable(path));
    }

private:
    QTranslator m_translator;
    bool m_installed = false;
};
