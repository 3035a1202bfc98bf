#pragma once

#include "stringstore.h"

#include <array>

// The stored copy of the eight slot texts: section "FastDialName", keys "0" to "7".
class SlotStore
{
public:
    static constexpr int slotCount = 8;
    using Texts = std::array<QString, slotCount>;

    explicit SlotStore(StringStore &settings) : m_settings(settings) {}

    // All eight texts; a slot with nothing stored reads as the empty text.
    Texts load() const;

    // Writes one slot's text and nothing else.
    [[nodiscard]] WriteResult store(int slot, const QString &text);

private:
    StringStore &m_settings;
};
