// A Qt program to paste into, for the paste tests: a window titled "Qt target" with one line edit,
// which writes its text to standard output, in UTF-8, each time it changes, one line each
// (line breaks as \n).
//   qttarget.exe

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Qt target"));
    auto *edit = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString &text) {
        QString line = text;
        line.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
        std::printf("text %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    });
    window.resize(400, 80);
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
