#include "shell/CommandLineRun.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "datamodel/MxParams.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxCommandLine.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "query/MxQuery.h"
#include "shell/BatchProgress.h"

namespace sorbelin {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

TPromptHandler AnsweringPrompt(std::map<std::string, std::vector<std::string>> answers) {
  return [answers = std::move(answers)](TMxDataModel*, const std::string&,
                                        TMxParamControlList& controls, bool) {
    for (TMxParamControl* control : controls) {
      if (control->Kind() == ckLabel) continue;
      control->Answers.Clear();
      auto given = answers.find(UpperCaseAscii(control->ParamName()));
      if (given != answers.end()) {
        for (const std::string& value : given->second) control->Answers.Add(value);
      } else {
        for (int i = 0; i < control->Values().Count(); ++i)
          control->Answers.Add(control->Values()[i]);
      }
    }
    return true;
  };
}

bool IsBatchRun() {
  return SameText(StartParams().Values("EXE"), "TRUE") && StartParams().Count() > 0;
}

namespace {

// A switch of the start that only makes it silent (the first platform's server switches
// among them): accepted, and nothing else.
bool IsSilentSwitch(const std::string& argument) {
  for (const char* name :
       {"NOSPLASH", "SRV", "REGSERVER", "UNREGSERVER", "AUTOMATION", "EMBEDDING"})
    if ((argument[0] == '/' || argument[0] == '-') &&
        SameTextAscii(std::string_view(argument).substr(1), name))
      return true;
  return false;
}

// "/NAME" of letters, digits and "_" that names no file: a switch, not a path.
bool LooksLikeSlashSwitch(const std::string& argument) {
  if (argument.size() < 2 || argument[0] != '/') return false;
  for (size_t i = 1; i < argument.size(); ++i) {
    auto c = static_cast<unsigned char>(argument[i]);
    if (!std::isalnum(c) && c != '_') return false;
  }
  std::error_code ignored;
  return !std::filesystem::exists(argument, ignored);
}

bool TakesAnAnswer(const std::string& argument) {
  return argument.size() > 3 && argument[0] == '-' && (argument[1] | 0x20) == 'p' &&
         argument[2] == ':';
}

// A relative path of the command line means the directory the command was typed in: the
// program moves to its installation directory (or to -CurrentDir) when it starts.
std::string FromWhereTyped(const std::string& path, const std::string& currentDir) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code ignored;
  if (!currentDir.empty()) return (std::filesystem::path(currentDir) / path).lexically_normal();
  std::string absolute = std::filesystem::absolute(path, ignored).string();
  return absolute.empty() ? path : absolute;
}

}  // namespace

TBatchRequest ParseBatchArguments(const std::vector<std::string>& arguments) {
  TBatchRequest request;
  auto refuse = [&request](const char* format, const std::string& argument) {
    if (!request.Refusal.empty()) return;  // the first one is the one the user mends first
    request.Refusal = format;
    request.RefusedArgument = argument;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    const bool hasNext = i + 1 < arguments.size();
    // a switch that takes a value takes the next argument, whatever it looks like: a
    // value may begin with "-" (-P:Ecart -12) and never leaves its place to the query file
    auto value = [&](std::string& target) {
      if (hasNext)
        target = arguments[++i];
      else
        refuse("L'option %s attend une valeur.", argument);
    };
    if (TakesAnAnswer(argument)) {
      std::string answer;
      value(answer);
      if (!hasNext) continue;
      request.Answers[UpperCaseAscii(argument.substr(3))].push_back(answer);
      request.AnswerNames.push_back(argument.substr(3));
    } else if (SameTextAscii(argument, "/EXE") || IsSilentSwitch(argument)) {
      // the batch run itself; a batch run shows nothing at its start anyway
    } else if (SameTextAscii(argument, "-EXE")) {
      std::string exe;
      value(exe);
    } else if (SameTextAscii(argument, "-q")) {
      request.Quiet = true;
    } else if (SameTextAscii(argument, "-v")) {
      request.Verbose = true;
    } else if (SameTextAscii(argument, "-USER")) {
      value(request.UserName);
    } else if (SameTextAscii(argument, "-PASSWORD")) {
      value(request.Password);
    } else if (SameTextAscii(argument, "-dbeng")) {
      value(request.EngineName);
    } else if (SameTextAscii(argument, "-CurrentDir")) {
      value(request.CurrentDir);
    } else if (SameTextAscii(argument, "-PDF")) {
      // the directory may be left out: then the next argument is another switch or the
      // query file
      request.PdfRequested = true;
      if (hasNext) {
        const std::string& next = arguments[i + 1];
        if (next[0] != '-' && !LooksLikeSlashSwitch(next) && !EndsWithText(next, ".MQR"))
          request.PdfDirectory = arguments[++i];
      }
    } else if (argument[0] == '-' || LooksLikeSlashSwitch(argument)) {
      refuse("Option inconnue : %s", argument);
    } else if (request.QueryFile.empty()) {
      request.QueryFile = argument;
    } else {
      refuse("Une seule requête est exécutée à la fois : %s est de trop.", argument);
    }
  }
  if (request.QueryFile.empty()) refuse("Aucun fichier de requête n'est donné.", {});
  return request;
}

