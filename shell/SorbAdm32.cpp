// The administration program: the data model windows where a display is available, the
// command-line help and version otherwise.
#include <iostream>
#include <string>
#include <vector>

#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "shell/CommandLineRun.h"
#include "shell/StartUp.h"
#include "shell/windows/AdminProgram.h"

using namespace sorbelin;

namespace {

void PrintUsage(std::ostream& out) {
  out << Translate("Usage : SorbAdm32 [MODELE.MDD]") << "\n\n"
      << Translate("Ouvre la fenêtre du modèle de données, sur le modèle nommé s'il y en a un.")
      << "\n\n"
      << Translate("Options :") << "\n"
      << "  --help, --version\n";
}

// The usage in the user's language needs the settings object, whose start makes the
// module's translation component; a failed start leaves the texts in French.
void StartTranslation() {
  try {
    Services().MakeTranslationComponent = CreateModuleLang;
    CreateGlobal();
  } catch (const std::exception&) {  // the usage is shown all the same
  }
}

bool HasArgument(const std::vector<std::string>& arguments, const std::string& wanted) {
  for (const std::string& argument : arguments)
    if (argument == wanted) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  std::vector<std::string> arguments = CommandLineArgs();
  if (HasArgument(arguments, "--version")) {
    std::cout << "SorbAdm32 " << SorbelinVersion() << "\n";
    return 0;
  }
  if (HasArgument(arguments, "--help")) {
    StartTranslation();
    PrintUsage(std::cout);
    DestroyGlobal();
    return 0;
  }
  if (DisplayAvailable()) return RunAdminProgramWindows(argc, argv);
  StartTranslation();
  PrintUsage(std::cerr);
  std::cerr << "\n"
            << Translate(
                   "Aucun affichage n'est disponible (DISPLAY, WAYLAND_DISPLAY ou "
                   "QT_QPA_PLATFORM) : les fenêtres ne peuvent pas s'ouvrir.")
            << "\n";
  DestroyGlobal();
  return bsUsage;
}
