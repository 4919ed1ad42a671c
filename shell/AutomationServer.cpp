/*
 * Lets another program load, run and read queries by name. TQueryServer owns each query in a list
 * of name and pointer pairs, searched without regard to case. Every public operation clears
 * LastError, works on the named query's current step and its answer, and turns a caught exception
 * into 0 while keeping the message. A client loads a query, runs it, moves through its rows with
 * First and Next until Eof, and reads them with GetField and FieldCount. Macro text goes line by
 * line through ParseMacroCommand to RunCommand, which calls the same operations and publishes the
 * GETEOF and GETRECORD answers through SetData.
 */
#include "shell/AutomationServer.h"

#include <algorithm>
#include <cstring>

#include "drivers/MxIntf.h"
#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "query/MxQuery.h"
#include "shell/CommandLineRun.h"

namespace sorbelin {

namespace {

// Removes the runs of `c` at both ends.
std::string_view StripRuns(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string_view StripLine(std::string_view text) {
  constexpr std::string_view blanks = " \t\r";
  size_t first = text.find_first_not_of(blanks);
  // A line of blanks alone gives an empty view, which parses as a command with an empty name.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

TMacroCommand ParseMacroCommand(std::string_view line) {
  TMacroCommand command;
  line = StripLine(line);
  // Only the first "(" separates the name from the arguments; any later one stays inside an
  // argument.
  size_t open = line.find('(');
  if (open == std::string_view::npos) {
    command.Name = UpperCaseAscii(line);
    return command;
  }
  command.Name = UpperCaseAscii(StripRuns(line.substr(0, open), ' '));
  std::string_view rest = line.substr(open + 1);
  // For "RUN(Q", the name is RUN with no argument, and RunCommand then ignores the line.
  if (rest.empty() || rest.back() != ')') return command;  // an unclosed list gives nothing
  rest.remove_suffix(1);
  for (;;) {
    size_t comma = rest.find(',');
    std::string_view argument = rest.substr(0, comma);
    // The order matters: for the argument " 'Q1' ", the spaces go first, then the quotes, giving
    // Q1. Quotes are stripped as runs, so ''x'' also gives x.
    argument = StripRuns(StripRuns(StripRuns(StripRuns(argument, ' '), '\''), '"'), ' ');
    // An empty argument ends the list, so "F(a,,b)" gives only a.
    if (argument.empty()) break;
    command.Arguments.emplace_back(argument);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return command;
}

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // For "aé", whose bytes are 61 C3 A9, and maxBytes 2, text[2] is a continuation byte, so the
  // length drops to 1 and only "a" is kept; text[length] always lies inside the text, because here
  // maxBytes is smaller than the size.
  size_t length = maxBytes;
  // text[length] is the first byte left out: a continuation byte there means the cut
  // falls inside a character, which then goes as a whole
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

TPromptHandler StoredValuesPrompt() { return AnsweringPrompt({}); }

// ================================================================ the server

TQueryServer::TQueryServer() = default;

TQueryServer::~TQueryServer() {
  // the last registered first: a later query may read an earlier one's views
  while (!queries_.empty()) {
    try {
      queries_.pop_back();
    } catch (...) {  // a destructor that fails still leaves the list one shorter
    }
  }
}

TMxQuery* TQueryServer::FindQuery(const std::string& name) const {
  // The first name that matches without regard to case wins; LoadQuery refuses any name FindQuery
  // already finds, so there is at most one match.
  for (const auto& [registered, query] : queries_)
    if (SameText(registered, name)) return query.get();
  return nullptr;
}

std::vector<std::string> TQueryServer::QueryNames() const {
  std::vector<std::string> names;
  for (const auto& entry : queries_) names.push_back(entry.first);
  return names;
}

TIMxDataset* TQueryServer::CurrentAnswer(const std::string& name) const {
  TMxQuery* query = FindQuery(name);
  // Null comes back for an unknown query, for a query without a current step, and for a step whose
  // Answer is null because it has not run yet.
  if (!query || !query->CurrentStep) return nullptr;
  return query->CurrentStep->Answer();
}

int TQueryServer::NewQuery() {
  lastError_.clear();
  // a query program with windows opens a designer on a new query; without windows there
  // is nothing to open it in
  if (const auto& open = Services().OpenNewQueryWindow) {
    open();
    return 1;
  }
  return Fail(
      Translate("Ce programme n'a pas de fenêtres : une nouvelle requête s'ouvre "
                "dans le programme de requêtes avec ses fenêtres."));
}

int TQueryServer::Fail(std::string message) {
  // Always answers 0, so an operation can return Fail(...) directly as its failure code.
  lastError_ = std::move(message);
  return 0;
}

int TQueryServer::Missing(const std::string& name) {
  return Fail(TranslateFormat("Aucune requête n'est chargée sous le nom %s.", name));
}

int TQueryServer::LoadQuery(const std::string& name, const std::string& fileName,
                            const std::string& userName, const std::string& password) {
  lastError_.clear();
  try {
    if (name.empty()) return Fail(Translate("Une requête se charge sous un nom."));
    if (FindQuery(name))
      return Fail(TranslateFormat("Une requête est déjà chargée sous le nom %s.", name));
    // The query is built and loaded on its own and registered only at the end; an exception before
    // that destroys it through the unique_ptr, so a failed load registers nothing.
    auto query = std::make_unique<TMxQuery>();
    query->SetLogin(userName, password);
    query->Interactive = true;
    query->LoadFromFile(fileName);
    if (query->Steps().Count() == 0) throw EMxAbort(Translate("La requête est vide"));
    query->CurrentStep = query->Steps().Items(0);
    queries_.emplace_back(name, std::move(query));
    return 1;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::RunQuery(const std::string& name) {
  lastError_.clear();
  try {
    TMxQuery* query = FindQuery(name);
    if (!query) return Missing(name);
    query->Run();
    // a step or a destination that failed fails the run: a client cannot tell it from a
    // step without rows otherwise
    std::string failures;
    // Each failure of the run becomes a line "step : error", with the lines joined by line breaks;
    // a run with any failure answers 0 even though Run returned normally.
    for (const TMxQuery::TRunFailure& failure : query->RunFailures()) {
      if (!failures.empty()) failures += '\n';
      failures += TranslateFormat("%s : %s", failure.Step, failure.Error);
    }
    return failures.empty() ? 1 : Fail(failures);
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

// A step without an answer yet (the query is loaded, not run) has no row to move: that is
// no failure, so the move answers 1; only a missing query or step answers 0.
int TQueryServer::First(const std::string& name) {
  lastError_.clear();
  try {
    TMxQuery* query = FindQuery(name);
    // A missing current step is reported with the same message as a missing query.
    if (!query || !query->CurrentStep) return Missing(name);
    if (TIMxDataset* answer = query->CurrentStep->Answer()) answer->First();
    return 1;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::Next(const std::string& name) {
  lastError_.clear();
  try {
    TMxQuery* query = FindQuery(name);
    if (!query || !query->CurrentStep) return Missing(name);
    if (TIMxDataset* answer = query->CurrentStep->Answer()) answer->Next();
    return 1;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::Eof(const std::string& name) {
  lastError_.clear();
  try {
    if (!FindQuery(name)) {
      // Missing sets LastError, but its 0 is dropped: every failure path of Eof answers 1, so a
      // client that reads until Eof ends its loop rather than going on forever over a missing
      // query.
      Missing(name);
      return 1;
    }
    TIMxDataset* answer = CurrentAnswer(name);
    if (!answer) return 1;
    return answer->Eof() ? 1 : 0;
  } catch (const std::exception& error) {
    Fail(ExceptionMessage(error));
    return 1;
  }
}

int TQueryServer::GetField(const std::string& name, int index, char* dest, size_t destSize) {
  lastError_.clear();
  if (!dest || destSize == 0) return Fail(Translate("Aucune place pour le texte du champ."));
  // dest is emptied before anything can fail, so every later failure leaves an empty text.
  dest[0] = '\0';
  try {
    if (!FindQuery(name)) return Missing(name);
    TIMxDataset* answer = CurrentAnswer(name);
    if (!answer)
      return Fail(TranslateFormat("L'étape courante de la requête %s n'a pas de résultat.", name));
    if (index < 0 || index >= answer->FieldCount())
      return Fail(TranslateFormat("La requête %s n'a pas de colonne %d.", name, index));
    std::string text = answer->FieldValue(index);
    // One byte stays free for the ending zero: with destSize 4 and the text "abcdef", three bytes
    // are copied and dest holds "abc".
    size_t length = Utf8PrefixLength(text, destSize - 1);
    std::memcpy(dest, text.data(), length);
    dest[length] = '\0';
    return 1;
  } catch (const std::exception& error) {
    dest[0] = '\0';
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::FieldCount(const std::string& name) {
  lastError_.clear();
  try {
    if (!FindQuery(name)) return Missing(name);
    TIMxDataset* answer = CurrentAnswer(name);
    // A negative count from the answer is reported as 0; 0 is also the answer for a missing query,
    // and only LastError tells the two apart.
    return answer ? std::max(answer->FieldCount(), 0) : 0;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::SetQueryStep(const std::string& name, int stepNumber) {
  lastError_.clear();
  try {
    TMxQuery* query = FindQuery(name);
    if (!query) return Missing(name);
    if (stepNumber < 1 || stepNumber > query->Steps().Count())
      return Fail(TranslateFormat("La requête %s n'a pas d'étape %d.", name, stepNumber));
    query->CurrentStep = query->Steps().Items(stepNumber - 1);
    return 1;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

int TQueryServer::CloseQuery(const std::string& name) {
  lastError_.clear();
  try {
    auto found = std::find_if(queries_.begin(), queries_.end(),
                              [&name](const auto& entry) { return SameText(entry.first, name); });
    if (found == queries_.end()) return Missing(name);
    // The pointer is taken out and the entry erased before the query is destroyed, so the name is
    // already gone when the destruction runs, and any exception it raises goes to LastError.
    std::unique_ptr<TMxQuery> query = std::move(found->second);
    queries_.erase(found);  // forgotten even when its destruction fails
    query.reset();
    return 1;
  } catch (const std::exception& error) {
    return Fail(ExceptionMessage(error));
  }
}

// ================================================================ macro commands

void TQueryServer::SetData(std::string data) {
  data_ = std::move(data);
  if (OnDataChanged) OnDataChanged(data_);
}

void TQueryServer::RunCommand(const TMacroCommand& command) {
  const std::vector<std::string>& arguments = command.Arguments;
  const std::string& name = command.Name;
  if (name == "NEWQUERY") {
    NewQuery();
    return;
  }
  if (name == "LOAD") {
    if (arguments.size() < 2) return;
    // The name is stored in upper case by AnsiUpperCase; lookups ignore case, so later commands
    // may write it in any case. A missing user or password is passed as an empty text.
    LoadQuery(AnsiUpperCase(arguments[0]), arguments[1], arguments.size() > 2 ? arguments[2] : "",
              arguments.size() > 3 ? arguments[3] : "");
    return;
  }
  if (name == "GETEOF") {  // without a name, Data is only emptied
    // Eof answers 1 on every failure, so a failed GETEOF gives "TRUE".
    SetData(arguments.empty() ? std::string() : Eof(arguments[0]) ? "TRUE" : "FALSE");
    return;
  }
  // All the remaining commands need a query name; a name that matches none of them falls through
  // and does nothing.
  if (arguments.empty()) return;
  const std::string& query = arguments[0];
  if (name == "RUN") {
    RunQuery(query);
  } else if (name == "CLOSE") {
    CloseQuery(query);
  } else if (name == "FIRST") {
    First(query);
  } else if (name == "NEXT") {
    Next(query);
  } else if (name == "GETRECORD") {
    // a name no query answers to (its LOAD failed) empties Data: the row there is
    // another query's
    if (!FindQuery(query)) {
      SetData({});
      return;
    }
    std::string record;
    // answer is null when the query has not run, but FieldCount then answers 0, so the loop never
    // uses it.
    TIMxDataset* answer = CurrentAnswer(query);
    int count = FieldCount(query);
    for (int i = 0; i < count; ++i) {
      // Column texts are joined by "\n" with none after the last, so three columns give two line
      // breaks.
      if (i > 0) record += '\n';
      try {
        record += answer->FieldValue(i);
      } catch (...) {  // an unreadable column gives an empty line
      }
    }
    SetData(std::move(record));
  }
}

void TQueryServer::ExecuteMacro(const std::string& text) {
  std::string_view rest = text;
  for (;;) {
    // Lines are split at "\n" only; a "\r" before it is removed by StripLine inside
    // ParseMacroCommand.
    size_t end = rest.find('\n');
    try {
      RunCommand(ParseMacroCommand(rest.substr(0, end)));
    } catch (...) {  // a failing line (a callback's error included) never stops the others
    }
    // The last line runs even without a final line break; an empty text runs one blank command,
    // which matches no name.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace sorbelin
