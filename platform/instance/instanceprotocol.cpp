/*
 * Builds the sentences that go into a Failed answer. They are made anew on each call, so a
 * translated one follows the translator installed at that moment.
 */
#include "instanceprotocol.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace InstanceProtocol {

QString tooLong()
{
    return u"a request is at most %1 bytes long"_s.arg(SingleInstance::maxRequestBytes);
}

QString badSlotNumber()
{
    // The 8 is written out here and has to change together with slotCount.
    return u"copy takes one slot number, 1 to 8"_s;
}

QString stillStarting()
{
    return QCoreApplication::translate("SingleInstance", "Slatewick is still starting");
}

QString answerNotUnderstood()
{
    return QCoreApplication::translate(
        "SingleInstance", "the running Slatewick gave an answer that is not understood");
}

} // namespace InstanceProtocol
