// The report kit's printing for runs without windows: while a TBatchReportPrinting lives,
// the services' PrintReport draws a step's report with the renderer into a PDF file or
// onto the default printer. The batch run reaches it through the services only, so the
// run itself stays free of Qt; the Qt Gui application that fonts need is made on first
// use (on the offscreen platform) and ends with this object.
#pragma once

#include <memory>

class QGuiApplication;

namespace sorbelin {

class TBatchReportPrinting {
 public:
  TBatchReportPrinting();
  ~TBatchReportPrinting();
  TBatchReportPrinting(const TBatchReportPrinting&) = delete;
  TBatchReportPrinting& operator=(const TBatchReportPrinting&) = delete;

 private:
  void EnsureApplication();
  std::unique_ptr<QGuiApplication> application_;
};

}  // namespace sorbelin
