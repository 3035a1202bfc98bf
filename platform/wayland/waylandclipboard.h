#pragma once

#include "clipboardtext.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

class PipeReader;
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
// The objects live on a Wayland connection of their own, dispatched on the GUI thread. The
// compositor queues a client's events while the client does not read them (stopped, say) and
// drops a client whose queue overflows: a burst of clipboard changes then costs only this
// connection, which is made again, and not Qt's, whose loss ends the program. (Qt's own data
// device hears of each change as well, but only while the program has the keyboard focus.)
// Copies made through Qt carry a format of ours that names the copy, so a read knows the
// selection for one of our copies, or for another program's, without asking ourselves for the data.
// Whether the clipboard holds our text is only ever known that way, from the selection the
// compositor announced last: never from the copy itself, which the compositor may have refused,
// nor from Qt, which answers with a refused copy as if the compositor had taken it.
//
// The owner sends the text through a pipe, read as the event loop goes (PipeReader), a bounded
// amount at each wake-up. A read gives its result as soon as the text it needs is in; the rest
// of the text, and that of a read dropped for a newer one, is read to its end within the
// transfer's bounds, so that the owner is not left waiting.
class WaylandClipboard : public QObject
{
    Q_OBJECT

public:
    // How long the owner of the selection may take to send the text a read needs.
    static constexpr int answerTimeoutMs = 5000;
    // Transfers read on to their end after their reads are over, beyond which the oldest goes.
    static constexpr qsizetype maxDrained = 16;

    // The selection on Qt's Wayland connection, or nullptr when Qt is not on Wayland.
    static std::unique_ptr<WaylandClipboard> open();
    ~WaylandClipboard() override;

    // Whether the compositor offers data-control, so that read() and the checks of copies work.
    // It stays so while the connection is made again.
    bool followsSelection() const { return m_dataControl; }

    // A format name that marks the next copy as ours.
    QString nextCopyMarker();
    // Whether the selection is the copy marked with marker.
    bool selectionMarked(const QString &marker) const;

    // After Qt has been asked to set the selection of a copy marked with marker: checks that the
    // compositor took it, and sets text through data-control when it refused. Without
    // data-control, copyHandled() says when the compositor has handled the copy.
    void confirmCopy(const QString &marker, const QString &text);

    // Starts a read of the selection for the display, dropping one under way; finished() gives
    // the result: the start of the text, or that it is a secret. A selection marked with
    // ownMarker is ownText, without a read. A read asked for before the compositor has told of
    // the selection gives nothing; changed() follows once it has.
    void read(const QString &ownMarker, const QString &ownText);
    // The same for a paste, alongside the display's: pasted() gives the whole text, secret or
    // not, or an empty one when there is none, or none in time, or one too long to paste.
    void readForPaste(const QString &ownMarker, const QString &ownText);
    // Drops the display's read under way, if any, without a result.
    void cancel();

Q_SIGNALS:
    // The selection changed, whichever program set it.
    void changed();
    void finished(const ClipboardText &text);
    void pasted(const ClipboardText &text);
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
    // A read under way, for the display or for a paste.
    struct Read
    {
        bool forPaste = false;
        // The transfer of the format asked for; null between the steps.
        PipeReader *pipe = nullptr;
        QByteArray format;
        // The selection carries the secret hint: of its text only whether it is empty is read.
        bool secret = false;
        QTimer timeout;
    };

    explicit WaylandClipboard(wl_display *qtDisplay);

    // Opens the connection of data-control, with its device; false where the compositor has none.
    bool connectDataControl();
    // Lets the connection and every object on it go. The transfers under way go on: their pipes
    // do not depend on it.
    void disconnectDataControl();
    void dispatch();
    void flush();
    // The compositor dropped the connection (it may drop a client that does not read): it is
    // made again, and the selection told anew.
    void reconnect();
    // The second step of a copy's check, on the connection of data-control.
    void checkCopyHere();

    static void offerFormat(void *data, zwlr_data_control_offer_v1 *offer, const char *format);
    static void dataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *);
    static void selection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *);
    static void finishedDevice(void *data, zwlr_data_control_device_v1 *);
    static void primarySelection(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *);
    static void sourceSend(void *data, zwlr_data_control_source_v1 *, const char *format, int fd);
    static void sourceCancelled(void *data, zwlr_data_control_source_v1 *source);
    static void copySeenByQt(void *data, wl_callback *callback, uint32_t);
    static void copyChecked(void *data, wl_callback *callback, uint32_t);
    static void selectionKnown(void *data, wl_callback *callback, uint32_t);

    bool selectionCarries(QByteArrayView format) const;
    void start(Read &read, const QString &ownMarker, const QString &ownText);
    void receive(Read &read, const QByteArray &format, qsizetype kept);
    // Receives the text in the first of the text formats the selection carries; false when it
    // carries none.
    bool receiveText(Read &read);
    void received(Read &read, const QByteArray &data);
    void finish(Read &read, const ClipboardText &text);
    // Ends the read without a result.
    void drop(Read &read);
    // Lets the transfer of the read's step go on to its end without it.
    void letGo(Read &read);
    void setOwnSelection(const QString &text);

    wl_display *m_qtDisplay;
    bool m_dataControl = false;
    wl_display *m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_reconnect;
    zwlr_data_control_manager_v1 *m_manager = nullptr;
    wl_seat *m_seat = nullptr;
    zwlr_data_control_device_v1 *m_device = nullptr;
    // Until the compositor has told of the selection at the start (and after a connection made
    // again), reads wait for changed().
    wl_callback *m_startCheck = nullptr;
    // Offers announced but not yet made the selection, and the selection's own.
    QList<Offer> m_announced;
    Offer m_selection;

    QByteArray m_markerStem;
    quint64 m_copies = 0;
    // A copy whose fate the compositor has yet to tell: the check waits for Qt's connection, then
    // for this one, which has heard of the selection by then.
    bool m_checking = false;
    wl_callback *m_qtCopyCheck = nullptr;
    wl_callback *m_copyCheck = nullptr;
    QString m_checkedMarker;
    QString m_checkedText;
    // The compositor has made that copy the selection since it was asked to.
    bool m_checkedTaken = false;
    // The selections set through data-control after refused copies, with their texts, until
    // the compositor lets them go; the last one set last.
    struct Source
    {
        zwlr_data_control_source_v1 *source = nullptr;
        QByteArray text;
    };
    QList<Source> m_sources;

    Read m_displayRead;
    Read m_pasteRead;
    // Transfers of reads that are over, oldest first.
    QList<PipeReader *> m_drained;
};
