// The message interface of the programs with windows (framework/F_Errors.h): warnings and
// errors in message boxes, the error window for unexpected errors, status texts, rows
// written, the busy cursor and the progress gauge in the working window activated last.
// The window start installs it as the services' MessageHandler; batch runs never do.
// Called from another thread (long work), it shows on the windows' thread.
#pragma once

#include <string>

#include "framework/F_Errors.h"

class QWidget;

namespace sorbelin {

class TQtMessageHandler : public TMessageHandler {
 public:
  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowError(const std::string& text) override;
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override;
  void ShowStatus(const std::string& text) override;
  // The status text of the work, then the rows written so far ("... 1200 rows written").
  void ShowRowsWritten(long long rows) override;
  void BeginBusy() override;
  void EndBusy() override;
  void StartProgress(int max) override;
  void StepProgress() override;
  void EndProgress() override;

 private:
  std::string status_;  // the last status text, which the row count follows
  int busy_ = 0;
};

// The window message boxes belong to: the working window activated last, when shown.
QWidget* MessageParent();

}  // namespace sorbelin
