// The reference tables both programs hold for their whole run: the operator palette of
// the formula editor, the permitted neighbour pairs of field filters, the formula check
// table, the field type table, the SQL dialects of the database engine and the total
// functions. The start loads them from the installation's reference files (*.MXF);
// formulas, table analysis, SQL generation and the configuration window read them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "datamodel/MxFormulas.h"
#include "drivers/MxGlobTypes.h"
#include "framework/MxClass.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// The kind of a formula: a calculated field, a field filter, or a criterion of an
// entity, a set or a step.
MX_ENUM(TFormulaType, ftFormula, ftFilter, ftEntityFilter);

// --- formula check table (loaded because the installation has it; nothing reads it) ---

class TFormulaCheckItem : public TMxItem {
  MX_CLASS(TFormulaCheckItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string Test;
  std::string Result;
};

class TFormulaCheckList : public TMxListOf<TFormulaCheckItem> {
  MX_CLASS(TFormulaCheckList, TMxListOf<TFormulaCheckItem>)
 public:
  using TMxListOf::TMxListOf;
};

// --- permitted neighbours in field filters ---

// The item kind Op2 may directly follow the item kind Op1 in a field filter. Operands
// and BLANK take part as foConst (the filter check reduces them to that code).
class TFilterCheckItem : public TMxItem {
  MX_CLASS(TFilterCheckItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  TOperator Op1 = foConst;
  TOperator Op2 = foConst;
};

class TFilterCheckList : public TMxListOf<TFilterCheckItem> {
  MX_CLASS(TFilterCheckList, TMxListOf<TFilterCheckItem>)
 public:
  using TMxListOf::TMxListOf;
  // True when a row has `first` as Op1 and `second` as Op2.
  bool PairAllowed(TOperator first, TOperator second) const;
};

// --- operator palette of the formula editor ---

class TFormulaOperator : public TMxItem {
  MX_CLASS(TFormulaOperator, TMxItem)
 public:
  using TMxItem::TMxItem;
  // Words ("et", "contient") are dictionary keys and pass through the translation;
  // signs ("+", "<=") are shown as stored.
  std::string GetName() const override;
  TFormulaType OpType = ftFormula;
  TOperator Operator = foConst;
};

class TFormulaOperatorList : public TMxListOf<TFormulaOperator> {
  MX_CLASS(TFormulaOperatorList, TMxListOf<TFormulaOperator>)
 public:
  using TMxListOf::TMxListOf;
  // The first row offered for that kind of formula that produces that operator.
  TFormulaOperator* FindOperator(TFormulaType type, TOperator op) const;
};

// --- field types ---

// A column type name as drivers report it, the type letter a model field of that type
// receives, and the formula language letter (A, N, D, T, @ or L) of that type letter.
class TFieldTypeItem : public TMxItem {
  MX_CLASS(TFieldTypeItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string FullType;
  char ShortType = '\0';
  char LongType = '\0';
};

class TFieldTypeList : public TMxListOf<TFieldTypeItem> {
  MX_CLASS(TFieldTypeList, TMxListOf<TFieldTypeItem>)
 public:
  using TMxListOf::TMxListOf;
  // LongType of the first row with that ShortType; the zero character when none.
  char LongTypeFor(char shortType) const;
  // ShortType of the first row whose FullType is exactly the name; the zero character
  // when none.
  char ShortTypeFor(std::string_view typeName) const;
  // Whether both letters have the same language letter (two unknown letters do).
  bool SameLongType(char first, char second) const;
};

// --- SQL dialects of the database engine ---

// The SQL dialect of one database driver, named as the DriverName of database entries;
// "STANDARD" is the default dialect.
class TDbEngDatasource : public TMxItem {
  MX_CLASS(TDbEngDatasource, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string ConstantQuoter;
  std::string FieldQuoter;
  TSetSQLCapabilities SQLCapabilities;
  std::string SQLStringConcatOperator;
  std::string SQLDateEditor;
  std::string SQLDateFormater;
  bool SQLLimitRows = false;  // kept for the files; scLimitRows switches the limit
  std::string SQLLimitRowsSyntax;
  int32_t SQLLimitRowCount = 0;
};

class TDbEngDatasourceList : public TMxListOf<TDbEngDatasource> {
  MX_CLASS(TDbEngDatasourceList, TMxListOf<TDbEngDatasource>)
 public:
  using TMxListOf::TMxListOf;
  // The description named `driverName` without regard to case; an empty name looks for
  // "STANDARD". No fallback: an unknown name gives nullptr.
  TDbEngDatasource* FindDatasource(std::string_view driverName) const;
};

// The dialect descriptions of the process's database engine.
TDbEngDatasourceList& DbEngDatasources();

// Copies a description into a syntax record (the concatenation operator cut to its
// first 5 characters, the record's capacity).
void SyntaxFromDatasource(const TDbEngDatasource& datasource, TSQLSyntaxProperties& syntax);
// The reverse; Id, Name and SQLLimitRows of the description are left as they are.
void SyntaxToDatasource(TDbEngDatasource& datasource, const TSQLSyntaxProperties& syntax);

// --- the holder ---

// File names of the reference tables, fixed when the holder is created.
struct TReferenceFileNames {
  std::string FieldTypes = "FLDTYPES.MXF";
  std::string Operators = "OPER.MXF";
  std::string FormulaCheck = "FORCHECK.MXF";
  std::string FilterCheck = "FILCHECK.MXF";
  std::string Destinations;  // the engine's destination catalogue
  std::string Datasources;   // the engine's dialect descriptions
};

class TMxQueryGlobal : public TMxItem {
  MX_CLASS(TMxQueryGlobal, TMxItem)
 public:
  // Asks the database engine for the names of its two files (DestFileName,
  // DatasourceFileName); this may create the engine driver.
  explicit TMxQueryGlobal(TMxItem* owner);
  // With the engine's two file names given (tools and tests).
  TMxQueryGlobal(TMxItem* owner, std::string destFileName, std::string datasourceFileName);
  ~TMxQueryGlobal() override;

