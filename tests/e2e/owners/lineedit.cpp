// A Qt line edit in a window of its own, for the paste tests: another program to paste into. It
// prints "text HEX" (the line's UTF-8, in hex) each time the line changes, until it is closed.
//
//   slatewick-lineedit TITLE

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TITLE\n", argv[0]);
        return 2;
    }
    QLineEdit edit;
    edit.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    edit.setMaxLength(1 << 20);
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString &text) {
        std::printf("text %s\n", text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    edit.show();
    return QApplication::exec();
}
