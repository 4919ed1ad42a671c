// The query program's batch run: "Sorb32 /EXE query.MQR" runs a query file without any
// window, answers its prompt from the command line or from the values stored with the
// prompt, sends every destination of every step and reports on the standard streams.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/MxServices.h"

namespace sorbelin {

// Exit statuses of a batch run, one per kind of failure.
enum TBatchStatus : int {
  bsDone = 0,          // every step ran; "Impression terminée."
  bsRunErrors = 1,     // the run failed, or a step or a destination reported an error
  bsUsage = 2,         // the command line asks for no batch run
  bsStartFailed = 3,   // the installation could not be initialised (reference files)
  bsLoadFailed = 4,    // the query or its data model could not be loaded
  bsLoginRefused = 5,  // the data model asks for a login and none was given, or it was refused
  // Interrupted by a signal: 128 and the signal's number, as a shell reports a process the
  // signal ended (130 for SIGINT, 143 for SIGTERM).
  bsInterrupted = 128,
};

// What the command line gives a batch run.
struct TBatchRequest {
  std::string QueryFile;
  std::string UserName;  // -USER, else the environment variable SORBELIN_USER
  std::string Password;  // -PASSWORD, else SORBELIN_PASSWORD (prefer the variable: the
                         // process list shows arguments)
  // Prompt answers by parameter name in upper case: "-P:Ville Paris -P:Ville Lyon".
  std::map<std::string, std::vector<std::string>> Answers;
  std::vector<std::string> AnswerNames;  // the names as typed, for messages
  bool Quiet = false;                    // -q: no progress, only the messages
  bool Verbose = false;                  // -v: the procedure and class of each procedure error too
  // -PDF DIR: every printed report is written as a PDF file into DIR instead of going to
  // the printer. Without it, a machine without a printer writes them into the user's
  // query directory.
  std::string PdfDirectory;
  bool PdfRequested = false;
  std::string EngineName;  // -dbeng NAME
  std::string CurrentDir;  // -CurrentDir DIR
  // A command line the batch run refuses: the message's format (a dictionary key with
  // one "%s") and the argument it names; empty when the command line reads.
  std::string Refusal;
  std::string RefusedArgument;
};

// The PDF file of a step's report in a directory: DIR/<query file's name>-<step name>.pdf,
// a separator in either name written as "_".
std::string ReportPdfPath(const std::string& directory, const std::string& queryFile,
                          const std::string& stepName);

// A prompt without window: each control bound to a parameter of `answers` (names in
// upper case) takes those values, every other control the values stored with it.
TPromptHandler AnsweringPrompt(std::map<std::string, std::vector<std::string>> answers);

// The batch run's reading of its arguments: /EXE or -EXE VALUE, one query file, and the
// switches it knows (-USER, -PASSWORD, -P:NAME, -dbeng, -CurrentDir each with the next
// argument as value, whatever it looks like; -PDF with an optional directory; -q; the
// switches that only make a start silent). An unknown switch, a switch without its value,
// a second query file or none at all is a Refusal, the first met.
TBatchRequest ParseBatchArguments(const std::vector<std::string>& arguments);
// The request of the process's command line and environment: ParseBatchArguments, a
// -CurrentDir that is no directory refused, relative paths made absolute from where the
// command was typed (or -CurrentDir), the login from the environment when the command
// line gives none; the process's command line and start parameters become this reading.
// Taken before the program starts, since the start changes the current directory.
TBatchRequest BatchRequestFromCommandLine();
// Whether the command line asks for a batch run: EXE is TRUE and there is at least one
// start parameter.
bool IsBatchRun();
// Runs the request (the program is initialised); messages go through the message
// interface, the success text to standard output. Answers the exit status. SIGINT and
// SIGTERM interrupt the run: the engine's work is cancelled, the files being written are
// dropped (the previous ones stay as they were) and the status says which signal it was.
int RunBatch(const TBatchRequest& request);

}  // namespace sorbelin
