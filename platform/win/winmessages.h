#pragma once

#include <QString>

// Messages of the command line (the help, a wrong option, an answer of the running Slatewick) where
// the user who started this Windows program sees them. A program of the GUI subsystem has no
// console of its own and its standard streams lead nowhere unless redirected. A message goes:
// - to the standard stream that was handed over (a file, a pipe), as UTF-8;
// - else to the console of the program that started this one (cmd, PowerShell), as UTF-16, on a
//   line of its own after the prompt that the console already shows;
// - else, started from Explorer or a shortcut, into a message box.
namespace WinMessages {

enum class Kind
{
    Information, // standard output; a message box with the information icon
    Error,       // standard error; a message box with the error icon
};

void show(Kind kind, const QString &text);

// The text as a message box shows it readably: the aligned columns of a help text, which a
// proportional font does not keep, turned into an option's line and its description on the next,
// indented with a tab.
QString forMessageBox(const QString &text);

} // namespace WinMessages
