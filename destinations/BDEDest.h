// The destinations compiled into the programs, registered under the library name
// "QD32BDE": "Paradox" and "dBASE" copy a step's whole result into a table file (the
// dataset's DumpTable), "ReportSmith" prints, shows or opens a report of the external
// report writer with the commands of the installation settings.
//
// Report writer settings, section [ReportWriter] of the installation's SORBELIN.INI:
//   Print=program arguments...   run to print a report (waited for)
//   View=program arguments...    run to show a report on screen
//   Edit=program arguments...    run to open a report for editing
// A command is cut at blanks (double quotes group words); "%1" stands for the report
// file, which is added at the end when the command has no "%1". Commands are started
// with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

#include "destinations/MxDest.h"

namespace sorbelin {

// Copies the result into the table file FileName; its extension gives the format.
class TMxTableDestDriver : public TIMxDestDriver {
 public:
  const char* ClassName() const override { return "TMxTableDestDriver"; }
  void Print(TIMxDestProperties*, const std::string&, TIMxDataset*) override {}
  void Edit(TIMxDestProperties*, const std::string&, TIMxDataset*) override {}
  void View(TIMxDestProperties*, const std::string&, TIMxDataset*) override {}
  void Dump(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
};

class TMxParadoxDestDriver : public TMxTableDestDriver {
 public:
  const char* ClassName() const override { return "TMxParadoxDestDriver"; }
};

class TMxdBASEDestDriver : public TMxTableDestDriver {
 public:
  const char* ClassName() const override { return "TMxdBASEDestDriver"; }
};

class TMxReportSmithDestDriver : public TIMxDestDriver {
 public:
  const char* ClassName() const override { return "TMxReportSmithDestDriver"; }
  void Print(TIMxDestProperties* properties, const std::string& fileName,
             TIMxDataset* dataset) override;
  void Edit(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  void View(TIMxDestProperties* properties, const std::string& fileName,
            TIMxDataset* dataset) override;
  void Dump(TIMxDestProperties*, const std::string&, TIMxDataset*) override {}

 private:
  // Runs the command of the settings key for the report; failures (no report, no
  // command, a program that cannot start or ends with a failure) are shown as errors
  // naming the destination and the command, never raised.
  void RunReport(const char* key, const std::string& fileName, bool wait);
};

// The report file of a destination's file name: ".rpt" added when the name has no dot.
std::string ReportFileName(const std::string& fileName);
// The argument vector of a settings command for a report file.
std::vector<std::string> ReportCommand(const std::string& command, const std::string& reportFile);

// The getter of "QD32BDE": "Paradox", "dBASE" and "ReportSmith" (exact names), else none.
TIMxDestDriver* GetBdeDestDriver(const std::string& destinationName);
// Adds the getter under "QD32BDE" to the services; programs call it at start.
void RegisterBdeDestinations();

}  // namespace sorbelin
