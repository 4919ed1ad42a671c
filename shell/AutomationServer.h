// The automation server of the query program: queries registered under a name, run and
// read row by row by another program, either through the C functions of the automation
// library (mxi.h) or through macro command lines and the "Data" item of the session-bus
// server. No windows and no Qt here: the library and the bus server both sit on it.
//
// Every operation catches every failure: it never throws and never shows a message of
// its own (the engine and the destinations still report their own errors through
// Messages()). Operations answer 1 on success and 0 on failure unless said otherwise.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/MxServices.h"

namespace sorbelin {

class TIMxDataset;
class TMxQuery;

// One macro command line taken apart. `Name` is in upper case; empty for a blank line.
struct TMacroCommand {
  std::string Name;
  std::vector<std::string> Arguments;
  bool operator==(const TMacroCommand&) const = default;
};

// Takes one command line apart (spaces, tabs and a carriage return around the line are
// ignored). With a "(", the command is the text before the first "(" (in upper case,
// without surrounding spaces) and the rest is the argument part; only when that part
// ends with ")" does the command have arguments: the ")" removed, the part is split at
// every "," and each argument loses, at both ends, runs of spaces, then of single
// quotes, then of double quotes, then of spaces again; the first empty argument ends
// the list. Without "(", the whole line in upper case is the command. A comma always
// splits, even inside quotes: "LOAD(Q, 'a,b.mqr')" gives Q, a and b.mqr.
TMacroCommand ParseMacroCommand(std::string_view line);

// The length of the longest start of `text` of at most `maxBytes` bytes that does not
// end inside a UTF-8 character.
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

// A prompt that answers every parameter with the values stored with its control, for
// the servers, which have no window to ask the user with. The services' Prompt stays
// empty when no such server is started, and a query with a prompt then cannot run.
TPromptHandler StoredValuesPrompt();

class TQueryServer {
 public:
  TQueryServer();
  // Destroys every registered query (the engine must still be there).
  ~TQueryServer();
  TQueryServer(const TQueryServer&) = delete;
  TQueryServer& operator=(const TQueryServer&) = delete;

  // Opens a designer window on a new query through the services (OpenNewQueryWindow) in a
  // program with windows; 0 in a process without windows.
  int NewQuery();
  // Loads the file into a new query registered under `name` as written, with the login
  // handed to its data model; the first step becomes the current one. 0 when the name
  // is empty or already registered (without regard to case), or when the file cannot
  // be loaded or has no step ("La requête est vide").
  int LoadQuery(const std::string& name, const std::string& fileName, const std::string& userName,
                const std::string& password);
  // Asks for the parameters and runs every step; 0 when the prompt is cancelled, the run
  // fails, or a step or one of its destinations reported an error (LastError names them).
  int RunQuery(const std::string& name);
  // Moves the answer of the current step to its first / next row.
  int First(const std::string& name);
  int Next(const std::string& name);
  // 1 when the answer of the current step is past its last row, and also when the
  // query, the step or the answer is missing or on failure; 0 otherwise.
  int Eof(const std::string& name);
  // Copies the text of the column `index` (from 0) of the current row into `dest`, cut
  // to at most destSize - 1 bytes, never inside a UTF-8 character, and ended with a
  // zero. `dest` receives an empty text first (when destSize > 0) and stays empty on
  // failure.
  int GetField(const std::string& name, int index, char* dest, size_t destSize);
  // The number of columns of the current step's answer; 0 when there is none.
  int FieldCount(const std::string& name);
  // Makes step `stepNumber` the current one. Steps are numbered from 1, as the program
  // shows them ("Etape 1"): a deliberate choice, since numbering from the step after
  // the first (as an earlier interface did) leaves no way to select the first step.
  // 0 when there is no such step.
  int SetQueryStep(const std::string& name, int stepNumber);
  // Destroys the query and forgets its name; 0 when not registered.
  int CloseQuery(const std::string& name);

  // Runs every line of `text` as one command (see ParseMacroCommand):
  //   LOAD(name, file[, user[, password]])  registers the query under the name in upper case
  //   RUN(name)  CLOSE(name)  FIRST(name)  NEXT(name)
  //   GETEOF(name)     Data becomes "TRUE" when Eof answers 1, else "FALSE"
  //   GETRECORD(name)  for a registered query, Data becomes the texts of the columns of
  //                    the current row, one line each
  //   NEWQUERY
  // Unknown commands and commands without their required arguments are ignored.
  void ExecuteMacro(const std::string& text);

  // The "Data" item: the answer of the last GETEOF or GETRECORD. Its lines are joined
  // with "\n" (no final line end), so a column text holding a line end reads as two.
  const std::string& Data() const { return data_; }
  // Called each time a command gives Data its text, with that text (once per command,
  // even when the text is the same as before, so that a client waiting for the answer
  // of a command always hears of it).
  std::function<void(const std::string& data)> OnDataChanged;

  // Why the last call failed, translated (several lines for a run whose steps failed:
  // "step : error" each); empty when it succeeded.
  const std::string& LastError() const { return lastError_; }

  // The query registered under the name (without regard to case); none when unknown.
  TMxQuery* FindQuery(const std::string& name) const;
  // The names as registered, in registration order.
  std::vector<std::string> QueryNames() const;

 private:
  TIMxDataset* CurrentAnswer(const std::string& name) const;
  void SetData(std::string data);
  void RunCommand(const TMacroCommand& command);

  // 0, with the reason kept as LastError.
  int Fail(std::string message);
  int Missing(const std::string& name);

  std::vector<std::pair<std::string, std::unique_ptr<TMxQuery>>> queries_;
  std::string data_;
  std::string lastError_;
};

}  // namespace sorbelin
