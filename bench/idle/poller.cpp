// The baseline of the idle benchmark: a label that shows the clipboard's text, read through Qt
// every 100 ms whether or not anything changed.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setFixedSize(129, 17);
    label.setWindowTitle(u"poller"_s);
    label.show();

    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, &label, [&label] {
        label.setText(QGuiApplication::clipboard()->text().section(u'\n', 0, 0).left(512));
    });
    timer.start();
    return QApplication::exec();
}
