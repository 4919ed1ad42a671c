/*
 * Fills the core's services object with the windows' answers: the login prompt, the relocation
 * question for a missing file, and the properties windows of the text file and Excel destinations,
 * each keyed by its library and destination name.
 */
#include "designer/dialogs/DialogServices.h"

#include "designer/dialogs/AsciiProperties.h"
#include "designer/dialogs/ExcelProperties.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Password.h"
#include "destinations/MxDest.h"
#include "framework/MxServices.h"

namespace sorbelin {

void InstallDialogServices(TMxServices& services) {
  services.Login = AskLogin;
  services.RelocateFile = RelocateMissingFile;
  // the destinations' properties windows: one line each, under the library and destination
  RegisterDestinationWindow<TTextFileWindowRequest>(services, kTextFileLibrary,
                                                    kTextFileDestination, EditTextFileProperties);
  RegisterDestinationWindow<TExcelDestChoice>(services, kOfficeLibrary, kExcelDestination,
                                              EditExcelDestProperties);
}

}  // namespace sorbelin
