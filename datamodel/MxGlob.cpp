/*
 * Registers the stored properties of the reference tables, implements their lookups, and owns the
 * process-wide holder of these tables. Each lookup scans its list in order and returns the first
 * matching row. A function-local state keeps the holder and the field type table that the
 * services' ShortType callback reads. LoadReferenceTables points that callback at the holder's
 * FldTypes, and the holder's destructor detaches it only if that table is still the one in use.
 * The tables exist but are empty until LoadReferenceTables runs.
 */
#include "datamodel/MxGlob.h"

#include "datamodel/MxDataModel.h"
#include "drivers/MxIntf.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TFormulaCheckItem) {
  p.Property("Test", &TFormulaCheckItem::Test);
  p.Property("Result", &TFormulaCheckItem::Result);
}

MX_PUBLISH(TFormulaCheckList) {}

MX_PUBLISH(TFilterCheckItem) {
  p.Property("Op1", &TFilterCheckItem::Op1);
  p.Property("Op2", &TFilterCheckItem::Op2);
}

MX_PUBLISH(TFilterCheckList) {}

MX_PUBLISH(TFormulaOperator) {
  p.Property("OpType", &TFormulaOperator::OpType);
  p.Property("Operator", &TFormulaOperator::Operator);
}

MX_PUBLISH(TFormulaOperatorList) {}

MX_PUBLISH(TFieldTypeItem) {
  p.Property("FullType", &TFieldTypeItem::FullType);
  p.Property("ShortType", &TFieldTypeItem::ShortType);
  p.Property("LongType", &TFieldTypeItem::LongType);
}

MX_PUBLISH(TFieldTypeList) {}

MX_PUBLISH(TDbEngDatasource) {
  p.Property("ConstantQuoter", &TDbEngDatasource::ConstantQuoter);
  p.Property("FieldQuoter", &TDbEngDatasource::FieldQuoter);
  p.Property("SQLCapabilities", &TDbEngDatasource::SQLCapabilities);
  p.Property("SQLStringConcatOperator", &TDbEngDatasource::SQLStringConcatOperator);
  p.Property("SQLDateEditor", &TDbEngDatasource::SQLDateEditor);
  p.Property("SQLDateFormater", &TDbEngDatasource::SQLDateFormater);
  p.Property("SQLLimitRows", &TDbEngDatasource::SQLLimitRows);
  p.Property("SQLLimitRowsSyntax", &TDbEngDatasource::SQLLimitRowsSyntax);
  p.Property("SQLLimitRowCount", &TDbEngDatasource::SQLLimitRowCount);
}

MX_PUBLISH(TDbEngDatasourceList) {}

MX_PUBLISH(TMxQueryGlobal) {
  p.Property("TotalList", &TMxQueryGlobal::TotalList);
  p.Property("FormulaCheck", &TMxQueryGlobal::FormulaCheck);
  p.Property("FilterCheck", &TMxQueryGlobal::FilterCheck);
  p.Property("FormulaOperator", &TMxQueryGlobal::FormulaOperator);
  p.Property("FldTypes", &TMxQueryGlobal::FldTypes);
  p.Property("PrivateQueryPath", &TMxQueryGlobal::PrivateQueryPath);
}

// ---------------------------------------------------------------- rows

bool TFilterCheckList::PairAllowed(TOperator first, TOperator second) const {
  // An empty table refuses every pair.
  for (const TFilterCheckItem* row : *this)
    if (row->Op1 == first && row->Op2 == second) return true;
  return false;
}

std::string TFormulaOperator::GetName() const {
  const std::string& name = StoredName();
  char first = name.empty() ? '\0' : name[0];
  // Only the first character decides. An ASCII letter marks a word to translate, so "et" is
  // translated and "<=" is returned as stored. An empty name, or one starting with a non-ASCII
  // byte, is also returned as stored.
  bool word = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  return word ? Translate(name) : name;
}

TFormulaOperator* TFormulaOperatorList::FindOperator(TFormulaType type, TOperator op) const {
  for (TFormulaOperator* row : *this)
    if (row->OpType == type && row->Operator == op) return row;
  return nullptr;
}

