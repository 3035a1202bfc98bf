#pragma once

#include <QByteArray>
#include <QString>

// The byte-preserving edit of an INI file in the format QSettings writes (inicodec.h reads it): an
// edit keeps the bytes of every value it does not set as they are, decoded or not. Only plain
// string values are written.
namespace Ini {

// Why a change cannot be made.
enum class Refusal
{
    None,
    LostCharacter, // the file cannot keep a character of the value: QSettings would lose it
    Disturbs,      // it would change how other lines read (an unclosed quote would swallow it)
    Shadowed,      // another line of the path, in a section that QSettings prefers, would win
};

struct Change
{
    QByteArray data; // the new bytes of the file, when the change can be made
    Refusal refusal = Refusal::None;
    char32_t character = 0; // for LostCharacter: the first character the file loses
    bool ok() const { return refusal == Refusal::None; }
};

// The file's bytes with section/key set to value. Only the bytes of that one value change, or a
// line is added for it when the section has none; everything else is kept byte for byte, and every
// other line reads as it did (its bytes are compared, never its decoded value).
Change withValue(const QByteArray &data, const QString &section, const QString &key,
                 const QString &value);

} // namespace Ini
