// The query program: its windows where a display is available, the batch run of a query
// file (/EXE, never any window nor the window toolkit), the session-bus server and the
// command-line help. The windows and the session-bus server are libraries the program
// loads when it needs them (shell/ProgramLibraries.h): it links no Qt itself.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/F_Errors.h"
#include "framework/MxCommandLine.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "shell/CommandLineRun.h"
#include "shell/ProgramLibraries.h"
#include "shell/StartUp.h"

using namespace sorbelin;

namespace {

void PrintUsage(std::ostream& out) {
  out << Translate("Usage : Sorb32 /EXE REQUETE.MQR [options]") << "\n\n"
      << Translate("Exécute la requête sans fenêtre et envoie chaque destination de chaque étape.")
      << "\n\n"
      << Translate("Options :") << "\n";
  // the switches with their translated argument words, the descriptions in one column
  const struct {
    std::string Switch, Description;
  } options[] = {
      {"-USER " + Translate("NOM"),
       Translate("l'utilisateur du modèle de données (ou SORBELIN_USER)")},
      {"-PASSWORD " + Translate("MOT"),
       Translate("son mot de passe (de préférence SORBELIN_PASSWORD)")},
      {"-P:" + Translate("PARAM VALEUR"),
       Translate("la réponse à un paramètre ; répétée pour plusieurs valeurs")},
      {"-dbeng " + Translate("NOM"), Translate("le moteur de bases de données (BDE, ODBC, PG)")},
      {"-PDF " + Translate("REPERTOIRE"),
       Translate("écrit les rapports imprimés en PDF dans ce répertoire")},
      {"-q", Translate("sans progression sur la sortie d'erreur (les erreurs restent affichées)")},
      {"-v", Translate("avec chaque erreur, la procédure et la classe de l'erreur")},
      {"--dbus-server",
       Translate("sert les requêtes sur le bus de session (org.sorbelin.Sorb32) jusqu'à SIGTERM")},
      {"--help, --version", {}},
  };
  size_t width = 0;
  for (const auto& option : options) width = std::max(width, Utf8Length(option.Switch));
  for (const auto& option : options) {
    out << "  " << option.Switch;
    if (!option.Description.empty())
      out << std::string(width - Utf8Length(option.Switch) + 3, ' ') << option.Description;
    out << "\n";
  }
  out << "\n"
      << Translate(
             "Codes de sortie : 0 terminé, 1 erreurs pendant l'exécution, 2 ligne de "
             "commande incorrecte, 3 installation illisible, 4 requête ou modèle "
             "introuvable, 5 identifiant manquant ou refusé.")
      << "\n"
      << Translate(
             "Interrompue par SIGINT (Ctrl-C) ou SIGTERM, l'exécution s'arrête avec le code 130 "
             "ou 143 et laisse les fichiers précédents tels quels.")
      << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  std::vector<std::string> arguments = CommandLineArgs();
  if (HasArgument(arguments, "--version")) {
    StartTranslationForHelp();  // for a message if the version cannot be written
    std::cout << "Sorb32 " << SorbelinVersion() << "\n";
    int status = StatusAfterOutput(0);
    DestroyGlobal();
    return status;
  }
  if (HasArgument(arguments, "--help")) {
    StartTranslationForHelp();
    PrintUsage(std::cout);
    int status = StatusAfterOutput(0);
    DestroyGlobal();
    return status;
  }
  if (HasArgument(arguments, "--dbus-server")) {
    if (!InitialiseProgram(kQueryProgramName)) {
      FinaliseProgram();
      return bsStartFailed;
    }
    int status = RunProgramLibrary(kBusLibrary, kQueryBusServerEntry, argc, argv);
    FinaliseProgram();
    return status;
  }
  if (!IsBatchRun()) {
    if (DisplayAvailable())
      return RunProgramLibrary(kWindowsLibrary, kQueryProgramWindowsEntry, argc, argv);
    // no display to open windows on: what may be run without one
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
  TBatchRequest request = BatchRequestFromCommandLine();
  // A command line that does not read, or an engine that nobody has, is said before
  // anything starts, with the usage; a scheduled job gets the usage status.
  RegisterBdeDriver();
  const std::string engine = request.EngineName.empty() ? "" : "QD32" + request.EngineName;
  if (!request.Refusal.empty() || (!engine.empty() && !UnknownEngineText(engine).empty())) {
    StartTranslationForHelp();
    std::cerr << (request.Refusal.empty()
                      ? UnknownEngineText(engine)
                      : TranslateFormat(request.Refusal, request.RefusedArgument))
              << "\n\n";
    PrintUsage(std::cerr);
    DestroyGlobal();
    return bsUsage;
  }
  if (!InitialiseProgram(kQueryProgramName)) {
    FinaliseProgram();
    return bsStartFailed;
  }
  int status = 0;
  {
    TOnDemandReportPrinting printing;
    status = RunBatch(request);
  }
  // said while the translation is still there
  status = StatusAfterOutput(status);
  FinaliseProgram();
  return status;
}
