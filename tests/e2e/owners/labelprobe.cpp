// Linked into the test build of the program only (slatewick-probed): each time MainWindow's Label1
// paints a text it has not reported yet, writes the label's text and geometry, and every text it
// has shown so far, as JSON to the file named by $SLATEWICK_LABEL_PROBE, replacing the file in one
// step. While a slot editor is open, the text of its box is in the file too ("editor"), and what
// its status line says ("status"), looked at every 20 ms. $SLATEWICK_ANSWER_TIMEOUT_MS and
// $SLATEWICK_TRANSFER_TIMEOUT_MS, when set, shorten how long the clipboard waits for an owner's
// answer and for a whole transfer, so that tests of owners that outlast them need not wait the
// full time. "hints" holds the tooltip and the accessible description of each slot's button.

#include "clipboard.h"
#include "clipboarddisplay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

class LabelProbe : public QObject
{
public:
    LabelProbe(QLabel *label, QString path)
        : QObject(label), m_label(label), m_path(std::move(path))
    {
        label->installEventFilter(this);
        m_editorWatch.setInterval(20);
        connect(&m_editorWatch, &QTimer::timeout, this, &LabelProbe::publish);
        m_editorWatch.start();
        publish();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint)
            publish();
        return false;
    }

private:
    void publish()
    {
        const QRect g = m_label->geometry();
        if (m_shown.isEmpty() || m_shown.last() != m_label->text())
            m_shown.append(m_label->text());
        const QJsonObject state{
            {u"shown"_s, m_shown},
            {u"text"_s, m_label->text()},
            {u"geometry"_s, QJsonArray{g.x(), g.y(), g.width(), g.height()}},
            {u"plain"_s, m_label->textFormat() == Qt::PlainText},
            {u"editor"_s, editorText<QLineEdit>(u"Text1"_s)},
            {u"status"_s, editorText<QLabel>(u"status"_s)},
            {u"hints"_s, slotHints()},
        };
        const QByteArray json = QJsonDocument(state).toJson(QJsonDocument::Compact);
        if (json == m_last)
            return;
        m_last = json;
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(json);
            file.commit();
        }
    }

    // The text of the open editor's control named name, or null.
    template <typename Control> static QJsonValue editorText(const QString &name)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == u"Dialog1" && window->isVisible()) {
                if (auto *control = window->findChild<Control *>(name))
                    return control->text();
            }
        }
        return QJsonValue::Null;
    }

    // [tooltip, accessible description] of each slot's button, by slot index.
    QJsonArray slotHints() const
    {
        QJsonArray hints;
        for (int slot = 0; slot < 8; ++slot) {
            const auto *button =
                m_label->window()->findChild<QAbstractButton *>(u"Command2_%1"_s.arg(slot));
            hints.append(button ? QJsonArray{button->toolTip(), button->accessibleDescription()}
                                : QJsonArray{});
        }
        return hints;
    }

    QLabel *m_label;
    QString m_path;
    QTimer m_editorWatch;
    QByteArray m_last;
    QJsonArray m_shown;
};

void attach()
{
    const QString path = qEnvironmentVariable("SLATEWICK_LABEL_PROBE");
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() != u"Form1")
            continue;
        if (auto *label = window->findChild<QLabel *>(u"Label1"_s)) {
            new LabelProbe(label, path);
            if (auto *display = window->findChild<ClipboardDisplay *>()) {
                bool ok = false;
                if (const int ms = qEnvironmentVariableIntValue("SLATEWICK_ANSWER_TIMEOUT_MS", &ok);
                    ok)
                    display->clipboard().setAnswerTimeout(std::chrono::milliseconds(ms));
                if (const int ms =
                        qEnvironmentVariableIntValue("SLATEWICK_TRANSFER_TIMEOUT_MS", &ok);
                    ok)
                    display->clipboard().setTransferTimeout(std::chrono::milliseconds(ms));
            }
            return;
        }
    }
    QTimer::singleShot(10, qApp, attach); // MainWindow is not there yet
}

void startProbe()
{
    // Runs for every application object; a later start hands its request over from a
    // QCoreApplication and shows no window to attach to.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app && !qEnvironmentVariableIsEmpty("SLATEWICK_LABEL_PROBE"))
        QTimer::singleShot(0, app, attach);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
