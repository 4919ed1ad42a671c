// The administration program: the data model windows where a display is available (the
// windows library, loaded then), the command-line help and version otherwise.
#include <iostream>
#include <string>
#include <vector>

#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "shell/CommandLineRun.h"
#include "shell/ProgramLibraries.h"
#include "shell/StartUp.h"

using namespace sorbelin;

namespace {

// Writes the usage text: to standard output for --help, and to standard error when no display can
// be found; the only options it lists are --help and --version.
void PrintUsage(std::ostream& out) {
  out << Translate("Usage : SorbAdm32 [MODELE.MDD]") << "\n\n"
      << Translate("Ouvre la fenêtre du modèle de données, sur le modèle nommé s'il y en a un.")
      << "\n\n"
      << Translate("Options :") << "\n"
      << "  --help, --version\n";
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  std::vector<std::string> arguments = CommandLineArgs();
  // The version is written before any translation is started, so nothing is destroyed before this
  // return and no installation is read.
  if (HasArgument(arguments, "--version")) {
    std::cout << "SorbAdm32 " << SorbelinVersion() << "\n";
    return 0;
  }
  if (HasArgument(arguments, "--help")) {
    StartTranslationForHelp();
    PrintUsage(std::cout);
    DestroyGlobal();
    return 0;
  }
  // With a display, the windows library runs the whole program and its status becomes the exit
  // status; no settings object is started here first.
  if (DisplayAvailable())
    return RunProgramLibrary(kWindowsLibrary, kAdminProgramWindowsEntry, argc, argv);
  // Without a display, the usage and the reason go to standard error, and the run ends with the
  // usage status, as after a bad command line.
  StartTranslationForHelp();
  PrintUsage(std::cerr);
  std::cerr << "\n"
            << Translate(
                   "Aucun affichage n'est disponible (DISPLAY, WAYLAND_DISPLAY ou "
                   "QT_QPA_PLATFORM) : les fenêtres ne peuvent pas s'ouvrir.")
            << "\n";
  DestroyGlobal();
  return bsUsage;
}
