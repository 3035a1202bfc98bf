#pragma once

#include "singleinstance.h"

#include <memory>

// The primary instance of a session: the board and what it is built on (the store of the texts,
// the clipboard, the desktop-wide shortcuts), answering the requests of secondary instances. The
// static functions are the way there: a later start sends its request to the primary instance and
// ends.
class Application
{
public:
    // Builds the parts and answers the instance's requests; QApplication runs, and this process is
    // the primary instance.
    explicit Application(SingleInstance &instance);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Shows the board and does what this start's own request asks (--copy).
    void start(const InstanceRequest &request);

private:
    struct Parts;

    // A secondary instance's request, with the rules of the desktop for the activation.
    InstanceAnswer handleRequest(const InstanceRequest &request);
    // A desktop-wide shortcut of a slot was pressed: the copy one, or the paste one.
    void copyShortcutPressed(int slot);
    void pasteShortcutPressed(int slot);
    // Copies a slot and pastes it where the keyboard is, for --paste; the paste itself may come
    // later, once the user has let go of the keys.
    InstanceAnswer pasteForRequest(int slot);

    std::unique_ptr<Parts> m_parts;
};
