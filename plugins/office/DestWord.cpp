#include "DestWord.h"

#include <memory>

#include "DestMsOf.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TMxWordDestProperties) {
  p.Property("DataTab", &TMxWordDestProperties::DataTab);
  p.Property("MacroLines", &TMxWordDestProperties::MacroLines);
  p.Property("FieldNames", &TMxWordDestProperties::FieldNames);
}

TIMxDestProperties* TMxWordDestProperties::Clone() const {
  auto copy = std::make_unique<TMxWordDestProperties>(nullptr);
  copy->Assign(this);
  return copy.release();
}

void TMxWordDestDriver::Print(TIMxDestProperties*, const std::string&, TIMxDataset*) {}

void TMxWordDestDriver::Edit(TIMxDestProperties* properties, const std::string&, TIMxDataset*) {
  try {
    if (!properties) throw EMxException("AProperties=NIL");
  } catch (const std::exception& error) {
    ReportOfficeFailure("Edit", error);
  }
}

void TMxWordDestDriver::View(TIMxDestProperties*, const std::string& fileName, TIMxDataset*) {
  try {
    OpenWithDesktop(fileName);
  } catch (const std::exception& error) {
    ReportOfficeFailure("View", error);
  }
}

void TMxWordDestDriver::Dump(TIMxDestProperties*, const std::string& fileName, TIMxDataset*) {
  // The merge into a template is not written yet: say so rather than write nothing in
  // silence.
  ReportOfficeFailure("Dump", EMxException(TranslateFormat(
                                  "The Word destination cannot merge into %s yet", fileName)));
}

TIMxDestProperties* TMxWordDestDriver::CreateProperties() {
  return new TMxWordDestProperties(nullptr);
}

void TMxWordDestDriver::FreeProperties(TIMxDestProperties* properties) { delete properties; }

}  // namespace sorbelin
