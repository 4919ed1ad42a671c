// Formulas as lists of tokens (fields, constants, parameters, system variables,
// operators, SQL function calls), and the SQL functions formulas may call. The same
// structure holds entity criteria, set criteria, step criteria and calculated fields.
#pragma once

#include <string>

#include "framework/MxClass.h"
#include "framework/MxTypes.h"

namespace sorbelin {

class TDmField;
class TMxFieldList;

MX_ENUM(TOperator, foConst, foVar, foSysVar, foField, foAnd, foOr, foNotEqual, foPlus, foMinus,
        foMult, foDiv, foEqual, foStarting, foEnding, foContaining, foBlank, foOpenPar, foClosePar,
        foInf, foEqualInf, foSup, foEqualSup, foCount, foSum, foAverage);

// The operator code of the formula language and the SQL generator ("CONST", "<=", ...).
const char* OperatorCode(TOperator op);

MX_ENUM(TParamType, ptDateTime, ptString, ptDate, ptLogical, ptNumeric, ptTime);
// Type letter and (French) type name of a parameter type.
char ParamTypeLetter(TParamType type);
const char* ParamTypeName(TParamType type);

// One token of a formula.
class TMxFormula : public TMxItem {
  MX_CLASS(TMxFormula, TMxItem)
 public:
  using TMxItem::TMxItem;

  std::string FunctionName;
  TOperator Operator = foConst;
  int DomId = 0;
  int VarId = 0;
  int FieldTblId = 0;
  std::string FieldName;
  int FieldStepId = 0;
  std::string FieldFullName;
  char LongTypeId = '\0';
};

class TMxFormulaList : public TMxListOf<TMxFormula> {
  MX_CLASS(TMxFormulaList, TMxListOf<TMxFormula>)
 public:
  using TMxListOf::TMxListOf;
  // Clears the field tokens that refer to removed fields (each removed field carries its
  // table's Id as its own Id); the tokens stay. Each clearing is reported when a report
  // is given.
  void RemoveFieldRefs(const TMxFieldList& removed, TStrings* report);

  std::string Line;  // display text, rebuilt by the formula editor
};

class TMxSQLFunctionParam : public TMxItem {
  MX_CLASS(TMxSQLFunctionParam, TMxItem)
 public:
  using TMxItem::TMxItem;
  TParamType ParamType = ptString;
  bool Static = false;  // the argument is the fixed text of SQLCode
  std::string SQLCode;
};

class TMxSQLFunctionParamList : public TMxListOf<TMxSQLFunctionParam> {
  MX_CLASS(TMxSQLFunctionParamList, TMxListOf<TMxSQLFunctionParam>)
 public:
  using TMxListOf::TMxListOf;
  int ParamCount = 0;  // loaded and saved, not otherwise used
};

class TMxSQLFunction : public TMxItem {
  MX_CLASS(TMxSQLFunction, TMxItem)
 public:
  explicit TMxSQLFunction(TMxItem* owner);
  std::string SQLCode;
  std::string Display;
  TParamType ReturnType = ptString;
  std::unique_ptr<TMxSQLFunctionParamList> Params;
};

class TMxSQLFunctionList : public TMxListOf<TMxSQLFunction> {
  MX_CLASS(TMxSQLFunctionList, TMxListOf<TMxSQLFunction>)
 public:
  using TMxListOf::TMxListOf;
};

// The process-wide SQL functions, which formula tokens find by name. Empty until the
// program start loads the installation's SQLFUNC.MXF (LoadSQLFunctions).
TMxSQLFunctionList& SQLFunctions();
// Loads the SQL functions from a reference file; a missing file leaves the list empty.
void LoadSQLFunctions(const std::string& fileName);

}  // namespace sorbelin
