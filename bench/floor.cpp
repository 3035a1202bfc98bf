// The toolkit's floor: the least a Qt Widgets program needs to do what the main window does. A
// window of the same size with nine plain push buttons at the same places and captions given on the
// command line; a press puts the caption on the clipboard; a right-button press opens a plain
// dialog of the editor's size with a line edit and OK / Cancel at the same places, and OK writes
// the text with QSettings, syncs it to disk and sets the caption. A label shows the clipboard's
// text whenever the clipboard says it changed. No pictures, no timer, no checks.
//
//   floor LAYOUT [CAPTION...]
// LAYOUT is the layout the tests use (bench.py writes it from tests/e2e/layout.py), as JSON with
// sizes [width, height] and rectangles [x, y, width, height] in pixels: "window", "label",
// "buttons" (nine rectangles, row by row), "editor", "text", "ok", "cancel". The captions go to
// the buttons in that order; a button without one shows "?".

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

QRect rectOf(const QJsonValue &value)
{
    const QJsonArray v = value.toArray();
    return {v.at(0).toInt(), v.at(1).toInt(), v.at(2).toInt(), v.at(3).toInt()};
}

QSize sizeOf(const QJsonValue &value)
{
    const QJsonArray v = value.toArray();
    return {v.at(0).toInt(), v.at(1).toInt()};
}

class Button : public QPushButton
{
public:
    using QPushButton::QPushButton;

    std::function<void()> onRightPress;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton && onRightPress)
            onRightPress();
        else
            QPushButton::mousePressEvent(event);
    }
};

void edit(QWidget *window, const QJsonObject &layout, QSettings &settings, QPushButton *button,
          int index)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Floor, button %1"_s.arg(index + 1));
    dialog->setFixedSize(sizeOf(layout[u"editor"_s]));
    auto *text = new QLineEdit(button->text(), dialog);
    text->setGeometry(rectOf(layout[u"text"_s]));
    auto *ok = new QPushButton(u"OK"_s, dialog);
    ok->setGeometry(rectOf(layout[u"ok"_s]));
    auto *cancel = new QPushButton(u"Cancel"_s, dialog);
    cancel->setGeometry(rectOf(layout[u"cancel"_s]));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, text, button, index, &settings] {
        settings.setValue(u"FastDialName/%1"_s.arg(index), text->text());
        settings.sync();
        button->setText(text->text());
        dialog->close();
    });
    dialog->show();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2)
        qFatal("usage: floor LAYOUT [CAPTION...]");
    const QJsonObject layout = QJsonDocument::fromJson(arguments.at(1).toUtf8()).object();
    const QJsonArray places = layout[u"buttons"_s].toArray();
    const QStringList captions = arguments.mid(2);
    QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           u"/Floor.conf"_s,
                       QSettings::IniFormat);

    QWidget window;
    window.setWindowTitle(u"Floor"_s);
    window.setFixedSize(sizeOf(layout[u"window"_s]));

    auto *label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rectOf(layout[u"label"_s]));
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, label,
                     [label, clipboard] { label->setText(clipboard->text()); });

    for (qsizetype index = 0; index < places.size(); ++index) {
        const QString caption = index < captions.size() ? captions.at(index) : u"?"_s;
        auto *button = new Button(caption, &window);
        button->onRightPress = [&window, &layout, &settings, button, index] {
            edit(&window, layout, settings, button, int(index));
        };
        button->setGeometry(rectOf(places.at(index)));
        QObject::connect(button, &QPushButton::clicked, &window,
                         [button, clipboard] { clipboard->setText(button->text()); });
    }
    window.show();
    return QApplication::exec();
}
