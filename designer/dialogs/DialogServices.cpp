#include "designer/dialogs/DialogServices.h"

#include "designer/dialogs/AsciiProperties.h"
#include "designer/dialogs/ExcelProperties.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/Password.h"
#include "framework/MxServices.h"

namespace sorbelin {

void InstallDialogServices(TMxServices& services) {
  services.Login = AskLogin;
  services.RelocateFile = RelocateMissingFile;
  services.EditTextFile = EditTextFileProperties;
  services.EditExcelDestination = EditExcelDestProperties;
}

}  // namespace sorbelin
