/*
 * Routes all messages of the core through Messages(), which prefers the thread's innermost
 * override to the installed handler and the standard-error fallback. TErrorCapture and
 * TMessageCarrier::TScope share one thread-local slot, each saving the old value and putting it
 * back on destruction. A carrier queues calls under a mutex until the owning thread calls Deliver.
 * HandleException turns uncaught errors into a warning or the error window.
 */
#include "framework/F_Errors.h"

#include <cstdio>
#include <cstdlib>

#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"
#include "framework/U_Global.h"

namespace sorbelin {
namespace {

bool handlerBusy = false;  // the handler is away while its error window is up

void WriteLine(const char* prefix, const std::string& text) {
  std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
  std::fflush(stderr);
}

}  // namespace

void TStdErrMessageHandler::ShowWarning(const std::string& text) { WriteLine("", text); }

void TStdErrMessageHandler::ShowError(const std::string& text) { WriteLine("", text); }

TErrorChoice TStdErrMessageHandler::ShowErrorWindow(const std::string& caption,
                                                    const std::string& detail) {
  // The caption becomes a prefix, as in "Caption: detail"; answering ecIgnore means
  // HandleException never ends a headless process.
  WriteLine((caption + ": ").c_str(), detail);
  return TErrorChoice::ecIgnore;
}

namespace {
// The thread's innermost TErrorCapture or carrier, which Messages() answers.
thread_local TMessageHandler* threadMessages = nullptr;

TMessageHandler& InstalledMessages() {
  static TStdErrMessageHandler headless;
  TMessageHandler* installed = Services().MessageHandler;
  return installed ? *installed : headless;
}
}  // namespace

TMessageHandler& Messages() {
  if (threadMessages) return *threadMessages;
  return InstalledMessages();
}

TErrorCapture::TErrorCapture(bool passErrorsOn)
    : next_(Messages()), outer_(threadMessages), passErrorsOn_(passErrorsOn) {
  threadMessages = this;
}

TErrorCapture::~TErrorCapture() { threadMessages = outer_; }

void TErrorCapture::ShowError(const std::string& text) {
  errors_.push_back(text);
  if (passErrorsOn_) next_.ShowError(text);
}

void TErrorCapture::ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                                       const std::string& message) {
  errors_.push_back(message);  // what went wrong, without the code's names
  if (passErrorsOn_) next_.ShowProcedureError(procedure, errorClass, message);
}

TErrorChoice TErrorCapture::ShowErrorWindow(const std::string& caption, const std::string& detail) {
  // An empty caption keeps only the detail; otherwise one space joins them, so caption "Load" and
  // detail "bad file" record "Load bad file".
  errors_.push_back(caption.empty() ? detail : caption + " " + detail);
  // held, the error window answers "go on", as a headless program does
  return passErrorsOn_ ? next_.ShowErrorWindow(caption, detail) : TErrorChoice::ecIgnore;
}

// ---------------------------------------------------------------- carried messages

TMessageCarrier::TScope::TScope(TMessageCarrier& carrier) : outer_(threadMessages) {
  threadMessages = &carrier;
}

TMessageCarrier::TScope::~TScope() { threadMessages = outer_; }

void TMessageCarrier::Carry(std::function<void(TMessageHandler&)> show) {
  // The lock is needed because the working thread carries while the caller's thread may be
  // delivering.
  std::lock_guard guard(lock_);
  carried_.push_back({std::move(show)});
}

void TMessageCarrier::Deliver() {
  std::vector<TCarried> carried;
  {
    std::lock_guard guard(lock_);
    // Swaps the queue out under the lock and shows it outside, so the working thread can keep
    // carrying during a slow display; what it carries meanwhile waits for the next Deliver.
    carried.swap(carried_);
  }
  // Messages() is looked up on the delivering thread, so its own capture or carrier, not the
  // working thread's, receives everything.
  TMessageHandler& messages = Messages();
  for (TCarried& message : carried) {
    if (message.RowsWritten)
      messages.ShowRowsWritten(message.Rows);
    else
      message.Show(messages);
  }
}

void TMessageCarrier::ShowWarning(const std::string& text) {
  Carry([text](TMessageHandler& to) { to.ShowWarning(text); });
}

void TMessageCarrier::ShowInformation(const std::string& text) {
  Carry([text](TMessageHandler& to) { to.ShowInformation(text); });
}

void TMessageCarrier::ShowError(const std::string& text) {
  Carry([text](TMessageHandler& to) { to.ShowError(text); });
}

void TMessageCarrier::ShowProcedureError(const std::string& procedure,
                                         const std::string& errorClass,
                                         const std::string& message) {
  Carry([procedure, errorClass, message](TMessageHandler& to) {
    to.ShowProcedureError(procedure, errorClass, message);
  });
}

