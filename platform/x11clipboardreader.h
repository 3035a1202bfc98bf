#pragma once

#include "clipboard.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// Reads the X11 CLIPBOARD selection without waiting for its owner. The conversion runs on an X
// connection of this object's own, driven by the event loop, so that a slow, silent or vanishing
// owner costs the program nothing but a late or empty result. The text target is asked for as
// UTF8_STRING first; large texts come in the incremental (INCR) transfer.
//
// Each read asks on a window of its own. The window of a dropped read, or of one that gave up
// waiting, is kept until its owner is done with it, since an owner that writes to a window that is
// gone meets an X error, and some (xclip) end on it and take their clipboard content with them.
// Whatever the owner still sends there is thrown away.
class X11ClipboardReader : public QObject
{
    Q_OBJECT

public:
    // How long the owner may take for each answer, and for each piece of an incremental transfer.
    static constexpr int answerTimeoutMs = 5000;
    // How long the window of a dropped read waits for its owner to go on, and how many such
    // windows are kept; beyond that the oldest goes. An owner silent for longer is taken to have
    // given up on the window.
    static constexpr int retiredGraceMs = 60000;
    static constexpr qsizetype maxRetiredWindows = 16;
    // Text past this size is not kept: the label shows no more than the start of its first line.
    // The transfer still runs to its end so the owner is not left waiting. The bound holds for the
    // secret hint too, which is only ever compared with a six-byte word.
    static constexpr qsizetype maxTextBytes = 4096;
    // A list of targets is kept up to this size, far more than any owner offers.
    static constexpr qsizetype maxTargetsBytes = 64 * 1024;

    // A reader on the display named by $DISPLAY, or nullptr when that cannot be opened.
    static std::unique_ptr<X11ClipboardReader> open();
    ~X11ClipboardReader() override;

    // False once the connection to the X server is lost.
    bool isUsable() const;

    // Starts a read, dropping one under way; finished() gives the result.
    void read();
    // Drops the read under way, if any, without a result.
    void cancel();

Q_SIGNALS:
    void finished(const ClipboardText &text);

private:
    enum class Step
    {
        Targets,
        Hint,
        Text
    };

    struct Atoms
    {
        std::uint32_t clipboard = 0;
        std::uint32_t targets = 0;
        std::uint32_t incr = 0;
        std::uint32_t utf8String = 0;
        std::uint32_t textPlainUtf8 = 0;
        std::uint32_t text = 0;
        std::uint32_t passwordManagerHint = 0;
        std::uint32_t property = 0;
    };

    // The window of a dropped read, until its owner is done with it or falls silent.
    struct RetiredWindow
    {
        std::uint32_t window = 0;
        // The owner sends its answer in pieces.
        bool incremental = false;
        QDeadlineTimer silence;
    };

    X11ClipboardReader(xcb_connection_t *connection, std::uint32_t root, const Atoms &atoms);

    void processEvents();
    void selectionNotified(std::uint32_t property);
    void propertyNotified();
    void readProperty(bool first);
    qsizetype sizeBound() const;
    void timedOut();
    void retiredSelectionNotified(std::uint32_t window, std::uint32_t property);
    void retiredPropertyNotified(std::uint32_t window);
    qsizetype retiredIndex(std::uint32_t window) const;
    void destroyRetired(qsizetype index);
    void destroySilentRetired();
    void convert(Step step, std::uint32_t target);
    void stepDone();
    void stepRefused();
    void nextTextTarget();
    void finish(const ClipboardText &text);
    void clearRead();

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    Atoms m_atoms;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timeout;

    // The read under way; m_window is 0 when there is none.
    std::uint32_t m_window = 0;
    Step m_step = Step::Targets;
    std::uint32_t m_target = 0;
    bool m_incremental = false;
    std::uint32_t m_type = 0;
    std::uint8_t m_format = 0;
    QByteArray m_data;
    QList<std::uint32_t> m_textTargets;

    // Windows of dropped reads, oldest first; the timer goes off no later than the first of their
    // deadlines.
    QList<RetiredWindow> m_retired;
    QTimer m_retiredTimeout;
};
