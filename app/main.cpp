#include "clipboard.h"
#include "mainwindow.h"
#include "pictures.h"
#include "settingsstore.h"
#include "slotstore.h"
#include "version.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Quorrin"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(SLATEWICK_VERSION));
    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(SLATEWICK_APP_ID));
    QApplication::setWindowIcon(Pictures::windowIcon());

    SettingsStore settings(SettingsStore::userFilePath(QCoreApplication::applicationName()));
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    form.show();
    return QApplication::exec();
}