TErrorChoice TMessageCarrier::ShowErrorWindow(const std::string& caption,
                                              const std::string& detail) {
  Carry([caption, detail](TMessageHandler& to) { to.ShowErrorWindow(caption, detail); });
  // Answers at once because the working thread cannot wait for the user; the answer given at
  // delivery is dropped.
  return TErrorChoice::ecIgnore;
}

void TMessageCarrier::ShowStatus(const std::string& text) {
  Carry([text](TMessageHandler& to) { to.ShowStatus(text); });
}

void TMessageCarrier::ShowRowsWritten(long long rows) {
  // Consecutive counts merge: 100, 200, 300 with nothing in between leave one entry of 300, while
  // 100, a warning, 300 keep all three in that order.
  std::lock_guard guard(lock_);
  // a display wants the latest count, not every one on the way
  if (!carried_.empty() && carried_.back().RowsWritten)
    carried_.back().Rows = rows;
  else
    carried_.push_back({nullptr, true, rows});
}

void TMessageCarrier::BeginBusy() {
  Carry([](TMessageHandler& to) { to.BeginBusy(); });
}

void TMessageCarrier::EndBusy() {
  Carry([](TMessageHandler& to) { to.EndBusy(); });
}

void TMessageCarrier::StartProgress(int max) {
  Carry([max](TMessageHandler& to) { to.StartProgress(max); });
}

void TMessageCarrier::StepProgress() {
  Carry([](TMessageHandler& to) { to.StepProgress(); });
}

void TMessageCarrier::EndProgress() {
  Carry([](TMessageHandler& to) { to.EndProgress(); });
}

// ---------------------------------------------------------------- uncaught errors

void HandleException(const TObject* sender, const std::exception& error) {
  HandleException(sender ? std::string_view(sender->ClassName()) : std::string_view(), error);
}

void HandleException(std::string_view senderClassName, const std::exception& error) {
  // Errors of the EMxException family stop here as a warning, without the error window or any
  // chance of abort.
  if (dynamic_cast<const EMxException*>(&error)) {
    Messages().ShowWarning(ExceptionMessage(error));
    return;
  }
  if (handlerBusy) {
    // An error while the error window is up is not handled by the window itself.
    WriteLine("", ExceptionMessage(error));
    return;
  }
  std::string detail = ExceptionMessage(error);
  if (!senderClassName.empty()) {
    // A translated format may carry other directives and throw; the catch keeps the plain message
    // as the detail.
    try {
      detail = TranslateFormat("Un objet de classe %s a déclenché l'erreur suivante (%s): %s",
                               std::string(senderClassName), ExceptionClassName(error), detail);
    } catch (...) {
      // the plain message stays
    }
  }
  TErrorChoice choice;
  {
    // busy holds handlerBusy true while the window is shown, so an error raised meanwhile is
    // written to standard error instead of opening a second window.
    TValueScope busy(handlerBusy, true);
    choice = Messages().ShowErrorWindow(Translate("Erreur de l'application"), detail);
  }
  // Only an explicit ecAbort ends the program; DestroyGlobal runs before exit(1).
  if (choice == TErrorChoice::ecAbort) {
    DestroyGlobal();
    std::exit(1);
  }
}

std::string ErrorReportText(std::string_view procedure, const std::exception& error) {
  return ProcedureErrorText(std::string(procedure), ExceptionClassName(error),
                            ExceptionMessage(error));
}

std::string ProcedureErrorText(const std::string& procedure, const std::string& className,
                               const std::string& message) {
  std::string program = ProgramFileName();
  const char* first = "Erreur dans la procédure %s dans le module %s";
  const char* second = "Message de type %s = %s";
  // Both lines are formatted in one try, so one bad translation makes both fall back to the
  // untranslated formats.
  try {
    return TranslateFormat(first, procedure, program) + "\n" +
           TranslateFormat(second, className, message);
  } catch (const std::exception&) {
    // A translation with other directives must not hide the error itself.
    return Format(first, procedure, program) + "\n" + Format(second, className, message);
  }
}

void ErrorReport(std::string_view procedure, const std::exception& error) {
  Messages().ShowProcedureError(std::string(procedure), ExceptionClassName(error),
                                ExceptionMessage(error));
}

void TMessageHandler::ShowProcedureError(const std::string& procedure,
                                         const std::string& errorClass,
                                         const std::string& message) {
  ShowError(ProcedureErrorText(procedure, errorClass, message));
}

namespace {
thread_local TErrorContext* innermostContext = nullptr;
}  // namespace

TErrorContext::TErrorContext(std::string text) : text_(std::move(text)), outer_(innermostContext) {
  innermostContext = this;
}

TErrorContext::~TErrorContext() { innermostContext = outer_; }

std::string ErrorContext() {
  std::string joined;
  // Walks from innermost outward, putting each outer text in front: outer "step 2" and inner "file
  // a.txt" give "step 2, file a.txt".
  for (const TErrorContext* context = innermostContext; context; context = context->outer_)
    joined = joined.empty() ? context->text_ : context->text_ + ", " + joined;
  return joined;
}

}  // namespace sorbelin
