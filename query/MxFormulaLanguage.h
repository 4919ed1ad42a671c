// The formula and filter language: what the items of a formula show to the user, which
// operators the editor offers for each kind of formula, the checks that decide whether a
// calculated field, a field filter or a criterion can be accepted, the typing of the
// constants of criteria and the values of system variables. Plain functions over the
// data model's classes; the formula editor window calls them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/MxFormulas.h"
#include "datamodel/MxGlob.h"
#include "framework/MxFormatSettings.h"

namespace sorbelin {

class TMxDataModel;
class TMxParam;
class TMxParamList;
class TMxQueryField;

// --- classes of items ---

// A constant, a parameter, a system variable or a field.
bool IsOperand(TOperator op);
// A parameter, a system variable or a field.
bool IsNonConstOperand(TOperator op);
bool IsLogicalOperator(TOperator op);     // and, or
bool IsComparisonOperator(TOperator op);  // =, <>, <, <=, >, >=, starts, ends, contains
bool IsArithmeticOperator(TOperator op);  // + - * /

// --- what operands refer to ---

// Where the parameters and fields of a formula are looked up: the parameters of the
// query (DomId 0), the variables of the model's current set (DomId not 0) and the
// model's all-fields list. Either may be missing; nothing then resolves there. The
// formula editor, which works on copies of the set's variables, names its copy in
// SetVariables; the set's own list is used when it is none.
struct TFormulaContext {
  const TMxParamList* QueryParams = nullptr;
  const TMxDataModel* Model = nullptr;
  const TMxParamList* SetVariables = nullptr;
};

// The parameter a parameter item names, or nullptr.
TMxParam* FindFormulaParam(const TMxFormula& item, const TFormulaContext& context);
// The field of the all-fields list with the item's table Id and field name, or nullptr.
TMxQueryField* FindFormulaField(const TMxFormula& item, const TFormulaContext& context);

// The type letter of a parameter (the letter of its ParamType).
char ParamTypeLetter(const TMxParam& param);

// The type letter of an operand a constant is compared with: the parameter's letter, the
// field's letter through the field type table, A for a system variable. An operand that
// does not resolve shows a message and gives A.
char OperandTypeLetter(const TMxFormula& item, const TFormulaContext& context);

// Refuses a constant whose text does not read as its type (D: a date in the short date
// format, N: a number with the decimal separator) with "La constante %s doit être %s".
// Other types pass. Raises EMxException.
void ValidateConstant(const TMxFormula& constant);

// --- display ---

// The text that shows one item in a formula of that kind.
std::string DisplayText(const TMxFormula& item, TFormulaType kind, const TFormulaContext& context);
// The display text of a whole formula: each item's text followed by one space.
std::string FormulaLineText(const TMxFormulaList& items, TFormulaType kind,
                            const TFormulaContext& context);
// Rebuilds the stored Line of the formula (the editor calls it when the items change).
void UpdateFormulaLine(TMxFormulaList& items, TFormulaType kind, const TFormulaContext& context);

// --- the editor's palette ---

// One choice of the palette: an operator row of the reference table, or (calculated
// fields only) an SQL function.
struct TPaletteEntry {
  std::string Text;
  const TFormulaOperator* Operator = nullptr;
  const TMxSQLFunction* Function = nullptr;
};

// The palette of a kind of formula: the operator rows of that kind (criteria also get
// the rows of field filters), then for calculated fields every SQL function.
std::vector<TPaletteEntry> FormulaPalette(TFormulaType kind);
// A new item for a palette choice, appended to the formula.
TMxFormula* AddPaletteItem(TMxFormulaList& items, const TPaletteEntry& entry);

// --- checks ---

struct TFormulaCheckResult {
  bool Accepted = false;
  std::string Text;  // for the user; empty when nothing is to be said
};

// A calculated field: accepted as entered. Its type is the one the user declares.
TFormulaCheckResult CheckFormula(const TMxFormulaList& items, TParamType declaredType);
// A field filter: the neighbour pairs of the reference table decide.
TFormulaCheckResult CheckFilter(const TMxFormulaList& items, const TFormulaContext& context);
// A criterion: parentheses, then reduction by precedence. Constants compared with an
// operand receive that operand's type letter (stored in the items) and are validated.
// On success `grouping` (when given) receives the criterion as it reads after precedence,
// each condition in its own parentheses: "(((A = 1) et (B = 2)) ou (C = 3))".
TFormulaCheckResult CheckCriteria(TMxFormulaList& items, const TFormulaContext& context,
                                  std::string* grouping = nullptr);
// The check of a formula of that kind; any other value raises "Formula mode not valid".
TFormulaCheckResult CheckFormulaOfKind(TFormulaType kind, TMxFormulaList& items,
                                       const TFormulaContext& context,
                                       TParamType declaredType = ptString);

// --- system variables ---

// A system variable as the user sees it: formulas store the French name (AUJOURD'HUI,
// MAINTENANT), which is a dictionary key and is shown translated.
std::string SystemVariableDisplay(std::string_view name);

// The value of a system variable: AUJOURD'HUI is today's date in the short date format,
// MAINTENANT today at 00:00 as a date and time text. Any other name shows a message and
// gives an empty text.
std::string SystemVariableValue(std::string_view name);

// The local date and time used by the system variables: the services' Clock, else the
// system clock (tests fix the clock).
TDateTime CurrentDateTime();

// A date as text in the short date format of the format settings.
std::string DateToText(TDateTime value);
// A date and time as text: the date alone when the time is 00:00, else the date, a
// space and the time (hours, minutes, seconds).
std::string DateTimeToText(TDateTime value);

}  // namespace sorbelin
