#include "aboutwindow.h"

#include "accessiblerole.h"
#include "commandbutton.h"
#include "pictures.h"
#include "placement.h"
#include "taskbar.h"
#include "twips.h"
#include "version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStringView>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct LabelPlace
{
    QStringView name;
    QRect geometry;
    const char *text = nullptr; // in English; the window shows it in the user's language
    bool namesVersion = false;  // %1 in the text is the program's version
};

// Top to bottom; some boxes reach into the next one, so a text may fill its box only down to
// where the next label starts.
constexpr std::array<LabelPlace, 10> labelPlaces{{
    {u"lblDisclaimer", Twips::rect(120, 120, 3255, 705),
     QT_TRANSLATE_NOOP("AboutWindow",
                       "Slatewick %1 (Quorrin), written and drawn by the Slatewick contributors."),
     true},
    {u"Label1", Twips::rect(120, 840, 2055, 735),
     QT_TRANSLATE_NOOP("AboutWindow", "Reports and ideas: the project's issue tracker")},
    {u"Label2", Twips::rect(120, 1320, 2655, 255), QT_TRANSLATE_NOOP("AboutWindow", "usage:")},
    {u"Label3", Twips::rect(120, 1680, 1815, 255),
     QT_TRANSLATE_NOOP("AboutWindow", "1. click a button. ")},
    {u"Label4", Twips::rect(120, 1920, 3135, 255),
     QT_TRANSLATE_NOOP("AboutWindow", "2. enter a value and click ok.")},
    {u"Label5", Twips::rect(120, 2160, 3495, 255),
     QT_TRANSLATE_NOOP("AboutWindow", "3. click a button which has an assigned value.")},
    {u"Label6", Twips::rect(120, 2400, 3855, 375),
     QT_TRANSLATE_NOOP(
         "AboutWindow",
         "4. the value assigned to the button you just clicked is now in your clipboard. "
         "paste it to a desired destination.")},
    {u"Label7", Twips::rect(120, 2880, 3855, 495),
     QT_TRANSLATE_NOOP("AboutWindow", "5. right click a button which has an assigned value to "
                                      "change the value or to clear it.")},
    {u"Label8", Twips::rect(120, 3360, 3855, 855),
     QT_TRANSLATE_NOOP("AboutWindow",
                       "6. the values are kept for the next time you start the program.")},
    {u"Label9", Twips::rect(120, 3960, 3855, 735),
     QT_TRANSLATE_NOOP(
         "AboutWindow",
         "7. the line at the top of the window shows what is in your clipboard now.")},
}};

constexpr QRect image1Geometry = Twips::rect(3840, 240, 225, 1785);
constexpr QRect okGeometry = Twips::rect(120, 4800, 3900, 255);
constexpr QColor darkRed(128, 0, 0);
// Below this the notes stop being readable; a font that needs less is left to overflow.
constexpr int smallestPixelSize = 7;

} // namespace

AboutWindow::AboutWindow(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(u"frmAbout"_s);
    // A screen reader reads a dialog's description when it opens, as it reads a message box.
    AccessibleRole::declare(this, QAccessible::Dialog);
    // No caption bar shows it; the window manager's lists and the tests know the window by it.
    setWindowTitle(tr("About Slatewick"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(4155, 5310));
    m_background = Pictures::load(u"frmabout"_s, devicePixelRatio());

    // Labels first, so that they stack beneath the picture strip and the button.
    QPalette labelPalette = palette();
    labelPalette.setColor(QPalette::WindowText, darkRed);
    for (const LabelPlace &place : labelPlaces) {
        QString text = tr(place.text);
        if (place.namesVersion)
            text = text.arg(QLatin1StringView(SLATEWICK_VERSION));
        auto *label = new QLabel(text, this);
        label->setObjectName(place.name.toString());
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(place.geometry);
        label->setPalette(labelPalette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_labels.append(label);
    }
    fitLabelFont();
    QStringList notes;
    for (const QLabel *label : std::as_const(m_labels))
        notes.append(label->text().trimmed());
    setAccessibleDescription(notes.join(u'\n'));

    auto *image = new QLabel(this);
    image->setObjectName(u"Image1"_s);
    image->setGeometry(image1Geometry);
    image->setPixmap(Pictures::load(u"image1"_s, devicePixelRatio(), Pictures::Kept::ForScreen));
    image->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_okButton = new CommandButton(tr("OK"), this);
    m_okButton->setObjectName(u"cmdOK"_s);
    m_okButton->setGeometry(okGeometry);
    m_okButton->setDefault(true);
    m_okButton->setFocus(Qt::OtherFocusReason);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);

    // The native window is made here rather than through winId(), which would turn every widget
    // of the owner into a native window of its own.
    create();
    Taskbar::keepOut(windowHandle());
    Placement::centreOnScreen(this);
}

void AboutWindow::fitLabelFont()
{
    auto fitsAt = [this](int pixelSize) {
        QFont labelFont = font();
        labelFont.setPixelSize(pixelSize);
        for (QLabel *label : std::as_const(m_labels))
            label->setFont(labelFont);
        for (qsizetype i = 0; i < m_labels.size(); ++i) {
            const QLabel *label = m_labels.at(i);
            int room = label->height();
            if (i + 1 < m_labels.size())
                room = qMin(room, m_labels.at(i + 1)->y() - label->y());
            if (label->heightForWidth(label->width()) > room)
                return false;
        }
        return true;
    };
    int pixelSize = qMax(QFontInfo(font()).pixelSize(), smallestPixelSize);
    while (!fitsAt(pixelSize) && pixelSize > smallestPixelSize)
        --pixelSize;
    m_labelPixelSize = pixelSize;
}

void AboutWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Pictures::draw(painter, QPoint(0, 0), m_background);
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Enter and Esc are meant for this window as soon as it shows. The platform window becomes
    // visible only after this event, and some platforms activate only visible windows.
    m_okButton->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(
        this, [this] { activateWindow(); }, Qt::QueuedConnection);
}

void AboutWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Q_EMIT closed();
}

void AboutWindow::keyPressEvent(QKeyEvent *event)
{
    // OK is both the default and the cancel button.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        m_okButton->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
