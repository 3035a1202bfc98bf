#include "buttonfont.h"

#ifdef SLATEWICK_BUNDLED_FONT
#include <QFontDatabase>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes the carried face known to the font database, once, before a font asks for it.
bool registerBundledFace()
{
#ifdef SLATEWICK_BUNDLED_FONT
    return QFontDatabase::addApplicationFont(
               QString::fromLatin1(":/slatewick/fonts/" SLATEWICK_BUNDLED_FONT)) >= 0;
#else
    return true;
#endif
}

} // namespace

QFont ButtonFont::font()
{
    [[maybe_unused]] static const bool registered = registerBundledFace();
    QFont font(u"DejaVu Sans Condensed"_s);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
