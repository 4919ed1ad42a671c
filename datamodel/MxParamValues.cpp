// The selectable values of a prompt control, read from the database field it is bound to.
#include "datamodel/MxDataModel.h"
#include "datamodel/MxGlob.h"
#include "datamodel/MxParams.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// Appends the values to `values`; warns and appends nothing when the model cannot say
// where the field lives.
void ReadFieldValues(const TMxParamControl& control, TMxDataModel& model, int maxCount,
                     TStrings& values) {
  TMxQueryField* field = nullptr;
  for (TMxQueryField* candidate : model.AllFields())
    if (candidate->GetName() == control.FieldName()) {
      field = candidate;
      break;
    }
  if (!field) {
    Messages().ShowWarning(TranslateFormat("Le champ %s n'existe pas dans le modèle de données",
                                           control.FieldFullName()));
    return;
  }
  // Without its table or the database entry there is nothing to ask the driver for, nor
  // the login to ask it with: say which one is missing rather than query blindly.
  TMxTable* table = model.Tables->FindById(control.TableId());
  if (!table) {
    Messages().ShowWarning(TranslateFormat(
        "La table du champ %s n'existe pas dans le modèle de données", control.FieldFullName()));
    return;
  }
  TMxDatabaseItem* database = model.Databases->FindDatabase(table->Database);
  if (!database) {
    Messages().ShowWarning(TranslateFormat(
        "La base de données %s n'existe pas dans le modèle de données", table->Database));
    return;
  }
  TIMxDriver& driver = EnsureDriver();
  // The dialect of the database's engine; the neutral syntax when none is described.
  TSQLSyntaxProperties syntax;
  if (TDbEngDatasource* dialect = database->Datasource()) SyntaxFromDatasource(*dialect, syntax);
  TDatasetHolder dataset(driver,
                         driver.GetQueryField(table->Database, table->GetName(), field->GetName(),
                                              database->UserName, database->Password, syntax));
  if (!dataset) return;
  // A date shows in the user's locale; offered for choice it takes the form of typed
  // dates, which is how every answer is read, so that 06/01/2021 of a United States
  // locale is not read as the sixth of January.
  const bool date = field->ShortType == 'D';
  dataset->First();
  for (int read = 0; read < maxCount && !dataset->Eof(); ++read) {
    std::string value = dataset->FieldValue(0);
    if (TDateTime shown = 0; date && TryStrToDate(value, shown)) {
      TTypedDate typed;
      DecodeDate(shown, typed.Year, typed.Month, typed.Day);
      value = WriteTypedDate(typed, DateEntryPattern());
    }
    values.Add(value);
    dataset->Next();
  }
  dataset->Close();
}

}  // namespace

void TMxParamControl::FillValues(TMxDataModel& model, int maxCount) {
  // One notification for the whole refill, also when the driver fails.
  BeginUpdate();
  TScopeExit endUpdate([this] { EndUpdate(); });
  values_.Clear();
  ReadFieldValues(*this, model, maxCount, values_);
}

}  // namespace sorbelin
