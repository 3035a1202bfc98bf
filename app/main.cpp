#include "clipboard.h"
#include "globalshortcuts.h"
#include "mainwindow.h"
#include "pictures.h"
#include "settingsstore.h"
#include "slotaccessibility.h"
#include "slotstore.h"
#include "translations.h"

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
    Translations::install(app);
    SlotAccessibility::install();

    // The texts are kept under the store's own name, whatever the program is called.
    SettingsStore settings(SettingsStore::userFilePath(u"Quorrin"_s));
    SlotStore slotStore(settings);
    Clipboard clipboard;
    MainWindow form(slotStore, clipboard);
    GlobalShortcuts shortcuts;
    QObject::connect(&shortcuts, &GlobalShortcuts::bound, &form, &MainWindow::setShortcutHint);
    QObject::connect(&shortcuts, &GlobalShortcuts::activated, &form, [&form](int slot) {
        // A refused press is heard, as a click on a disabled window would be.
        if (form.copyForRequest(slot) != MainWindow::OutsideCopy::Copied)
            QApplication::beep();
    });
    form.show();
    // Once the window is on its way: the shortcuts' round trips need not delay it.
    QMetaObject::invokeMethod(&shortcuts, &GlobalShortcuts::start, Qt::QueuedConnection);
    return QApplication::exec();
}