  // Fills TotalList, then loads FILCHECK, FORCHECK, OPER and FLDTYPES, the destination
  // catalogue and the dialect descriptions, each from the installation directory found
  // anew. The first failure propagates (the file's open or read error); the tables not
  // yet loaded stay empty. Once the field types are loaded, the services' ShortType
  // answers from them (until this holder goes); the catalogue is loaded by the services'
  // LoadDestinationCatalogue, skipped when there is none.
  void LoadReferenceTables();
  const TReferenceFileNames& FileNames() const { return fileNames_; }
  // Path of a reference file: the installation directory (any case of the name) joined
  // with it, or the name alone when no installation is found (after RootDir's warning).
  static std::string ReferenceFilePath(const std::string& fileName);

  // --- stored ---
  TStringList TotalList;  // "count", "count all", "average", "sum", "min", "max"
  std::unique_ptr<TFormulaCheckList> FormulaCheck;
  std::unique_ptr<TFilterCheckList> FilterCheck;
  std::unique_ptr<TFormulaOperatorList> FormulaOperator;
  std::unique_ptr<TFieldTypeList> FldTypes;
  std::string PrivateQueryPath;  // the user's query directory, set by the start

 private:
  void CreateTables();
  TReferenceFileNames fileNames_;
};

// The holder of the program run; nullptr until the start creates it.
TMxQueryGlobal* QueryGlobal();
// Creates the holder without owner (asking the engine for its file names) and makes it
// QueryGlobal; a previous holder is destroyed.
TMxQueryGlobal& CreateQueryGlobal();
// Makes `holder` (or nullptr) QueryGlobal, destroying the previous one (tests, tools).
void SetQueryGlobal(std::unique_ptr<TMxQueryGlobal> holder);
void DestroyQueryGlobal();

}  // namespace sorbelin
