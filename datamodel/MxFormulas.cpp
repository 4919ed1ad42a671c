/*
 * Registers the stored properties of formula tokens and SQL functions, and maps operator and
 * parameter type values to their codes, letters and names. Each mapping indexes a fixed array by
 * the enum value and answers an empty string or the zero character outside it. The SQL function
 * list is one process-wide static, refilled by LoadSQLFunctions.
 */
#include "datamodel/MxFormulas.h"

#include <filesystem>

#include "framework/MxPublish.h"

namespace sorbelin {

MX_PUBLISH(TMxFormula) {
  p.Property("FunctionName", &TMxFormula::FunctionName);
  p.Property("Operator", &TMxFormula::Operator);
  p.Property("DomId", &TMxFormula::DomId);
  p.Property("VarId", &TMxFormula::VarId);
  p.Property("FieldTblId", &TMxFormula::FieldTblId);
  p.Property("FieldName", &TMxFormula::FieldName);
  p.Property("FieldStepId", &TMxFormula::FieldStepId);
  p.Property("FieldFullName", &TMxFormula::FieldFullName);
  p.Property("LongTypeId", &TMxFormula::LongTypeId);
}

MX_PUBLISH(TMxFormulaList) { p.Property("Line", &TMxFormulaList::Line); }

MX_PUBLISH(TMxSQLFunctionParam) {
  p.Property("ParamType", &TMxSQLFunctionParam::ParamType);
  p.Property("Static", &TMxSQLFunctionParam::Static);
  p.Property("SQLCode", &TMxSQLFunctionParam::SQLCode);
}

MX_PUBLISH(TMxSQLFunctionParamList) {
  p.Property("ParamCount", &TMxSQLFunctionParamList::ParamCount);
}

MX_PUBLISH(TMxSQLFunction) {
  p.Property("SQLCode", &TMxSQLFunction::SQLCode);
  p.Property("Display", &TMxSQLFunction::Display);
  p.Property("ReturnType", &TMxSQLFunction::ReturnType);
  p.Property("Params", &TMxSQLFunction::Params);
}

MX_PUBLISH(TMxSQLFunctionList) {}

const char* OperatorCode(TOperator op) {
  // The codes follow the declaration order of TOperator: foInf is value 18 and gives "<",
  // foAverage is 24 and gives "AVERAGE".
  static const char* const codes[] = {"CONST", "VAR",   "SYSV", "FIELD",  "AND", "OR",    "NOT",
                                      "+",     "-",     "*",    "/",      "=",   "START", "END",
                                      "CONT",  "BLANK", "(",    ")",      "<",   "<=",    ">",
                                      ">=",    "COUNT", "SUM",  "AVERAGE"};
  int index = static_cast<int>(op);
  return index >= 0 && index < static_cast<int>(std::size(codes)) ? codes[index] : "";
}

char ParamTypeLetter(TParamType type) {
  // The letters follow the declaration order of TParamType: ptDate (2) gives 'D' and ptTime (5)
  // gives 'T'.
  static const char letters[] = {'@', 'A', 'D', 'L', 'N', 'T'};
  int index = static_cast<int>(type);
  return index >= 0 && index < 6 ? letters[index] : '\0';
}

const char* ParamTypeName(TParamType type) {
  static const char* const names[] = {"Date Heure", "Chaîne",    "Date",
                                      "Logique",    "Numérique", "Heure"};
  int index = static_cast<int>(type);
  return index >= 0 && index < 6 ? names[index] : "";
}

TMxSQLFunction::TMxSQLFunction(TMxItem* owner)
    : TMxItem(owner), Params(std::make_unique<TMxSQLFunctionParamList>(nullptr)) {}

TMxSQLFunctionList& SQLFunctions() {
  // Created on the first call and destroyed at program end.
  static TMxSQLFunctionList functions(nullptr);
  return functions;
}

void LoadSQLFunctions(const std::string& fileName) {
  // Clearing first means a missing file leaves no functions from an earlier load.
  SQLFunctions().Clear();
  std::error_code error;
  // The error_code overload does not throw when the check fails; such a file counts as missing.
  if (!std::filesystem::exists(fileName, error)) return;
  SQLFunctions().LoadFromFile(fileName);
}

}  // namespace sorbelin
