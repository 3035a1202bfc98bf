#pragma once

class QCoreApplication;

// The program's texts and Qt's own (the text box's context menu, the message box's buttons) in
// the user's language, as the desktop names it through LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
// English, the language of the source, needs nothing loaded.
namespace Translations {

void install(QCoreApplication &app);

} // namespace Translations
