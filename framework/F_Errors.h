// How the system shows messages and uncaught errors. The core talks to a small message
// interface; the programs install one with Qt dialogs, while batch runs and the
// automation library keep the headless one, which writes to standard error and never
// waits for anybody.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/MxExceptions.h"

namespace sorbelin {

enum class TErrorChoice { ecIgnore, ecAbort };

class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  // A warning box with an OK button.
  virtual void ShowWarning(const std::string& text) = 0;
  // An information box with an OK button (something the user must do first); a handler
  // without one of its own shows it as a warning.
  virtual void ShowInformation(const std::string& text) { ShowWarning(text); }
  // An error box (procedure errors of drivers and destinations).
  virtual void ShowError(const std::string& text) = 0;
  // The error of a driver's or destination's procedure (ErrorReport): by default the
  // procedure error box, its text made of the procedure, the program, the error's class
  // and message (ErrorReportText). A batch run shows the message alone, under what the
  // run was doing (ErrorContext), and the rest on request.
  virtual void ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                                  const std::string& message);
  // The error window for an unexpected error: the user goes on or ends the program.
  virtual TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) = 0;
  // Status line text of the active window; nothing when there is none.
  virtual void ShowStatus(const std::string& /*text*/) {}
  // The rows written so far by the destination at work, a count that starts again at 0
  // with every destination (TRowsWritten); nothing when nobody shows progress.
  virtual void ShowRowsWritten(long long /*rows*/) {}
  // The busy cursor while long work runs; calls nest (TBusyCursor). Nothing headless.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // The progress gauge of the active window: shown with `max` steps at position 0 (a
  // gauge without steps when `max` is 0), advanced by one, hidden. Nothing headless.
  virtual void StartProgress(int /*max*/) {}
  virtual void StepProgress() {}
  virtual void EndProgress() {}
};

// Writes every message to standard error; the error window answers "go on".
class TStdErrMessageHandler : public TMessageHandler {
 public:
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& text) override;
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override;
};

// The module's message interface: the innermost TErrorCapture or carrier of the calling
// thread (TMessageCarrier), else the services' MessageHandler, else the headless one.
TMessageHandler& Messages();

// While it lives, the errors shown on the thread that made it (ShowError and the error
// window) are recorded, so that work such as a query run can say afterwards which of its
// parts failed and why. Every other message goes on to the handler that was in place;
// errors too, unless `passErrorsOn` is false (the caller shows them once, at the end).
// Only the making thread's messages are recorded: work handed to another thread reports
// there, unless that thread carries its messages back (TMessageCarrier). Captures nest;
// the innermost records.
class TErrorCapture : public TMessageHandler {
 public:
  explicit TErrorCapture(bool passErrorsOn = true);
  ~TErrorCapture() override;
  TErrorCapture(const TErrorCapture&) = delete;
  TErrorCapture& operator=(const TErrorCapture&) = delete;

  // The texts of the errors recorded, in order (an error window's caption and detail on
  // one line).
  const std::vector<std::string>& Errors() const { return errors_; }

  void ShowWarning(const std::string& text) override { next_.ShowWarning(text); }
  void ShowInformation(const std::string& text) override { next_.ShowInformation(text); }
  void ShowError(const std::string& text) override;
  void ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                          const std::string& message) override;
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override;
  void ShowStatus(const std::string& text) override { next_.ShowStatus(text); }
  void ShowRowsWritten(long long rows) override { next_.ShowRowsWritten(rows); }
  void BeginBusy() override { next_.BeginBusy(); }
  void EndBusy() override { next_.EndBusy(); }
  void StartProgress(int max) override { next_.StartProgress(max); }
  void StepProgress() override { next_.StepProgress(); }
  void EndProgress() override { next_.EndProgress(); }

 private:
  TMessageHandler& next_;
  TMessageHandler* outer_;
  bool passErrorsOn_;
  std::vector<std::string> errors_;
};

