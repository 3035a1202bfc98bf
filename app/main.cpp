#include "clipboard.h"
#include "mainwindow.h"
#include "pictures.h"
#include "settingsstore.h"
#include "slotstore.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Task bars and screen readers show the application name (on X11 it is the window class).
    QCoreApplication::setApplicationName(u"Slatewick"_s);
    QCoreApplication::setApplicationVersion(u"1.00"_s);
    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(u"io.github.slatewick.Slatewick"_s);
    QApplication::setWindowIcon(Pictures::windowIcon());

    // The texts are kept under the store's own name, whatever the program is called.
    SettingsStore settings(SettingsStore::userFilePath(u"Quorrin"_s));
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    form.show();
    return QApplication::exec();
}
