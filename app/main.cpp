#include "clipboard.h"
#include "mainwindow.h"
#include "pictures.h"
#include "slotstore.h"
#ifdef Q_OS_WIN
#include "registrystore.h"
#else
#include "settingsstore.h"
#endif

#include <QApplication>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Quorrin"_s);
    QCoreApplication::setApplicationVersion(u"1.00"_s);
    // The desktop entry and the icon installed with the program go by this id.
    QGuiApplication::setDesktopFileName(u"io.github.slatewick.Slatewick"_s);
    QApplication::setWindowIcon(Pictures::windowIcon());

#ifdef Q_OS_WIN
    RegistryStore settings(RegistryStore::userKeyPath(QCoreApplication::applicationName()));
#else
    SettingsStore settings(SettingsStore::userFilePath(QCoreApplication::applicationName()));
#endif
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    form.show();
    return QApplication::exec();
}
