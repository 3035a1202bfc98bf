// storewriter store FILE SLOT TEXT
//     Stores one slot. On failure prints the error and exits with 1.
// storewriter burst FILE SLOT PREFIX COUNT [PADDING]
//     Stores PREFIX1, PREFIX2, ... up to PREFIXCOUNT (for ever when COUNT is 0), each followed by
//     PADDING times 'x', and prints "started" after the first store.
// storewriter hold FILE
//     Takes the file's lock, prints "locked" and keeps it until its input closes.

#include "settingsstore.h"
#include "slotstore.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QString &message)
{
    QTextStream(stderr) << message << Qt::endl;
    return 1;
}

int store(SlotStore &slots, int slot, const QString &text)
{
    const WriteResult result = slots.store(slot, text);
    return result.ok() ? 0 : fail(result.error);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    SettingsStore settings(args.value(2));
    SlotStore slots(settings);
    QTextStream out(stdout);

    if (mode == u"store" && args.size() == 5)
        return store(slots, args[3].toInt(), args[4]);

    if (mode == u"burst" && args.size() >= 6) {
        const int slot = args[3].toInt();
        const long long count = args[5].toLongLong();
        const QString padding(args.value(6).toInt(), u'x');
        for (long long i = 1; count == 0 || i <= count; ++i) {
            if (const int failed = store(slots, slot, args[4] + QString::number(i) + padding))
                return failed;
            if (i == 1)
                out << "started" << Qt::endl;
        }
        return 0;
    }

    if (mode == u"hold" && args.size() == 3) {
        QLockFile lock(args[2] + u".lock"_s);
        if (!lock.lock())
            return fail(u"cannot lock"_s);
        out << "locked" << Qt::endl;
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }

    return fail(u"usage: storewriter store|burst|hold FILE ..."_s);
}
