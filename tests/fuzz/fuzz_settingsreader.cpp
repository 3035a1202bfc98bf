// Any bytes as a settings file: read for the slots as the program reads them, the whole of them
// read as one value, and one slot set in them, which must leave every other value as it was.

#include "inicodec.h"
#include "iniedit.h"
#include "iniinvariants.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QString section = u"FastDialName"_s;

    const Ini::Document document = Ini::parse(file, section + u'/');
    const QHash<QString, const Ini::Entry *> winners = Ini::winners(document);
    for (auto it = winners.cbegin(); it != winners.cend(); ++it)
        (void)Ini::valueOf(file, *it.value());
    (void)Ini::decodeValue(file);

    // The first byte picks the slot and the text.
    static const QStringList texts{u""_s,       u"new"_s,         u" a;b=\"c\", \\ "_s,
                                   u"\n\r\t"_s, u"@Variant(x)"_s, QString::fromUtf16(u"a\0b", 3)};
    const uint pick = size > 0 ? bytes[0] : 0;
    const QString key = QString::number(pick % 8);
    const QString text = texts[qsizetype(pick / 8 % uint(texts.size()))];
    const Ini::Change change = Ini::withValue(file, section, key, text);
    const QString broken = brokenByEdit(file, change, section, key, text);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "setting slot %s: %s\n", qPrintable(key), qPrintable(broken));
        std::abort();
    }
    return 0;
}
