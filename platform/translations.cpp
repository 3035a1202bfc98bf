#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The lines Qt's command-line parser writes into --help. Qt's own translations lack some of them
// (French has no word for the help options) and may not be installed at all, and where they have
// them they speak otherwise than the program's lines beside them ("Kommandozeile" beside the
// program's "Befehlszeile", French "Afficher" beside "Affiche"). The program's translations carry
// them all and are asked first, so --help reads the same with Qt's translations or without.
[[maybe_unused]] constexpr const char *parserLines[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Usage: %1"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "[options]"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
};

// The translation named name for language from folder; null if there is none.
std::unique_ptr<QTranslator> loadTranslation(const QString &language, const QString &name,
                                             const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(language), name, u"_"_s, folder))
        return nullptr;
    return translator;
}

// The translator installed last is asked first.
void installTranslation(QCoreApplication &app, std::unique_ptr<QTranslator> translator)
{
    translator->setParent(&app);
    QCoreApplication::installTranslator(translator.release());
}

} // namespace

namespace Translations {

void install(QCoreApplication &app)
{
    // The first language of the user's list that we have decides; English is the source itself.
    for (const QString &language : QLocale().uiLanguages()) {
        if (language.startsWith(u"en"_s) || language == u"C"_s)
            return;
        std::unique_ptr<QTranslator> own =
            loadTranslation(language, u"slatewick"_s, u":/slatewick/i18n"_s);
        if (!own)
            continue;
        if (std::unique_ptr<QTranslator> qt = loadTranslation(
                language, u"qtbase"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            installTranslation(app, std::move(qt));
        installTranslation(app, std::move(own));
        return;
    }
}

} // namespace Translations
