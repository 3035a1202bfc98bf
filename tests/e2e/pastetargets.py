"""Other programs to paste into, for the paste tests. Each prints "text HEX" (what it holds, its
UTF-8 in hex) on standard output each time that changes, until it is closed or killed.

    python3 pastetargets.py gtk TITLE    a GTK 3 entry in a window titled TITLE
    python3 pastetargets.py tk TITLE     a Tk entry
    python3 pastetargets.py qt5 TITLE    a Qt 5 line edit (PyQt5)
    python3 pastetargets.py tty PATH [TITLE]
                                         what the terminal it runs in receives (run it in xterm
                                         -e), written to PATH after a line "ready"; TITLE, where
                                         given, is asked of the terminal for its window
"""

import os
import sys
import termios
import tty


def say(text):
    sys.stdout.write("text %s\n" % text.encode().hex())
    sys.stdout.flush()


def gtk(title):
    import gi
    gi.require_version("Gtk", "3.0")
    from gi.repository import Gtk
    window = Gtk.Window(title=title)
    entry = Gtk.Entry()
    entry.connect("changed", lambda e: say(e.get_text()))
    window.add(entry)
    window.set_default_size(400, 40)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


def tk(title):
    import tkinter
    root = tkinter.Tk()
    root.title(title)
    value = tkinter.StringVar()
    value.trace_add("write", lambda *_: say(value.get()))
    entry = tkinter.Entry(root, textvariable=value, width=60)
    entry.pack()
    entry.focus_set()
    root.mainloop()


def qt5(title):
    from PyQt5.QtWidgets import QApplication, QLineEdit
    app = QApplication([sys.argv[0]])
    edit = QLineEdit()
    edit.setWindowTitle(title)
    edit.setMaxLength(1 << 20)
    edit.resize(400, 40)
    edit.textChanged.connect(say)
    edit.show()
    app.exec_()


def terminal(path, title=None):
    """Raw mode, so that a line of any length comes through at once, and nothing is echoed; what
    arrives goes to path, as it is received."""
    if title is not None:
        # A terminal with no option for its title takes it from its program (OSC 2).
        sys.stdout.write("\033]2;%s\007" % title)
        sys.stdout.flush()
    fd = sys.stdin.fileno()
    tty.setraw(fd)
    termios.tcflush(fd, termios.TCIFLUSH)
    received = b""
    with open(path, "w") as out:
        out.write("ready\n")
        out.flush()
        while True:
            data = os.read(fd, 65536)
            if not data:
                return
            received += data
            try:
                text = received.decode()
            except UnicodeDecodeError:
                continue  # the rest of a character is on its way
            out.write("text %s\n" % text.encode().hex())
            out.flush()


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "gtk":
        gtk(sys.argv[2])
    elif kind == "tk":
        tk(sys.argv[2])
    elif kind == "qt5":
        qt5(sys.argv[2])
    elif kind == "tty":
        terminal(*sys.argv[2:4])
    else:
        sys.exit("unknown kind %r" % kind)
