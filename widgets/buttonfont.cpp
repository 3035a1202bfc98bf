#include "buttonfont.h"

#ifdef SLATEWICK_BUNDLED_FONT
#include <QFontDatabase>
#include <QStringList>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

const QString condensedFamily = u"DejaVu Sans Condensed"_s;

// Makes the carried face known to the font database, once, before a font asks for it, and gives
// the family it goes by there: font databases that read the typographic family (FreeType,
// DirectWrite) list it as a condensed style of "DejaVu Sans", GDI as a family of its own.
QString registerBundledFace()
{
#ifdef SLATEWICK_BUNDLED_FONT
    const int id = QFontDatabase::addApplicationFont(
        QString::fromLatin1(":/slatewick/fonts/" SLATEWICK_BUNDLED_FONT));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.contains(condensedFamily) ? condensedFamily : families.value(0);
#else
    return QString();
#endif
}

} // namespace

QFont ButtonFont::font()
{
    static const QString bundledFamily = registerBundledFace();
    QFont font(condensedFamily);
    if (!bundledFamily.isEmpty() && bundledFamily != condensedFamily) {
        font.setFamily(bundledFamily);
        font.setStretch(QFont::Condensed);
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
