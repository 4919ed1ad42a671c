/*
 * Implements the Word destination driver: it publishes and clones the same stored settings as the
 * Excel one, opens the merged document or the template, and merges rows through MergeDocument. The
 * placeholder format is read at each Dump from the installation file. Dump is silent when rows
 * were merged; with no rows it warns, naming the earlier merged document when one existed before
 * the merge.
 */
#include "DestWord.h"

#include <filesystem>
#include <memory>

#include "DestMsOf.h"
#include "DocumentMerge.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"

namespace sorbelin {

namespace {

constexpr const char* kDefaultPlaceholderFormat = "_FIELD%d_";

// The installation's placeholder format, the same for every user of a template.
std::string PlaceholderFormat() {
  // Without the global object there is no installation file to read. A key set but left empty also
  // falls back to the default.
  if (!GlobalCreated()) return kDefaultPlaceholderFormat;
  std::string format =
      Global().InstallIniFile().ReadString("MSWord", "FormatString", kDefaultPlaceholderFormat);
  return format.empty() ? kDefaultPlaceholderFormat : format;
}

}  // namespace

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
    // Only the null check: any non-null properties pass.
    if (!properties) throw EMxException("AProperties=NIL");
  } catch (const std::exception& error) {
    ReportOfficeFailure("Edit", error);
  }
}

void TMxWordDestDriver::View(TIMxDestProperties*, const std::string& fileName, TIMxDataset*) {
  try {
    // The merged document once there is one, else the template.
    std::string merged = MergedDocumentName(fileName);
    // Existence is checked at each call, so the template shows until a merge has written the
    // merged document.
    OpenWithDesktop(std::filesystem::exists(merged) ? merged : fileName);
  } catch (const std::exception& error) {
    ReportOfficeFailure("View", error);
  }
}

void TMxWordDestDriver::Dump(TIMxDestProperties*, const std::string& fileName,
                             TIMxDataset* dataset) {
  try {
    if (!dataset) throw EMxException(Translate("Bad parameter (Dataset)"));
    std::string merged = MergedDocumentName(fileName);
    // Sampled before merging, because a merge with no rows removes the merged document; this tells
    // the warning whether one was deleted.
    bool earlier = std::filesystem::exists(merged);
    // A positive count means at least one row was merged. Zero means the result was empty and
    // falls through to the warning.
    if (MergeDocument(fileName, *dataset, PlaceholderFormat()) > 0) return;
    Messages().ShowWarning(
        earlier ? TranslateFormat("Le résultat n'a aucune ligne : rien n'a été fusionné dans %s, "
                                  "et le document fusionné %s d'une exécution précédente a été "
                                  "supprimé",
                                  fileName, merged)
                : TranslateFormat("Le résultat n'a aucune ligne : rien n'a été fusionné dans %s",
                                  fileName));
  } catch (const std::exception& error) {
    ReportOfficeFailure("Dump", error);
  } catch (...) {
    ReportOfficeFailure("Dump", EMxException(Translate("Erreur inconnue")));
  }
}

TIMxDestProperties* TMxWordDestDriver::CreateProperties() {
  // Owned by the caller until it is passed back to FreeProperties.
  return new TMxWordDestProperties(nullptr);
}

void TMxWordDestDriver::FreeProperties(TIMxDestProperties* properties) { delete properties; }

}  // namespace sorbelin
