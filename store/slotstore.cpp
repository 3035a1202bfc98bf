/*
 * Turns slot numbers into decimal keys of one section, so load() finds what store() wrote.
 */
#include "slotstore.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString section = u"FastDialName"_s;

QString keyOf(int slot)
{
    return QString::number(slot);
}

} // namespace

SlotStore::Texts SlotStore::load() const
{
    // One read serves all slots; other keys in the section are ignored.
    const QHash<QString, QString> values = m_settings.readSection(section);
    Texts texts;
    for (int slot = 0; slot < slotCount; ++slot)
        texts[slot] = values.value(keyOf(slot));
    return texts;
}

WriteResult SlotStore::store(int slot, const QString &text)
{
    // A text under key "8" would never be read back by load().
    Q_ASSERT(slot >= 0 && slot < slotCount);
    return m_settings.write(section, keyOf(slot), text);
}
