/*
 * Implements the Excel destination driver and the library's exports, and registers both
 * destination property classes as the library loads. Edit copies the stored settings into a
 * window's choice and copies them back only when the window confirms. Dump hands the dataset to
 * PipeRows, whose callback writes the workbook, then warns about cut texts. Edit, View and Dump
 * report their failures through ReportOfficeFailure instead of raising. MxGetDestDriver gives a
 * new Excel or Word driver by destination name.
 */
#include "DestMsOf.h"

#include <cstring>
#include <memory>

#include "DestWord.h"
#include "ExcelWindow.h"
#include "ExcelWorkbook.h"
#include "drivers/PipedRows.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"

#ifndef SORBELIN_VERSION
#error "SORBELIN_VERSION must be given by the build"
#endif

namespace sorbelin {

// ================================================================ properties

MX_PUBLISH(TMxExcelDestProperties) {
  p.Property("DataTab", &TMxExcelDestProperties::DataTab);
  p.Property("MacroLines", &TMxExcelDestProperties::MacroLines);
  p.Property("FieldNames", &TMxExcelDestProperties::FieldNames);
}

// The copy has no owner and is filled by Assign; it stays in the unique_ptr until Assign returns,
// so a throwing Assign frees it, and the caller then owns the released pointer.
TIMxDestProperties* TMxExcelDestProperties::Clone() const {
  auto copy = std::make_unique<TMxExcelDestProperties>(nullptr);
  copy->Assign(this);
  return copy.release();
}

// Calling StaticClass on each property class registers it. This runs once at load and again from
// every MxGetDestDriver call, so repeated calls must do no harm.
void RegisterOfficeClasses() {
  TMxExcelDestProperties::StaticClass();
  TMxWordDestProperties::StaticClass();
}

namespace {

// Query files name the class of their "BinProp" records: the classes must be known
// before the first query file is read, which may come before any driver is asked for.
[[maybe_unused]] const bool kClassesRegistered = (RegisterOfficeClasses(), true);

}  // namespace

// Whatever ErrorReport throws is swallowed, so the driver methods that end here never raise.
void ReportOfficeFailure(const char* procedure, const std::exception& error) {
  try {
    ErrorReport(procedure, error);
  } catch (...) {
    // A message box that fails has nowhere left to report to.
  }
}

// ================================================================ driver

void TMxExcelDestDriver::Print(TIMxDestProperties*, const std::string&, TIMxDataset*) {}

// Null properties, and properties that are not Excel ones, are refused.
void TMxExcelDestDriver::Edit(TIMxDestProperties* properties, const std::string&, TIMxDataset*) {
  try {
    if (!properties) throw EMxException("AProperties=NIL");
    auto* settings = dynamic_cast<TMxExcelDestProperties*>(properties);
    if (!settings) throw EMxException(Translate("Bad parameter (Properties)"));
    TExcelDestChoice choice;
    choice.DataTab = settings->DataTab;
    choice.FieldNames = settings->FieldNames;
    for (int i = 0; i < settings->MacroLines.Count(); ++i)
      choice.MacroLines.push_back(settings->MacroLines[i]);
    // The settings change only when OpenDestinationWindow returns true, so a cancelled window
    // leaves them as they were.
    if (!OpenDestinationWindow(kOfficeLibrary, kExcelDestination, choice)) return;
    settings->DataTab = choice.DataTab;
    settings->FieldNames = choice.FieldNames;
    // MacroLines is replaced as a whole, not merged.
    settings->MacroLines.Clear();
    for (const std::string& line : choice.MacroLines) settings->MacroLines.Add(line);
  } catch (const std::exception& error) {
    ReportOfficeFailure("Edit", error);
  }
}

void TMxExcelDestDriver::View(TIMxDestProperties*, const std::string& fileName, TIMxDataset*) {
  try {
    // The desktop's program shows the file on its own; its success is not ours to judge.
    OpenWithDesktop(fileName);
  } catch (const std::exception& error) {
    ReportOfficeFailure("View", error);
  }
}

void TMxExcelDestDriver::Dump(TIMxDestProperties* properties, const std::string& fileName,
                              TIMxDataset* dataset) {
  try {
    auto* settings = dynamic_cast<TMxExcelDestProperties*>(properties);
    if (!settings) throw EMxException(Translate("Bad parameter (Properties)"));
    if (!dataset) throw EMxException(Translate("Bad parameter (Dataset)"));
    // the engine reads the rows on this thread, the cells are made and written on another
    TWorkbookWritten written;
    // The callback fills written; it is read only after PipeRows has returned.
    PipeRows(*dataset,
             [&](TIMxDataset& rows) { written = WriteWorkbook(*settings, rows, fileName); });
    // A warning, not a failure: the workbook is written. With CutTexts 3, the message counts 3
    // texts.
    if (written.CutTexts > 0)
      Messages().ShowWarning(
          TranslateFormat("%d textes dépassaient la taille d'une cellule : le classeur %s garde "
                          "leurs 32767 premiers caractères",
                          written.CutTexts, fileName));
  } catch (const std::exception& error) {
    ReportOfficeFailure("Dump", error);
  } catch (...) {
    // Exceptions that are not std::exception are turned into an EMxException, so they are reported
    // too.
    ReportOfficeFailure("Dump", EMxException(Translate("Erreur inconnue")));
  }
}

TIMxDestProperties* TMxExcelDestDriver::CreateProperties() {
  // The caller owns the result and gives it back through FreeProperties, so it is created and
  // deleted within this library.
  return new TMxExcelDestProperties(nullptr);
}

void TMxExcelDestDriver::FreeProperties(TIMxDestProperties* properties) { delete properties; }

}  // namespace sorbelin

// ================================================================ exports

extern "C" {

// Null and unknown names give null. The comparison is exact and case-sensitive, so "word" gives
// null. Each call creates a new driver, owned by the caller.
sorbelin::TIMxDestDriver* MxGetDestDriver(const char* destinationName) {
  if (!destinationName) return nullptr;
  sorbelin::RegisterOfficeClasses();
  if (std::strcmp(destinationName, sorbelin::kExcelDestination) == 0)
    return new sorbelin::TMxExcelDestDriver;
  if (std::strcmp(destinationName, "Word") == 0) return new sorbelin::TMxWordDestDriver;
  return nullptr;
}

const char* MxDllName() { return sorbelin::kOfficeLibrary; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "Microsoft Office Interface"; }
const char* MxDllLanguage() { return ""; }
}
