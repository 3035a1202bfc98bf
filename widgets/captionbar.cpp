#include "captionbar.h"

#include "accessiblerole.h"
#include "wayland/compositor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int closeSize = CaptionBar::barHeight - 4;
constexpr int textMargin = 6;

} // namespace

int CaptionBar::install(QWidget *window)
{
    if (Compositor::drawsTitleBars())
        return 0;
    attach(window);
    return barHeight;
}

CaptionBar *CaptionBar::attach(QWidget *window)
{
    // Qt drops the frameless hint from flags that ask for a title, so the type stays alone.
    window->setWindowFlags((window->windowFlags() & Qt::WindowType_Mask) | Qt::FramelessWindowHint);
    if (window->layout()) {
        // The layout, and the size it gives the window, keep clear of the window's margins.
        QMargins margins = window->contentsMargins();
        margins.setTop(margins.top() + barHeight);
        window->setContentsMargins(margins);
    } else {
        const QSize client = window->size();
        for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow())
                child->move(child->pos() + QPoint(0, barHeight));
        }
        window->setFixedSize(client.width(), client.height() + barHeight);
    }
    auto *bar = new CaptionBar(window);
    bar->setGeometry(0, 0, window->width(), barHeight);
    window->installEventFilter(bar);
    return bar;
}

bool CaptionBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        setGeometry(0, 0, window()->width(), barHeight);
    return false;
}

QString CaptionBar::shownCaption() const
{
    return m_shown;
}

CaptionBar::CaptionBar(QWidget *window) : QWidget(window), m_close(new QToolButton(this))
{
    setObjectName(u"CaptionBar"_s);
    AccessibleRole::declare(this, QAccessible::TitleBar);
    setFont(QApplication::font());
    m_close->setObjectName(u"CaptionClose"_s);
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    connect(m_close, &QToolButton::clicked, window, &QWidget::close);
    connect(window, &QWidget::windowTitleChanged, this, &CaptionBar::layOut);
}

void CaptionBar::resizeEvent(QResizeEvent *)
{
    m_close->setGeometry(width() - closeSize - 2, (height() - closeSize) / 2, closeSize, closeSize);
    layOut();
}

void CaptionBar::layOut()
{
    // Centred on the whole strip where it fits beside the close button, else as far left as
    // needed; elided only when even the room left of the button is too small.
    const QString caption = window()->windowTitle();
    const QRect room(textMargin, 0, m_close->x() - 2 * textMargin, height());
    const int wanted = fontMetrics().horizontalAdvance(caption);
    int left = (width() - wanted) / 2;
    left = std::min(left, room.right() + 1 - wanted);
    left = std::max(left, room.left());
    m_textRect = QRect(left, 0, room.right() + 1 - left, height());
    m_shown = fontMetrics().elidedText(caption, Qt::ElideRight, m_textRect.width());
    // What the strip shows, for screen readers and the tests that read it as one does.
    setAccessibleName(m_shown);
    update();
}

bool CaptionBar::event(QEvent *event)
{
    // A child widget hears of its window's activation as these (only the window itself gets an
    // ActivationChange); the strip is drawn active or not by it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void CaptionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool active = isActiveWindow();
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(active ? 115 : 105));
    painter.setPen(palette().color(QPalette::Window).darker(140));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    painter.setPen(
        palette().color(active ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter, m_shown);
}

void CaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}
