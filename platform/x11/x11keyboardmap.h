/*
 * Turns a keysym into the keycodes that type it, and into the modifier bit those keycodes hold.
 * KeyboardMap::read() and readModifierMap() each wait for the server's reply and keep a snapshot,
 * so a later layout change shows only after another read. modifierOf() joins the two, looking the
 * keycodes up in one and searching the other for them.
 */
#pragma once

#include "x11connection.h"

#include <QList>

#include <xcb/xcb.h>

#include <cstdint>

// The keyboard's keysyms, keysymsPerKeycode for each keycode from the smallest one up.
struct KeyboardMap
{
    std::uint8_t minKeycode = 0;
    int keysymsPerKeycode = 0;
    QList<std::uint32_t> keysyms;

    static KeyboardMap read(xcb_connection_t *connection)
    {
        KeyboardMap map;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        map.minKeycode = setup->min_keycode;
        // The protocol keeps keycodes within 8 to 255, so the count is at most 248 and fits the
        // byte.
        const auto keycodeCount =
            static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, map.minKeycode, keycodeCount),
            nullptr));
        // With keysymsPerKeycode left at 0, keycodesOf() never enters its loop, nor divides by it.
        if (!reply)
            return map;
        map.keysymsPerKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        map.keysyms = QList<std::uint32_t>(keysyms, keysyms + length);
        return map;
    }

    // The keycodes that give keysym unshifted or, failing that, shifted (a French keyboard has its
    // digits on the shift level).
    QList<std::uint8_t> keycodesOf(std::uint32_t keysym) const
    {
        for (int level = 0; level < qMin(keysymsPerKeycode, 2); ++level) {
            QList<std::uint8_t> found;
            // Stepping by a whole row stays on one level. With minKeycode 8 and 7 keysyms per
            // keycode, index 15 is level 1 of keycode 8 + 15 / 7 = 10.
            for (qsizetype i = level; i < keysyms.size(); i += keysymsPerKeycode) {
                if (keysyms.at(i) == keysym)
                    found.append(static_cast<std::uint8_t>(minKeycode + i / keysymsPerKeycode));
            }
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
};

using ModifierMap = XcbReply<xcb_get_modifier_mapping_reply_t>;

inline ModifierMap readModifierMap(xcb_connection_t *connection)
{
    return ModifierMap(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
}

// The modifier mask (Mod1 to Mod5) whose keys include one that gives keysym; 0 if none does.
inline std::uint16_t modifierOf(const ModifierMap &modifiers, const KeyboardMap &map,
                                std::uint32_t keysym)
{
    const QList<std::uint8_t> keycodes = map.keycodesOf(keysym);
    if (!modifiers || keycodes.isEmpty())
        return 0;
    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    // The rows are Shift, Lock, Control, then Mod1 to Mod5, and the row number is the bit: row 6,
    // Mod4, gives 1 << 6 = 64.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (keycodes.contains(modifierKeys[modifier * perModifier + i]))
                return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return 0;
}
