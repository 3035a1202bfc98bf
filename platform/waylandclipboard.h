#pragma once

#include "clipboardtext.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
struct wl_callback;
struct wl_display;
struct wl_seat;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

// The seat's clipboard selection as the Wayland compositor sees it, through the data-control
// protocol (wlr-data-control-unstable-v1). A compositor tells its ordinary clients of the selection
// only while they have the keyboard focus, and refuses a selection set without a fresh input
// serial; data-control reports every change, whoever has the focus, and sets a selection without a
// serial.
//
// The objects live on Qt's own Wayland connection, so their events come on the GUI thread in order
// with Qt's. Copies made through Qt carry a format of ours that names the copy, so a read knows the
// selection for one of our copies, or for another program's, without asking ourselves for the data.
class WaylandClipboard : public QObject
{
    Q_OBJECT

public:
    // How long the owner of the selection may take to send its text.
    static constexpr int answerTimeoutMs = 5000;
    static constexpr qsizetype maxTextBytes = ClipboardText::maxShownBytes;

    // Chooses Qt's platform before the application starts, unless the user did: a Wayland session
    // whose compositor offers no data-control runs the program through XWayland when it has one,
    // where the selection is bridged to X11 programs whatever has the focus; every other Wayland
    // session runs it natively.
    static void choosePlatform();

    // Whether the windows get their title bars from the window system: always on X11 and on
    // Wayland compositors that offer xdg-decoration. Elsewhere (weston, mutter's native clients)
    // a client draws its own. Asked once, after the application has started.
    static bool compositorDrawsTitleBars();

    // The selection on Qt's Wayland connection, or nullptr when Qt is not on Wayland.
    static std::unique_ptr<WaylandClipboard> open();
    ~WaylandClipboard() override;

    // Whether the compositor offers data-control, so that read() and the checks of copies work.
    bool followsSelection() const { return m_device != nullptr; }

    // A format name that marks the next copy as ours.
    QString nextCopyMarker();
    // Whether the selection is the copy marked with marker.
    bool selectionMarked(const QString &marker) const;

    // After Qt has been asked to set the selection of a copy marked with marker: checks that the
    // compositor took it, and sets text through data-control when it refused. Without
    // data-control, copyHandled() says when the compositor has handled the copy.
    void confirmCopy(const QString &marker, const QString &text);

    // Starts a read of the selection, dropping one under way; finished() gives the result. A
    // selection marked with ownMarker is ownText, without a read.
    void read(const QString &ownMarker, const QString &ownText);
    // Drops the read under way, if any, without a result.
    void cancel();

Q_SIGNALS:
    // The selection changed, whichever program set it.
    void changed();
    void finished(const ClipboardText &text);
    // The compositor has handled the last copy given to confirmCopy(), without data-control.
    // Whether it took it shows only in Qt's report of a new selection, which comes before this
    // to a program that has the keyboard focus.
    void copyHandled();

private:
    struct Offer
    {
        zwlr_data_control_offer_v1 *offer = nullptr;
        QList<QByteArray> formats;
    };
    struct Transfer;

    WaylandClipboard(wl_display *display, zwlr_data_control_manager_v1 *manager, wl_seat *seat);

    static void offerFormat(void *data, zwlr_data_control_offer_v1 *offer, const char *format);
    static void dataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *);
    static void selection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *);
    static void finishedDevice(void *data, zwlr_data_control_device_v1 *);
    static void primarySelection(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *);
    static void sourceSend(void *data, zwlr_data_control_source_v1 *, const char *format, int fd);
    static void sourceCancelled(void *data, zwlr_data_control_source_v1 *source);
    static void copyChecked(void *data, wl_callback *callback, uint32_t);

    bool selectionCarries(QByteArrayView format) const;
    void receive(const QByteArray &format);
    // Receives the text in the first of the text formats the selection carries; false when it
    // carries none.
    bool receiveText();
    void received();
    void finish(const ClipboardText &text);
    void setOwnSelection(const QString &text);

    wl_display *m_display;
    zwlr_data_control_manager_v1 *m_manager;
    wl_seat *m_seat;
    zwlr_data_control_device_v1 *m_device = nullptr;
    // Offers announced but not yet made the selection, and the selection's own.
    QList<Offer> m_announced;
    Offer m_selection;

    QByteArray m_markerStem;
    quint64 m_copies = 0;
    // A copy whose fate the compositor has yet to tell.
    wl_callback *m_copyCheck = nullptr;
    QString m_checkedMarker;
    QString m_checkedText;
    // The selection set through data-control after a refused copy, and its text.
    zwlr_data_control_source_v1 *m_source = nullptr;
    QByteArray m_sourceText;

    // The read under way.
    std::unique_ptr<Transfer> m_transfer;
    QTimer m_timeout;
};
