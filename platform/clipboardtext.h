#pragma once

#include <QString>

// What a read of the clipboard found: its plain text, or only that it holds a text that a password
// manager asked not to be shown. An empty text is never a secret: there is nothing to hide.
struct ClipboardText
{
    QString text;
    bool secret = false;

    friend bool operator==(const ClipboardText &, const ClipboardText &) = default;
};
