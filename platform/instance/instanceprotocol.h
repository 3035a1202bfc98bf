#pragma once

// What the primary instance's two channels, the session bus and the local socket, have in common:
// the words of a request and the checks every request passes, whichever channel brought it.

#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QLatin1StringView>

#include <algorithm>
#include <limits>
#include <optional>

namespace InstanceProtocol {

inline constexpr QLatin1StringView copyAction{"copy"};
inline constexpr QLatin1StringView pasteAction{"paste"};
inline constexpr QLatin1StringView tokenKey{"activation-token"};
inline constexpr QLatin1StringView startupIdKey{"desktop-startup-id"};
// "copy" and "paste" name a slot as the user sees it, 1 to 8.
inline constexpr int slotCount = 8;
// A request is one short line; a peer that sends nothing within this time is cut off.
inline constexpr int requestTimeoutMs = 5000;

inline bool isSlotNumber(qint64 number)
{
    return number >= 1 && number <= slotCount;
}

// The action's name on either channel, for a request of a slot.
inline QString actionOf(InstanceRequest::Kind kind)
{
    return kind == InstanceRequest::Kind::Paste ? QString(pasteAction) : QString(copyAction);
}

// The kind of a slot's action; nothing for a name that is none.
inline std::optional<InstanceRequest::Kind> slotActionKind(const QString &name)
{
    if (name == copyAction)
        return InstanceRequest::Kind::Copy;
    if (name == pasteAction)
        return InstanceRequest::Kind::Paste;
    return std::nullopt;
}

inline InstanceAnswer failed(const QString &message)
{
    return {InstanceAnswer::Result::Failed, message};
}

QString tooLong();
QString badSlotNumber();
// What a secondary instance tells the user; in the user's language, unlike the words above, which
// only a peer of the protocol reads.
QString stillStarting();
QString answerNotUnderstood();

// What is left of a deadline for a call that waits, at least a millisecond: 0 and -1 mean other
// things to Qt's waits.
inline int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, std::numeric_limits<int>::max()));
}

} // namespace InstanceProtocol
