/*
 * Supplies one shared list of awkward strings for data-driven tests, each paired with a name that
 * can serve as a row name. Every call builds the whole list anew, the very large last text
 * included. The row names are string literals, so the pointers stay valid for the life of the
 * program.
 */
#pragma once

#include <QList>
#include <QString>

#include <utility>

// Slot texts that an INI file, a parser or a button caption can get wrong, each with a row name.
inline QList<std::pair<const char *, QString>> oddTexts()
{
    using namespace Qt::Literals::StringLiterals;
    QString big;
    // Each pass adds 22 UTF-16 units, the emoji counting as two, so the loop stops after 47663
    // passes at 1048586 units, just past the limit.
    while (big.size() < 1024 * 1024)
        big += u"line \u00e9\U0001F600 \"q\" ; = , \\ \t"_s;
    // Texts holding a NUL go through fromUtf16() with an explicit length, since without one the
    // text would end at the NUL. The split literals keep an escape from swallowing the digits
    // after it: "\x01" followed by "abc9" stays five characters.
    return {
        {"empty", QString()},
        {"spaces only", u"   "_s},
        {"leading and trailing spaces", u"  a b  "_s},
        {"tabs", u"\ta\tb\t"_s},
        {"line breaks", u"a\nb\r\nc\r"_s},
        {"control characters", u"\x01\x02\x1b\x7f"_s},
        {"NUL", QString::fromUtf16(u"a\0b", 3)},
        {"NUL then hex digits", QString::fromUtf16(u"\0"
                                                   "1fA",
                                                   4)},
        {"\\x01 then hex digits", u"\x01"
                                  "abc9"_s},
        {"ampersands", u"R&D && co&"_s},
        {"markup", u"<b>x</b>"_s},
        {"INI specials", u"a;b=c,d"_s},
        {"semicolon first", u";not a comment"_s},
        {"hash first", u"#not a comment"_s},
        {"equals first", u"=x"_s},
        {"section header", u"[FastDialName]"_s},
        {"double quotes", u"\"quoted\" and \""_s},
        {"single quote", u"it's"_s},
        {"backslashes", u"C:\\dir\\ \\n \\x41"_s},
        {"leading @", u"@home"_s},
        {"leading @@", u"@@x"_s},
        {"@ByteArray literal", u"@ByteArray(abc)"_s},
        {"@Variant literal", u"@Variant(\\0\\0\\0\\n)"_s},
        {"@String literal", u"@String(x)"_s},
        {"@Invalid literal", u"@Invalid()"_s},
        {"right-to-left", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 abc"_s},
        {"combining characters", u"e\u0301 a\u0308 \u1100\u1161"_s},
        {"emoji", u"\U0001F600\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467"_s},
        {"non-ASCII", u"Gr\u00fc\u00dfe, \u00d8rsted \u2014 \u00bd \u4e2d\u6587"_s},
        {"1 MB", big},
    };
}
