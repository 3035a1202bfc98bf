#include "clipboard.h"
#include "mainwindow.h"
#include "pictures.h"
#include "settingsstore.h"
#include "slotstore.h"
#include "waylandclipboard.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    WaylandClipboard::choosePlatform();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Quorrin"_s);
    QCoreApplication::setApplicationVersion(u"1.00"_s);
    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(u"io.github.slatewick.Slatewick"_s);
    QApplication::setWindowIcon(Pictures::windowIcon());

    SettingsStore settings(SettingsStore::userFilePath(QCoreApplication::applicationName()));
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    form.show();
    return QApplication::exec();
}