char TFieldTypeList::LongTypeFor(char shortType) const {
  for (const TFieldTypeItem* row : *this)
    if (row->ShortType == shortType) return row->LongType;
  return '\0';
}

char TFieldTypeList::ShortTypeFor(std::string_view typeName) const {
  for (const TFieldTypeItem* row : *this)
    if (row->FullType == typeName) return row->ShortType;
  return '\0';
}

bool TFieldTypeList::SameLongType(char first, char second) const {
  // Two letters missing from the table both give the zero character, so they count as the same
  // type.
  return LongTypeFor(first) == LongTypeFor(second);
}

TDbEngDatasource* TDbEngDatasourceList::FindDatasource(std::string_view driverName) const {
  // Driver names come from the engine and from model files in any case.
  TSwitchScope caseless(NameLookupCaseSensitive, false);
  return FindByName(driverName.empty() ? std::string_view("STANDARD") : driverName);
}

TDbEngDatasourceList& DbEngDatasources() {
  // Process-wide, shared by every holder: loading any holder replaces the dialects for all
  // readers.
  static TDbEngDatasourceList datasources(nullptr);
  return datasources;
}

namespace {
// The first `count` characters of a UTF-8 text (a character never loses its tail bytes).
std::string FirstCharacters(const std::string& text, size_t count) {
  // Bytes of the form 10xxxxxx are continuation bytes; every other byte starts a character. The
  // count is only advanced on start bytes, thanks to the &&. The loop stops on the start byte of
  // character number count+1, so all tail bytes of the last kept character stay. Example: "é+"
  // with count 1 gives the two bytes of "é". A text with fewer characters is returned whole.
  size_t end = 0, characters = 0;
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && characters++ == count) break;
    ++end;
  }
  return text.substr(0, end);
}
}  // namespace

void SyntaxFromDatasource(const TDbEngDatasource& datasource, TSQLSyntaxProperties& syntax) {
  syntax.ConstantQuoter = datasource.ConstantQuoter;
  syntax.FieldQuoter = datasource.FieldQuoter;
  syntax.SQLStringConcatOperator = FirstCharacters(datasource.SQLStringConcatOperator, 5);
  syntax.SQLDateEditor = datasource.SQLDateEditor;
  syntax.SQLDateFormater = datasource.SQLDateFormater;
  syntax.SQLCapabilities = datasource.SQLCapabilities;
  syntax.SQLLimitRowsSyntax = datasource.SQLLimitRowsSyntax;
  syntax.SQLLimitRowCount = datasource.SQLLimitRowCount;
}

void SyntaxToDatasource(TDbEngDatasource& datasource, const TSQLSyntaxProperties& syntax) {
  datasource.ConstantQuoter = syntax.ConstantQuoter;
  datasource.FieldQuoter = syntax.FieldQuoter;
  datasource.SQLStringConcatOperator = syntax.SQLStringConcatOperator;
  datasource.SQLDateEditor = syntax.SQLDateEditor;
  datasource.SQLDateFormater = syntax.SQLDateFormater;
  datasource.SQLCapabilities = syntax.SQLCapabilities;
  datasource.SQLLimitRowsSyntax = syntax.SQLLimitRowsSyntax;
  datasource.SQLLimitRowCount = syntax.SQLLimitRowCount;
}

// ---------------------------------------------------------------- the holder

namespace {

struct GlobalState {
  // The field type table the services' ShortType answers from (the holder that set it).
  const TFieldTypeList* lookupTypes = nullptr;
  // Last, so that it goes first at program end while the rest is still there.
  std::unique_ptr<TMxQueryGlobal> holder;
};

GlobalState& State() {
  static GlobalState state;
  return state;
}

// Makes the services' ShortType answer from the table.
void AnswerShortTypesFrom(const TFieldTypeList& types) {
  State().lookupTypes = &types;
  // The callback reads the state on every call instead of capturing the table, so clearing
  // lookupTypes is enough to make it answer the zero character.
  Services().ShortType = [](const std::string& typeName) {
    const TFieldTypeList* lookupTypes = State().lookupTypes;
    return lookupTypes ? lookupTypes->ShortTypeFor(typeName) : '\0';
  };
}

}  // namespace

