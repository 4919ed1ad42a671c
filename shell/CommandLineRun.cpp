#include "shell/CommandLineRun.h"

#include <algorithm>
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

TBatchRequest BatchRequestFromCommandLine() {
  TBatchRequest request;
  request.QueryFile = StartParams().Values("Param0");
  // The program moves to its installation directory when it starts (or to -CurrentDir);
  // a query named relative to where the user typed the command is found there, not in
  // the installation.
  if (!request.QueryFile.empty() && request.QueryFile[0] != '/' &&
      StartParams().Values("CurrentDir").empty()) {
    std::error_code ignored;
    std::string absolute = std::filesystem::absolute(request.QueryFile, ignored).string();
    if (!absolute.empty()) request.QueryFile = absolute;
  }
  request.Quiet = SameText(StartParams().Values("Q"), "TRUE");
  // "-PDF DIR" (the start parameters keep the switch without its value when the value
  // is missing: TRUE)
  request.PdfRequested = !StartParams().Values("PDF").empty();
  if (request.PdfRequested) {
    request.PdfDirectory = StartParams().Values("PDF");
    if (SameText(request.PdfDirectory, "TRUE")) request.PdfDirectory.clear();
    if (!request.PdfDirectory.empty() && request.PdfDirectory[0] != '/' &&
        StartParams().Values("CurrentDir").empty()) {
      std::error_code ignored;
      std::string absolute = std::filesystem::absolute(request.PdfDirectory, ignored).string();
      if (!absolute.empty()) request.PdfDirectory = absolute;
    }
  }
  request.UserName = StartParams().Values("USER");
  request.Password = StartParams().Values("PASSWORD");
  if (request.UserName.empty()) request.UserName = Environment("SORBELIN_USER");
  if (request.Password.empty()) request.Password = Environment("SORBELIN_PASSWORD");
  // every "-P:NAME VALUE" pair, in order, repeated names giving several values
  std::vector<std::string> arguments = CommandLineArgs();
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() > 3 && (argument[0] == '-') && (argument[1] | 0x20) == 'p' &&
        argument[2] == ':') {
      request.Answers[UpperCaseAscii(argument.substr(3))].push_back(arguments[i + 1]);
      ++i;
    }
  }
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
