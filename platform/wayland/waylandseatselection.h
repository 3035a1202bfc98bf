#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_offer;
struct wl_data_source;
struct wl_display;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;

// The seat's selection through a data device of the program's own, on Qt's connection, where the
// compositor has no data-control. Qt answers from a text it set itself for as long as the
// compositor has not told it the text was replaced, and a compositor that refused the text never
// tells: this device sees what the compositor holds, which it tells a program while that program
// has the keyboard focus, and offers texts of its own, known by a format of their own.
class WaylandSeatSelection : public QObject
{
    Q_OBJECT

public:
    // On Qt's Wayland connection; nullptr elsewhere, and where the compositor has no seat or no
    // data device manager.
    static std::unique_ptr<WaylandSeatSelection> open();
    ~WaylandSeatSelection() override;

    // Offers text as the selection, with the empty format marker besides; asked with the serial
    // of the last input event the seat has sent this program. Whether the compositor took it shows
    // once it tells this program of the selection.
    void copy(const QString &text, const QByteArray &marker);

    // Whether the selection the compositor told of last carries format.
    bool selectionCarries(const QByteArray &format) const;

Q_SIGNALS:
    // The compositor told of the selection (a new one, or the one it holds as the program gets
    // the keyboard focus).
    void changed();

private:
    WaylandSeatSelection(wl_display *display, wl_seat *seat, wl_data_device_manager *manager);

    static void capabilities(void *data, wl_seat *seat, uint32_t capabilities);
    // Each event that carries a serial.
    static void sawSerial(WaylandSeatSelection *self, uint32_t serial) { self->m_serial = serial; }
    static void keyboardEnter(void *data, wl_keyboard *, uint32_t serial, struct wl_surface *,
                              struct wl_array *);
    static void keyboardKey(void *data, wl_keyboard *, uint32_t serial, uint32_t, uint32_t,
                            uint32_t);
    static void pointerEnter(void *data, wl_pointer *, uint32_t serial, struct wl_surface *,
                             int32_t, int32_t);
    static void pointerButton(void *data, wl_pointer *, uint32_t serial, uint32_t, uint32_t,
                              uint32_t);
    static void offerFormat(void *data, wl_data_offer *offer, const char *format);
    static void dataOffer(void *data, wl_data_device *, wl_data_offer *offer);
    static void selection(void *data, wl_data_device *, wl_data_offer *offer);
    static void sourceSend(void *data, wl_data_source *source, const char *format, int fd);
    static void sourceCancelled(void *data, wl_data_source *source);

    struct Offer
    {
        wl_data_offer *offer = nullptr;
        QSet<QByteArray> formats;
    };
    struct Source
    {
        wl_data_source *source = nullptr;
        QByteArray text;
        QByteArray marker;
    };

    wl_display *m_display;
    wl_seat *m_seat;
    wl_data_device_manager *m_manager;
    wl_data_device *m_device = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    wl_pointer *m_pointer = nullptr;
    uint32_t m_serial = 0;
    QList<Offer> m_offers; // announced, not yet the selection
    Offer m_selection{nullptr, {}};
    QList<Source> m_sources;
};
