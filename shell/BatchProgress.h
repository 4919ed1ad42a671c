// What a batch run shows on standard error while it works. On a terminal: the step under
// way with the rows written so far and their rate, redrawn in place on one line at most
// four times a second. Elsewhere (a pipe, a log file): the steps as plain lines, as a log
// wants them. Quiet (-q): nothing but the messages.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "framework/F_Errors.h"

namespace sorbelin {

enum class TProgressStyle { Terminal, Lines, Quiet };

// Passes every message on to `next`, on a line of its own, under what the run was doing
// when it came (the step, the destination and its file: ErrorContext); a procedure's
// error shows its message alone, the procedure and the error's class only when verbose
// (-v). Once the run is interrupted, the failures that follow are the interruption's
// doing (a statement the engine stopped, a destination that gave up): they are not shown,
// the run says "Interrompu." once.
class TBatchProgress : public TMessageHandler {
 public:
  TBatchProgress(TMessageHandler& next, TProgressStyle style, std::FILE* out = stderr);
  // Quiet when asked, else Terminal when standard error is one, else Lines.
  static TProgressStyle StyleFor(bool quiet);

  // A step of the run begins (the query's progress text).
  void Step(const std::string& text);
  void ShowRowsWritten(long long rows) override;
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                          const std::string& message) override;
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override;
  void ShowStatus(const std::string& text) override { next_.ShowStatus(text); }

  // The run is over: the progress line ends with its last figures.
  void Finish();
  // The run was interrupted: says so, whatever the style.
  void Interrupted();
  // -v: the procedure and class of each procedure error too.
  void SetVerbose(bool verbose) { verbose_ = verbose; }

 private:
  using TClock = std::chrono::steady_clock;
  void Draw();
  void EndLine();

  TMessageHandler& next_;
  TProgressStyle style_;
  std::FILE* out_;
  std::string step_;
  long long rows_ = -1;  // -1 until a destination counts
  TClock::time_point countStart_, lastDraw_;
  bool lineOpen_ = false;  // a progress line is on the terminal, without its line end
  bool drawnLatest_ = true;
  bool verbose_ = false;
};

}  // namespace sorbelin
