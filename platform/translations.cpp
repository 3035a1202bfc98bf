#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The lines Qt's command-line parser writes into --help. Qt's own translations lack some of them
// (French has no word for the help options) and may not be installed at all: the program's
// translations carry them too, asked only where Qt's have none, as Qt's are installed later.
[[maybe_unused]] constexpr const char *parserLines[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
};

// Installs the translation named name for language from folder; false if there is none.
bool installTranslation(QCoreApplication &app, const QString &language, const QString &name,
                        const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(language), name, u"_"_s, folder))
        return false;
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
    return true;
}

} // namespace

namespace Translations {

void install(QCoreApplication &app)
{
    // The first language of the user's list that we have decides; English is the source itself.
    for (const QString &language : QLocale().uiLanguages()) {
        if (language.startsWith(u"en"_s) || language == u"C"_s)
            return;
        if (!installTranslation(app, language, u"slatewick"_s, u":/slatewick/i18n"_s))
            continue;
        installTranslation(app, language, u"qtbase"_s,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        return;
    }
}

} // namespace Translations
