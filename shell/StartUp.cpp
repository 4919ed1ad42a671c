#include "StartUp.h"

#include "BDEDest.h"
#include "BDEIntf.h"
#include "DLLang.h"
#include "F_Errors.h"
#include "LocalTables.h"
#include "MxExceptions.h"
#include "MxGlob.h"
#include "MxIntf.h"
#include "MxQuery.h"
#include "MxTools.h"
#include "MxTranslate.h"
#include "U_Global.h"

namespace sorbelin {

const char* SorbelinVersion() { return SORBELIN_VERSION; }

std::string HelpFileName(const std::string& applicationName) {
  return WithBackslash(ProgramDir()) + applicationName.substr(0, 5) +
         (GlobalCreated() ? Global().LanguageCode() : std::string("En")) + ".HLP";
}

bool InitialiseProgram(const std::string& /*applicationName*/) {
  try {
    InstallModuleTranslation();  // the settings object's start makes the module's component
    if (!GlobalCreated()) CreateGlobal();
    RegisterBdeDriver();
    RegisterLocalTables();      // dBASE, Paradox and text tables of directory databases
    RegisterBdeDestinations();  // the engine's table and report destinations
    RegisterQueryClasses();  // the data model, destination and query classes
    TMxQueryGlobal& global = CreateQueryGlobal();
    try {
      global.LoadReferenceTables();
    } catch (const std::exception& error) {
      // a damaged file's own message ("Invalid stream format") does not say where it is
      throw EMxException(TranslateFormat("Les fichiers de référence de %s sont illisibles : %s",
                                         RootDir(), ExceptionMessage(error)));
    }
    global.PrivateQueryPath = Global().ReadStr(csPrivateQueryPath);
    LoadSQLFunctions(TMxQueryGlobal::ReferenceFilePath("SQLFUNC.MXF"));
    return true;
  } catch (const EMxAbort& error) {
    if (*error.what()) Messages().ShowError(error.what());
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
  }
  return false;
}

void FinaliseProgram() {
  DestroyQueryGlobal();
  SQLFunctions().Clear();
  DestroyDrivers();
  if (GlobalCreated()) DestroyGlobal();
}

}  // namespace sorbelin