TMxQueryGlobal::TMxQueryGlobal(TMxItem* owner)
    : TMxQueryGlobal(owner, DestFileName(), DatasourceFileName()) {}

TMxQueryGlobal::TMxQueryGlobal(TMxItem* owner, std::string destFileName,
                               std::string datasourceFileName)
    : TMxItem(owner) {
  // The names are stored before anything else uses them; the delegating constructor has already
  // asked the engine for them.
  fileNames_.Destinations = std::move(destFileName);
  fileNames_.Datasources = std::move(datasourceFileName);
  CreateTables();
}

TMxQueryGlobal::~TMxQueryGlobal() {
  // A newer holder that has since loaded its own field types keeps the callback. A holder replaced
  // before that one loads still clears it, leaving ShortType unset.
  if (State().lookupTypes == FldTypes.get()) {
    State().lookupTypes = nullptr;
    Services().ShortType = nullptr;
  }
}

void TMxQueryGlobal::CreateTables() {
  // The tables exist empty from construction, so lookups answer "not found" before any load.
  FormulaCheck = std::make_unique<TFormulaCheckList>(this);
  FilterCheck = std::make_unique<TFilterCheckList>(this);
  FormulaOperator = std::make_unique<TFormulaOperatorList>(this);
  FldTypes = std::make_unique<TFieldTypeList>(this);
}

std::string TMxQueryGlobal::ReferenceFilePath(const std::string& fileName) {
  // RootDir warns when no installation is found and answers empty: the name alone is
  // then looked for in the current directory.
  return PathIgnoringCase(RootDir(), fileName);
}

void TMxQueryGlobal::LoadReferenceTables() {
  // A reload starts from empty tables, so that a failure leaves those after it empty.
  TotalList.Clear();
  FilterCheck->Clear();
  FormulaCheck->Clear();
  FormulaOperator->Clear();
  FldTypes->Clear();
  // The dialects are process-wide, so they are emptied here too, not only this holder's tables.
  DbEngDatasources().Clear();

  // The position of a name is the total's index in query fields and reports.
  for (const char* total : {"count", "count all", "average", "sum", "min", "max"})
    TotalList.Add(total);
  // The order matters on failure. For example, an error reading OPER.MXF leaves the field types,
  // the catalogue and the dialects empty, and ShortType is not pointed at this table.
  FilterCheck->LoadFromFile(ReferenceFilePath(fileNames_.FilterCheck));
  FormulaCheck->LoadFromFile(ReferenceFilePath(fileNames_.FormulaCheck));
  FormulaOperator->LoadFromFile(ReferenceFilePath(fileNames_.Operators));
  FldTypes->LoadFromFile(ReferenceFilePath(fileNames_.FieldTypes));
  AnswerShortTypesFrom(*FldTypes);
  // --- destination catalogue: its classes belong to the destinations module ---
  if (const auto& loadCatalogue = Services().LoadDestinationCatalogue)
    loadCatalogue(ReferenceFilePath(fileNames_.Destinations));
  DbEngDatasources().LoadFromFile(ReferenceFilePath(fileNames_.Datasources));
  // Dates typed outside any statement follow the default dialect's order, so that what a
  // prompt stores is read back in the order it was typed in.
  TDbEngDatasource* standard = DbEngDatasources().FindDatasource("STANDARD");
  // Without a STANDARD dialect, the date entry pattern is set from an empty string.
  SetDateEntryPattern(standard ? standard->SQLDateEditor : std::string());
}

// nullptr before the holder is created and after DestroyQueryGlobal.
TMxQueryGlobal* QueryGlobal() { return State().holder.get(); }

TMxQueryGlobal& CreateQueryGlobal() {
  // The new holder is fully built, asking the engine for its file names, before the previous one
  // is destroyed by the assignment.
  SetQueryGlobal(std::make_unique<TMxQueryGlobal>(nullptr));
  return *State().holder;
}

// The previous holder's destructor runs here and detaches ShortType when its field type table is
// still in use.
void SetQueryGlobal(std::unique_ptr<TMxQueryGlobal> holder) { State().holder = std::move(holder); }

void DestroyQueryGlobal() { State().holder.reset(); }

}  // namespace sorbelin