TBatchRequest BatchRequestFromCommandLine() {
  TBatchRequest request = ParseBatchArguments(CommandLineArgs());
  request.CurrentDir = FromWhereTyped(request.CurrentDir, {});
  if (!request.CurrentDir.empty()) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(request.CurrentDir, ignored))
      if (request.Refusal.empty()) {
        request.Refusal = "Le répertoire %s (-CurrentDir) n'existe pas.";
        request.RefusedArgument = request.CurrentDir;
      }
  }
  request.QueryFile = FromWhereTyped(request.QueryFile, request.CurrentDir);
  request.PdfDirectory = FromWhereTyped(request.PdfDirectory, request.CurrentDir);
  if (request.UserName.empty()) request.UserName = Environment("SORBELIN_USER");
  if (request.Password.empty()) request.Password = Environment("SORBELIN_PASSWORD");
  // What the rest of the program reads of the command line (the engine, the directory)
  // is this reading of it, so that no value is taken twice for different things.
  std::vector<std::string> canonical = {"/EXE", request.QueryFile};
  if (!request.EngineName.empty())
    canonical.insert(canonical.end(), {"-dbeng", request.EngineName});
  if (!request.CurrentDir.empty())
    canonical.insert(canonical.end(), {"-CurrentDir", request.CurrentDir});
  SetCommandLine(canonical);
  StartParams().Parse(canonical);
  return request;
}

std::string ReportPdfPath(const std::string& directory, const std::string& queryFile,
                          const std::string& stepName) {
  auto safe = [](std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
  };
  std::string queryName = std::filesystem::path(queryFile).stem().string();
  return (std::filesystem::path(directory) / (safe(queryName) + "-" + safe(stepName) + ".pdf"))
      .string();
}

namespace {

// Prints a step's report: on the default printer unless a PDF directory was asked for
// or there is no printer, else into that directory (by default the user's query
// directory); says on standard output where a PDF went. A failure is an error of the
// run, which goes on with the next step.
void PrintStepReport(const TBatchRequest& request, TMxQueryStep& step, TIMxDataset& answer) {
  if (!Services().PrintReport) {
    Messages().ShowError(
        TranslateFormat("%s : ce programme ne sait pas imprimer les rapports", step.GetName()));
    return;
  }
  auto* report = dynamic_cast<const TQuickRep*>(step.QuickReport.get());
  if (!report) return;
  try {
    TMxQuery* query = step.Query();
    std::string title = query ? query->Caption() : std::string();
    if (!request.PdfRequested && Services().PrintReport(*report, answer, title, std::string()))
      return;
    // the user's query directory; without one, the query's own, never the installation
    // (where the program runs)
    std::string directory =
        request.PdfDirectory.empty() ? Global().PrivateQueryPath() : request.PdfDirectory;
    if (directory.empty())
      directory = std::filesystem::path(request.QueryFile).parent_path().string();
    std::string path = ReportPdfPath(directory, request.QueryFile, step.GetName());
    Services().PrintReport(*report, answer, title, path);
    std::cout << TranslateFormat("Rapport écrit dans %s", path) << std::endl;
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
  }
}

}  // namespace

int RunBatch(const TBatchRequest& request) {
  ClearInterrupt();
  TInterruptSignals signals(CancelEngineWork);
  TBatchProgress progress(Messages(), TBatchProgress::StyleFor(request.Quiet));
  progress.SetVerbose(request.Verbose);
  auto interrupted = [&progress] {
    progress.Interrupted();
    int signal = InterruptSignal();
    return bsInterrupted + (signal != 0 ? signal : SIGINT);
  };
  // a batch run never waits for a login dialog
  bool loginAsked = false;
  auto login = [&loginAsked](const std::string&, std::string&, std::string&) -> bool {
    loginAsked = true;
    throw EMxException(Translate(
        "Identifiant requis : donnez -USER et -PASSWORD, ou SORBELIN_USER et SORBELIN_PASSWORD"));
  };
  // the run's own answers and messages, for the run only
  TServicesScope services;
  services->Prompt = AnsweringPrompt(request.Answers);
  services->Login = login;
  services->MessageHandler = &progress;

  std::unique_ptr<TMxQuery> query;
  try {
    query = TMxQuery::LoadForRun(request.QueryFile, request.UserName, request.Password);
  } catch (const std::exception& error) {
    if (InterruptRequested()) return interrupted();
    std::string message = ExceptionMessage(error);
    if (!message.empty()) Messages().ShowError(message);
    bool refused = loginAsked || message == Translate("Accès refusé.");
    return refused ? bsLoginRefused : bsLoadFailed;
  }
  // An answer for a parameter the query does not ask (a typo: -P:Vile) would leave the
  // stored answer in place and run for the wrong city: the command line is refused.
  for (const std::string& name : request.AnswerNames) {
    bool asked = false;
    for (TMxParamControl* control : *query->ParamControls)
      asked = asked || (control->Kind() != ckLabel && SameText(control->ParamName(), name));
    if (!asked) {
      Messages().ShowError(TranslateFormat("-P:%s : la requête %s n'a pas de paramètre de ce nom.",
                                           name, request.QueryFile));
      return bsUsage;
    }
  }
  // What loading reported and got past (a set naming a group the model no longer has) is
  // on standard error already; only what goes wrong in the run itself fails it.
  TErrorCapture runErrors;
  query->OnProgress = [&progress](TMxItem*, const std::string& text) { progress.Step(text); };
  query->OnPrintReport = [&request](TMxQueryStep& step, TIMxDataset& answer) {
    PrintStepReport(request, step, answer);
  };
  try {
    query->Run();
  } catch (const std::exception& error) {
    // an interruption ends the run from wherever it was, with whatever error that gave
    if (!InterruptRequested()) {
      Messages().ShowError(ExceptionMessage(error));
      return loginAsked ? bsLoginRefused : bsRunErrors;
    }
  }
  query.reset();
  progress.Finish();
  if (InterruptRequested()) return interrupted();
  // a data source that refused its login asked the question during the run
  if (loginAsked) return bsLoginRefused;
  if (!runErrors.Errors().empty()) return bsRunErrors;
  std::cout << Translate("Impression terminée.") << std::endl;
  return bsDone;
}

}  // namespace sorbelin
