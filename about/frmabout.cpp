/*
 * Builds a fixed-size frameless window whose mouse and key input both end in one button's click,
 * which calls close() and so emits unloaded.
 */
#include "frmabout.h"

#include "commandbutton.h"
#include "twips.h"

#include <QCloseEvent>
#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

frmAbout::frmAbout(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(u"frmAbout"_s);
    // Qt deletes the window after an accepted close, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips::size(4155, 5310));

    m_okButton = new CommandButton(u"OK"_s, this);
    m_okButton->setObjectName(u"cmdOK"_s);
    m_okButton->setGeometry(Twips::rect(120, 4800, 3900, 255));
    m_okButton->setFocus(Qt::OtherFocusReason);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);
}

void frmAbout::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Deletion comes after this handler returns, so directly connected receivers can still use the
    // window.
    Q_EMIT unloaded();
}

void frmAbout::keyPressEvent(QKeyEvent *event)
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
