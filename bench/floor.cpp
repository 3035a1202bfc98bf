// The toolkit's floor: the least a Qt Widgets program needs to do what the main window does. A
// window of the same size with nine plain push buttons at the same places and captions given on the
// command line; a press puts the caption on the clipboard; a right-button press opens a plain
// dialog of the editor's size with a line edit and OK / Cancel at the same places, and OK writes
// the text with QSettings, syncs it to disk and sets the caption. A label shows the clipboard's
// text whenever the clipboard says it changed. No pictures, no timer, no checks.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <array>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Place
{
    int left, top;
};

// Button places in pixels, row by row.
constexpr std::array<Place, 9> places{{{8, 216},
                                       {104, 216},
                                       {200, 216},
                                       {8, 232},
                                       {104, 232},
                                       {200, 232},
                                       {8, 248},
                                       {104, 248},
                                       {200, 248}}};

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

void edit(QWidget *window, QSettings &settings, QPushButton *button, int index)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Floor, button %1"_s.arg(index + 1));
    dialog->setFixedSize(261, 74);
    auto *text = new QLineEdit(button->text(), dialog);
    text->setGeometry(32, 16, 105, 25);
    auto *ok = new QPushButton(u"OK"_s, dialog);
    ok->setGeometry(176, 16, 81, 25);
    auto *cancel = new QPushButton(u"Cancel"_s, dialog);
    cancel->setGeometry(176, 48, 81, 25);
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
    const QStringList captions = QApplication::arguments().mid(1);
    QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           u"/Floor.conf"_s,
                       QSettings::IniFormat);

    QWidget window;
    window.setWindowTitle(u"Floor"_s);
    window.setFixedSize(300, 276);

    auto *label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(160, 24, 129, 17);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, label,
                     [label, clipboard] { label->setText(clipboard->text()); });

    for (std::size_t i = 0; i < places.size(); ++i) {
        const int index = int(i);
        const QString caption = index < captions.size() ? captions.at(index) : u"?"_s;
        auto *button = new Button(caption, &window);
        button->onRightPress = [&window, &settings, button, index] {
            edit(&window, settings, button, index);
        };
        button->setGeometry(places[i].left, places[i].top, 97, 17);
        QObject::connect(button, &QPushButton::clicked, &window,
                         [button, clipboard] { clipboard->setText(button->text()); });
    }
    window.show();
    return QApplication::exec();
}
