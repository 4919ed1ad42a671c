#include "shell/BatchProgress.h"

#include <unistd.h>

#include "framework/MxInterrupt.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// A terminal redrawn more often only flickers.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// A rate over less than this is noise.
constexpr double kRateAfterSeconds = 0.5;

}  // namespace

TBatchProgress::TBatchProgress(TMessageHandler& next, TProgressStyle style, std::FILE* out)
    : next_(next), style_(style), out_(out) {}

TProgressStyle TBatchProgress::StyleFor(bool quiet) {
  if (quiet) return TProgressStyle::Quiet;
  return ::isatty(STDERR_FILENO) ? TProgressStyle::Terminal : TProgressStyle::Lines;
}

void TBatchProgress::Step(const std::string& text) {
  switch (style_) {
    case TProgressStyle::Quiet:
      return;
    case TProgressStyle::Lines:
      std::fprintf(out_, "%s\n", text.c_str());
      std::fflush(out_);
      return;
    case TProgressStyle::Terminal:
      EndLine();  // the finished step keeps its line with its last figures
      step_ = text;
      rows_ = -1;
      Draw();
      return;
  }
}

void TBatchProgress::ShowRowsWritten(long long rows) {
  if (style_ != TProgressStyle::Terminal) return;
  TClock::time_point now = TClock::now();
  if (rows < rows_ || rows_ < 0) countStart_ = now;  // a destination starts its count
  rows_ = rows;
  drawnLatest_ = false;
  if (now - lastDraw_ >= kRedrawEvery) Draw();
}

void TBatchProgress::Draw() {
  TClock::time_point now = TClock::now();
  std::string line = step_;
  if (rows_ >= 0) {
    line += "  " + TranslateFormat("%d lignes écrites", rows_);
    double seconds = std::chrono::duration<double>(now - countStart_).count();
    if (seconds >= kRateAfterSeconds)
      line += ", " + TranslateFormat("%d lignes/s",
                                     static_cast<long long>(static_cast<double>(rows_) / seconds));
  }
  // back to the start of the line, the new text, the rest of the old one erased
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  lineOpen_ = true;
  drawnLatest_ = true;
  lastDraw_ = now;
}

void TBatchProgress::EndLine() {
  if (!lineOpen_) return;
  if (!drawnLatest_) Draw();
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
}

namespace {
// The text on one line: its own line breaks (and bare carriage returns, which would
// overwrite the line on a terminal) become "; ".
std::string OneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) line += "; ";
    } else {
      line += text[i];
    }
  }
  return line;
}

// One line of a log: what the run was doing, then the text.
std::string LogLine(const std::string& text) {
  std::string line = OneLine(text);
  std::string context = ErrorContext();
  return context.empty() ? line : TranslateFormat("%s : %s", context, line);
}
}  // namespace

void TBatchProgress::ShowWarning(const std::string& text) {
  if (InterruptRequested()) return;
  EndLine();
  next_.ShowWarning(LogLine(text));
}

void TBatchProgress::ShowError(const std::string& text) {
  if (InterruptRequested()) return;
  EndLine();
  next_.ShowError(LogLine(text));
}

void TBatchProgress::ShowProcedureError(const std::string& procedure, const std::string& errorClass,
                                        const std::string& message) {
  if (InterruptRequested()) return;
  EndLine();
  next_.ShowError(LogLine(message));
  if (verbose_) next_.ShowError("  " + OneLine(ProcedureErrorText(procedure, errorClass, message)));
}

TErrorChoice TBatchProgress::ShowErrorWindow(const std::string& caption,
                                             const std::string& detail) {
  if (InterruptRequested()) return TErrorChoice::ecIgnore;
  EndLine();
  return next_.ShowErrorWindow(caption, detail);
}

void TBatchProgress::Finish() { EndLine(); }

void TBatchProgress::Interrupted() {
  EndLine();
  next_.ShowError(Translate("Interrompu."));
}

}  // namespace sorbelin
