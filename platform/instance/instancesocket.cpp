/*
 * Turns requests and answers into single lines of compact JSON and back, without touching a socket
 * itself. A sender uses requestLine() and then readAnswer(); the receiving side uses readRequest()
 * and then answerLine(). The two halves of each pair share keys and words, so a change in one
 * needs its counterpart in the other.
 */
#include "instancesocket.h"

#include "instanceprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;
using namespace InstanceProtocol;

namespace {

QString answerWord(InstanceAnswer::Result result)
{
    switch (result) {
    case InstanceAnswer::Result::Done:
        return u"done"_s;
    case InstanceAnswer::Result::Empty:
        return u"empty"_s;
    case InstanceAnswer::Result::Busy:
        return u"busy"_s;
    case InstanceAnswer::Result::Failed:
        break;
    }
    // Outside the switch, so that a value which matches no case still gives a word the reader
    // knows.
    return u"failed"_s;
}

} // namespace

namespace InstanceSocket {

QByteArray requestLine(const InstanceRequest &request)
{
    QJsonObject object;
    if (request.kind != InstanceRequest::Kind::Activate) {
        object.insert(u"request"_s, actionOf(request.kind));
        // Slots count from 0 inside the program and from 1 on the wire: slot 0 is sent as 1, and
        // readRequest() takes the 1 off again.
        object.insert(u"slot"_s, request.slot + 1);
    } else {
        object.insert(u"request"_s, u"activate"_s);
    }
    if (!request.activationToken.isEmpty())
        object.insert(tokenKey, request.activationToken);
    if (!request.startupId.isEmpty())
        object.insert(startupIdKey, request.startupId);
    // Compact JSON holds no raw newline, and one inside a string is escaped, so the newline added
    // here is the only one and marks the end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::variant<InstanceRequest, InstanceAnswer> readRequest(const QByteArray &line)
{
    // A line that does not parse gives an empty object, so it ends below as an unknown request.
    const QJsonObject object = QJsonDocument::fromJson(line.trimmed()).object();
    InstanceRequest request;
    request.activationToken = object.value(tokenKey).toString();
    request.startupId = object.value(startupIdKey).toString();
    const QString kind = object.value(u"request"_s).toString();
    if (kind == u"activate"_s)
        return request;
    const std::optional<InstanceRequest::Kind> slotKind = slotActionKind(kind);
    if (!slotKind)
        return failed(u"unknown request"_s);
    const QJsonValue number = object.value(u"slot"_s);
    // A missing slot, a string or a fraction such as 2.5 becomes 0, which isSlotNumber() refuses.
    const int slotNumber = number.isDouble() ? number.toInt(0) : 0;
    if (!isSlotNumber(slotNumber))
        return failed(badSlotNumber());
    request.kind = *slotKind;
    request.slot = slotNumber - 1;
    return request;
}

QByteArray answerLine(const InstanceAnswer &answer)
{
    QJsonObject reply{{u"answer"_s, answerWord(answer.result)}};
    if (!answer.message.isEmpty())
        reply.insert(u"message"_s, answer.message);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

InstanceAnswer readAnswer(const QByteArray &line)
{
    const QJsonObject reply = QJsonDocument::fromJson(line.trimmed()).object();
    const QString word = reply.value(u"answer"_s).toString();
    if (word == u"done"_s)
        return InstanceAnswer{};
    if (word == u"empty"_s)
        return InstanceAnswer{InstanceAnswer::Result::Empty, {}};
    if (word == u"busy"_s)
        return InstanceAnswer{InstanceAnswer::Result::Busy, {}};
    // Any other word, and a line that is not JSON, counts as a failure, with an empty message if
    // none came.
    return failed(reply.value(u"message"_s).toString());
}

} // namespace InstanceSocket
