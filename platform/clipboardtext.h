#pragma once

#include <QString>

// What a read of the clipboard found: its plain text, or only that it holds a text that a password
// manager asked not to be shown. An empty text is never a secret: there is nothing to hide.
struct ClipboardText
{
    QString text;
    bool secret = false;

    friend bool operator==(const ClipboardText &, const ClipboardText &) = default;

    // A read for the label keeps no more than this: it shows no more than the start of its first
    // line. The bound holds for the secret hint too, which is only ever compared with a six-byte
    // word.
    static constexpr qsizetype maxShownBytes = 4096;
    // A paste gives a longer text's start: this many UTF-16 units and more, so that a box that
    // takes no more can tell that the text was longer. The slot editor's box takes as many.
    static constexpr qsizetype maxPasteLength = 4096;
    // The bytes a paste keeps of a text: no character takes more than 3 bytes of UTF-8 for each
    // UTF-16 unit it gives, so these decode to more than maxPasteLength units. The rest of the
    // transfer is drained.
    static constexpr qsizetype maxPasteBytes = 3 * (maxPasteLength + 1);
    // KDE's format for the secret hint, followed by the password managers on Linux; it holds
    // "secret" for a text not to be shown.
    static constexpr char secretHintFormat[] = "x-kde-passwordManagerHint";
};