// The messages of work that a thread does for another (a destination formatting and
// writing, on a thread of its own, the rows its caller reads from the engine). While a
// TMessageCarrier::TScope made on the working thread lives, Messages() there is the
// carrier, which keeps what is shown, in order; the caller's thread shows it with
// Deliver(), through its own Messages(), so that the errors reach its error capture and
// the batch run's lines name its step and destination (ErrorContext), as if the caller
// had shown them itself. Rows written in a row keep only their last count. An error
// window asked for on the working thread answers "go on" at once (that thread never
// waits for the caller) and is shown when delivered.
class TMessageCarrier : public TMessageHandler {
 public:
  TMessageCarrier() = default;
  TMessageCarrier(const TMessageCarrier&) = delete;
  TMessageCarrier& operator=(const TMessageCarrier&) = delete;

  // Makes the carrier the calling thread's Messages() for its life.
  class TScope {
   public:
    explicit TScope(TMessageCarrier& carrier);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TMessageHandler* outer_;
  };

  // Shows what was carried so far through the calling thread's Messages(), in order.
  void Deliver();

  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                          const std::string& message) override;
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override;
  void ShowStatus(const std::string& text) override;
  void ShowRowsWritten(long long rows) override;
  void BeginBusy() override;
  void EndBusy() override;
  void StartProgress(int max) override;
  void StepProgress() override;
  void EndProgress() override;

 private:
  struct TCarried {
    std::function<void(TMessageHandler&)> Show;
    bool RowsWritten = false;
    long long Rows = 0;
  };
  void Carry(std::function<void(TMessageHandler&)> show);

  std::mutex lock_;
  std::vector<TCarried> carried_;
};

// The busy cursor for the life of the scope, around long work of the core (loading a
// model, running steps). Only shows: it never waits for anybody.
class TBusyCursor {
 public:
  TBusyCursor() : handler_(Messages()) { handler_.BeginBusy(); }
  ~TBusyCursor() { handler_.EndBusy(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TMessageHandler& handler_;  // the one that began, even if the services change meanwhile
};

// The progress gauge for the life of the scope: `max` steps, advanced by Step.
class TProgressGauge {
 public:
  explicit TProgressGauge(int max) : handler_(Messages()) { handler_.StartProgress(max); }
  ~TProgressGauge() { handler_.EndProgress(); }
  TProgressGauge(const TProgressGauge&) = delete;
  TProgressGauge& operator=(const TProgressGauge&) = delete;
  void Step() { handler_.StepProgress(); }

 private:
  TMessageHandler& handler_;
};

// While it lives, what the calling thread is doing (the step of a run, the destination
// being written and its file), so that an error met meanwhile can say where it happened:
// a batch run's error lines name the step, the destination and the file instead of the
// procedures of the code. Contexts nest.
class TErrorContext {
 public:
  explicit TErrorContext(std::string text);
  ~TErrorContext();
  TErrorContext(const TErrorContext&) = delete;
  TErrorContext& operator=(const TErrorContext&) = delete;

 private:
  friend std::string ErrorContext();
  std::string text_;
  TErrorContext* outer_;
};
// The calling thread's contexts, outermost first, joined by ", "; empty outside any.
std::string ErrorContext();

// The process-wide handler of uncaught errors. Errors of the EMxException family are
// shown as a warning with their message alone; any other error opens the error window,
// whose detail names the sender's class (when given) and the error's class. Choosing
// Abort ends the process with exit code 1, after the end of the settings object (which
// saves the recent-file lists).
void HandleException(const TObject* sender, const std::exception& error);
// The same for a sender known by its class name only (a window control); empty: none.
void HandleException(std::string_view senderClassName, const std::exception& error);

// Runs `action` and hands any error it raises to HandleException; true when it ran through.
template <typename Action>
bool RunHandled(const TObject* sender, Action&& action) {
  try {
    action();
    return true;
  } catch (const std::exception& error) {
    HandleException(sender, error);
    return false;
  }
}

// The procedure error box: "Erreur dans la procédure %s dans le module %s" (procedure,
// program file name), a line break, "Message de type %s = %s" (error class, message).
void ErrorReport(std::string_view procedure, const std::exception& error);
// The text ErrorReport shows.
std::string ErrorReportText(std::string_view procedure, const std::exception& error);
std::string ProcedureErrorText(const std::string& procedure, const std::string& className,
                               const std::string& message);

}  // namespace sorbelin
