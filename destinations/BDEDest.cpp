/*
 * Implements the compiled-in destination drivers. The table drivers hand the whole result to the
 * dataset's DumpTable. The report writer driver reads a command from the installation settings,
 * splits it into an argument vector around the report file and starts the program.
 * GetBdeDestDriver maps exact names to new drivers, and RegisterBdeDestinations puts it in the
 * services under "QD32BDE", where ResolveDestDriver looks before loading any library.
 */
#include "destinations/BDEDest.h"

#include <filesystem>

#include "framework/F_Errors.h"
#include "framework/MxIniFile.h"
#include "framework/MxProcess.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"

namespace sorbelin {

namespace {

// The section RunReport reads for the Print, View and Edit commands.
constexpr const char* kReportSection = "ReportWriter";
// The one destination name the report writer's driver answers to.
constexpr const char* kReportDestination = "ReportSmith";

}  // namespace

void TMxTableDestDriver::Dump(TIMxDestProperties*, const std::string& fileName,
                              TIMxDataset* dataset) {
  // The dataset reports its own failures.
  if (dataset) dataset->DumpTable(fileName);
}

std::string ReportFileName(const std::string& fileName) {
  // Only the last path component is checked for a dot, so "reports.v2/sales" still becomes
  // "reports.v2/sales.rpt".
  std::string name = std::filesystem::path(fileName).filename().string();
  return name.find('.') == std::string::npos ? fileName + ".rpt" : fileName;
}

std::vector<std::string> ReportCommand(const std::string& command, const std::string& reportFile) {
  std::vector<std::string> arguments;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : command) {
    // The quote itself is dropped; setting inWord keeps an empty pair "" as an empty argument.
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) arguments.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) arguments.push_back(word);
  bool placed = false;
  for (std::string& argument : arguments)
    if (argument == "%1") {
      argument = reportFile;
      placed = true;
    }
  // Example: "rs.exe /p" with "a.rpt" gives {"rs.exe", "/p", "a.rpt"}.
  if (!placed && !arguments.empty()) arguments.push_back(reportFile);
  return arguments;
}

void TMxReportSmithDestDriver::RunReport(const char* key, const std::string& fileName, bool wait) {
  std::string command;
  try {
    // This is set before any check so that the catch can name the command. If reading the setting
    // throws, it stays empty and the shorter message is shown.
    command = Trim(Global().InstallIniFile().ReadString(kReportSection, key));
    std::string report = ReportFileName(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(report, error))
      throw EMxException(TranslateFormat("Le rapport %s n'existe pas", report));
    if (command.empty())
      throw EMxException(
          TranslateFormat("Aucune commande du générateur de rapports n'est définie (clé %s de la "
                          "section [%s] des réglages de l'installation)",
                          std::string(key), std::string(kReportSection)));
    std::string failure;
    // The failure text is raised so that the catch shows it with the destination and command.
    if (!StartProgram(ReportCommand(command, report), wait, failure)) throw EMxException(failure);
  } catch (const std::exception& error) {
    // An error, not a warning: a batch run counts it and does not end as a success.
    Messages().ShowError(
        command.empty() ? TranslateFormat("Erreur : la destination %s a échoué : %s",
                                          kReportDestination, ExceptionMessage(error))
                        : TranslateFormat("Erreur : la destination %s (commande %s) a échoué : %s",
                                          kReportDestination, command, ExceptionMessage(error)));
  }
}

void TMxReportSmithDestDriver::Print(TIMxDestProperties*, const std::string& fileName,
                                     TIMxDataset*) {
  // Print waits for the program to end; Edit and View do not wait.
  RunReport("Print", fileName, true);
}

void TMxReportSmithDestDriver::Edit(TIMxDestProperties*, const std::string& fileName,
                                    TIMxDataset*) {
  RunReport("Edit", fileName, false);
}

void TMxReportSmithDestDriver::View(TIMxDestProperties*, const std::string& fileName,
                                    TIMxDataset*) {
  RunReport("View", fileName, false);
}

TIMxDestDriver* GetBdeDestDriver(const std::string& destinationName) {
  if (destinationName == "Paradox") return new TMxParadoxDestDriver;
  if (destinationName == "dBASE") return new TMxdBASEDestDriver;
  if (destinationName == kReportDestination) return new TMxReportSmithDestDriver;
  return nullptr;
}

void RegisterBdeDestinations() {
  Services().DestDriverGetters.push_back({"QD32BDE", GetBdeDestDriver});
}

}  // namespace sorbelin
