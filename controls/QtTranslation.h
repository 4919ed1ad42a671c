// Qt's own texts (the standard buttons of message boxes, the file and print dialogs) in the
// interface's language. Qt speaks English by itself; a French interface loads Qt's French
// translation (qtbase_fr.qm, from Qt's translations directory: Debian package
// qt6-translations-l10n).
#pragma once

namespace sorbelin {

// Installs Qt's French translation in the application when `french`, removes it
// otherwise. Answers whether Qt's texts are now French: false when the translation is not
// installed on this machine, and Qt's dialogs then stay English.
bool UseQtTranslation(bool french);

}  // namespace sorbelin
