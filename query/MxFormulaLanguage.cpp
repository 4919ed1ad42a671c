/*
 * Gives formula items their meaning, text and checks. Operands resolve through a TFormulaContext:
 * parameters come from the query or the current set, and fields come from the model's all-fields
 * list. The palette and the display both read the reference table of QueryGlobal. CheckFilter
 * tests neighbouring pairs against that table. CheckCriteria hands pointers to the items to a
 * TCriteriaReducer, which checks the parentheses first, then folds the criterion by precedence,
 * writing type letters into constants as it goes. System variable values take the date and time
 * from CurrentDateTime and format them with the format settings.
 */
#include "query/MxFormulaLanguage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <utility>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxDomains.h"
#include "datamodel/MxParams.h"
#include "datamodel/MxQueryFields.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

// --- classes of items ---

bool IsOperand(TOperator op) { return op == foConst || IsNonConstOperand(op); }

bool IsNonConstOperand(TOperator op) { return op == foVar || op == foSysVar || op == foField; }

bool IsLogicalOperator(TOperator op) { return op == foAnd || op == foOr; }

// The starting, ending and containing text matches count as comparisons here, so their constants
// are typed like those of = or <.
bool IsComparisonOperator(TOperator op) {
  switch (op) {
    case foNotEqual:
    case foEqual:
    case foStarting:
    case foEnding:
    case foContaining:
    case foInf:
    case foEqualInf:
    case foSup:
    case foEqualSup:
      return true;
    default:
      return false;
  }
}

bool IsArithmeticOperator(TOperator op) {
  return op == foPlus || op == foMinus || op == foMult || op == foDiv;
}

// --- what operands refer to ---

TMxParam* FindFormulaParam(const TMxFormula& item, const TFormulaContext& context) {
  const TMxParamList* params = nullptr;
  // A non-zero DomId only selects the set's variables. The editor's copy in SetVariables wins,
  // even when Model is null, and VarId then picks the parameter within the chosen list.
  if (item.DomId != 0) {
    TMxDomain* set = context.Model ? context.Model->CurrentSet() : nullptr;
    if (context.SetVariables)
      params = context.SetVariables;
    else if (set)
      params = set->Variables.get();
  } else {
    params = context.QueryParams;
  }
  return params ? params->FindById(item.VarId) : nullptr;
}

TMxQueryField* FindFormulaField(const TMxFormula& item, const TFormulaContext& context) {
  // The first field matching both table Id and name is returned; with no model, no field resolves.
  if (!context.Model) return nullptr;
  // One pass over the list: the all-fields list is indexed by display name only, and a
  // criterion holds few fields.
  for (TMxQueryField* field : context.Model->AllFields())
    if (field->TableId() == item.FieldTblId && field->GetName() == item.FieldName) return field;
  return nullptr;
}

char ParamTypeLetter(const TMxParam& param) { return ParamTypeLetter(param.ParamType); }

char OperandTypeLetter(const TMxFormula& item, const TFormulaContext& context) {
  switch (item.Operator) {
    case foVar:
      // A parameter that resolves gives its own letter; otherwise a warning is shown and the text
      // type A is used.
      if (const TMxParam* param = FindFormulaParam(item, context)) return ParamTypeLetter(*param);
      Messages().ShowWarning(
          TranslateFormat("Param not found Id=%d Dom=%d", item.VarId, item.DomId));
      return 'A';
    case foField: {
      const TMxQueryField* field = FindFormulaField(item, context);
      if (!field) {
        Messages().ShowWarning(TranslateFormat("Field not found tbl=%d, name=%s, step=%d",
                                               item.FieldTblId, item.FieldName, item.FieldStepId));
        return 'A';
      }
      // A column type the field type table does not know is compared as text.
      TMxQueryGlobal* global = QueryGlobal();
      // LongTypeFor gives '\0' for an unknown type, and a missing QueryGlobal gives '\0' as well;
      // both end as A. System variables reach the default branch and are also A.
      char letter = global ? global->FldTypes->LongTypeFor(field->FieldType) : '\0';
      return letter ? letter : 'A';
    }
    default:
      return 'A';
  }
}

void ValidateConstant(const TMxFormula& constant) {
  ValidateValue(constant.LongTypeId, constant.FieldName, "La constante %s doit être %s");
}

// --- display ---

std::string DisplayText(const TMxFormula& item, TFormulaType kind, const TFormulaContext& context) {
  // A function name takes precedence over the operator, whatever Operator holds.
  if (!item.FunctionName.empty()) {
    const TMxSQLFunction* function = SQLFunctions().FindByName(item.FunctionName);
    return function ? function->Display : Translate("!! Fonction inexistante !!");
  }
  switch (item.Operator) {
    case foConst:
      return item.FieldName;
    case foSysVar:
      return SystemVariableDisplay(item.FieldName);
    case foVar: {
      const TMxParam* param = FindFormulaParam(item, context);
      return param ? "[" + param->GetName() + "]" : Translate("[Paramètre inexistant]");
    }
    case foField:
      return item.FieldFullName;
    default:
      break;
  }
  // Criteria show the operators of field filters; the rows criteria add (parentheses)
  // and operators offered nowhere fall back to the formula's own rows, then to the code.
  if (TMxQueryGlobal* global = QueryGlobal()) {
    // For a criterion, the field-filter row is tried first and the criterion's own rows second
    // (parentheses, for instance). The bare operator code is the last resort.
    TFormulaType lookup = kind == ftEntityFilter ? ftFilter : kind;
    if (const TFormulaOperator* row = global->FormulaOperator->FindOperator(lookup, item.Operator))
      return row->GetName();
    if (const TFormulaOperator* row = global->FormulaOperator->FindOperator(kind, item.Operator))
      return row->GetName();
  }
  return OperatorCode(item.Operator);
}

std::string FormulaLineText(const TMxFormulaList& items, TFormulaType kind,
                            const TFormulaContext& context) {
  std::string line;
  // Every item is followed by a space, the last one included: "A = 1 ".
  for (const TMxFormula* item : items) {
    line += DisplayText(*item, kind, context);
    line += ' ';
  }
  return line;
}

void UpdateFormulaLine(TMxFormulaList& items, TFormulaType kind, const TFormulaContext& context) {
  items.Line = FormulaLineText(items, kind, context);
}

// --- the editor's palette ---

std::vector<TPaletteEntry> FormulaPalette(TFormulaType kind) {
  std::vector<TPaletteEntry> palette;
  // The rows keep the order of the reference table. SQL functions are appended after them, and
  // only for calculated fields.
  if (TMxQueryGlobal* global = QueryGlobal())
    for (const TFormulaOperator* row : *global->FormulaOperator)
      if (row->OpType == kind || (kind == ftEntityFilter && row->OpType == ftFilter))
        palette.push_back({row->GetName(), row, nullptr});
  if (kind == ftFormula)
    for (const TMxSQLFunction* function : SQLFunctions())
      palette.push_back({function->Display, nullptr, function});
  return palette;
}

// An entry carrying a function sets only FunctionName. An entry with neither a function nor an
// operator still appends a default item.
TMxFormula* AddPaletteItem(TMxFormulaList& items, const TPaletteEntry& entry) {
  TMxFormula* item = items.Add();
  if (entry.Function)
    item->FunctionName = entry.Function->GetName();
  else if (entry.Operator)
    item->Operator = entry.Operator->Operator;
  return item;
}

// --- checks ---

TFormulaCheckResult CheckFormula(const TMxFormulaList& /*items*/, TParamType /*declaredType*/) {
  return {true, {}};
}

namespace {

// Operands and BLANK stand for a value in the pair table, which knows them as foConst.
TOperator NormalCode(const TMxFormula& item) {
  // BLANK is treated as a value, so a filter may end with it just as with a constant.
  return IsOperand(item.Operator) || item.Operator == foBlank ? foConst : item.Operator;
}

}  // namespace

// A field filter must begin with a non-operand and end with an operand. Every adjacent pair must
// also be allowed. For example "= 5" passes: '=' opens it, the pair (=, const) is checked, and 5
// closes it. A lone "=" has no pair to check but fails the end test.
TFormulaCheckResult CheckFilter(const TMxFormulaList& items, const TFormulaContext& context) {
  int count = items.Count();
  if (count == 0) return {true, Translate("Le filtre est vide.")};
  if (NormalCode(*items.Items(0)) == foConst)
    return {false, Translate("Erreur: Début de formule incorrect.")};
  TMxQueryGlobal* global = QueryGlobal();
  for (int k = 0; k + 1 < count; ++k) {
    const TMxFormula& left = *items.Items(k);
    const TMxFormula& right = *items.Items(k + 1);
    // Without QueryGlobal, every filter of two items or more is refused at its first pair.
    if (!global || !global->FilterCheck->PairAllowed(NormalCode(left), NormalCode(right)))
      return {false, TranslateFormat("Erreur: l'enchaînement '%s %s' est incorrect",
                                     DisplayText(left, ftFilter, context),
                                     DisplayText(right, ftFilter, context))};
  }
  if (NormalCode(*items.Items(count - 1)) != foConst)
    return {false, Translate("Erreur: Opérande de fin de formule manquant.")};
  return {true, Translate("Le filtre est correct.")};
}

namespace {

// A failure of the criterion check, carrying the (translated) message.
struct TCriteriaFailure {
  std::string Message;
};

[[noreturn]] void Incoherent() { throw TCriteriaFailure{Translate("Expression incohérente")}; }

// Reduces a criterion in place: each comparison and logical operation collapses, with its
// two sides, into its left item, which is marked as standing for a complete condition.
class TCriteriaReducer {
 public:
  // Each node's Text is computed once here, in criterion display. Folding concatenates these
  // texts, so the reducer never has to display an item again.
  TCriteriaReducer(const std::vector<TMxFormula*>& items, const TFormulaContext& context)
      : context_(context) {
    for (TMxFormula* item : items)
      nodes_.push_back({item, false, DisplayText(*item, ftEntityFilter, context)});
  }

  // Meaningful only after Reduce(0) has succeeded. By then a single node remains and its Text is
  // the whole criterion.
  const std::string& Grouping() const { return nodes_.front().Text; }

  // Runs before Reduce so that Reduce can treat every '(' as having its ')'. ")(" fails on the
  // first ')', and "( A = 1" fails at the end with depth 1.
  void CheckParentheses() const {
    int depth = 0;
    for (const TNode& node : nodes_) {
      if (node.Item->Operator == foOpenPar) {
        ++depth;
      } else if (node.Item->Operator == foClosePar) {
        if (depth == 0) throw TCriteriaFailure{Translate("Parenthésage incohérent")};
        --depth;
      }
    }
    if (depth > 0) throw TCriteriaFailure{Translate("Parenthésage incomplet")};
  }

  // Handles the level that begins at start and ends at the next unmatched ')' or at the end of the
  // list. Each group inside is reduced recursively and leaves a single node. The level must then
  // alternate sides and operators. Each precedence pass folds every occurrence of its operator
  // from left to right. So "A = 1 et B = 2 ou C = 3" becomes "(((A = 1) et (B = 2)) ou (C = 3))".
  void Reduce(size_t start) {
    size_t p = start;
    while (p < nodes_.size() && Op(p) != foClosePar) {
      if (Op(p) == foOpenPar) {
        Reduce(p + 1);
        Erase(p);  // the opening parenthesis; the reduced group is now at p
        // The inner Reduce stopped at its ')', which now sits right after the group; anything else
        // there means the level was malformed.
        if (p + 1 >= nodes_.size() || Op(p + 1) != foClosePar) Incoherent();
        Erase(p + 1);
      }
      ++p;
    }
    size_t count = p - start;
    // An even count means a side is missing: "A =" has two items. "()" gives zero items and fails
    // here too.
    if (count % 2 == 0) Incoherent();
    // end is the index of the level's last item and shrinks by two with each fold.
    size_t end = p - 1;
    static constexpr std::array kPrecedence = {foEqual,      foInf,      foSup,      foEqualInf,
                                               foEqualSup,   foNotEqual, foStarting, foEnding,
                                               foContaining, foAnd,      foOr};
    for (TOperator pass : kPrecedence) {
      // i visits only the operator positions start+1, start+3 and so on; sides sit at the even
      // offsets between them.
      size_t i = start + 1;
      while (i < end) {
        // Only a comparison gives its constant a type: typing across "et"/"ou" would give
        // the constant of one condition the type of the next condition's field
        // ("Ville <> Paris et Montant > 3" would read Paris as a number).
        if (IsComparisonOperator(Op(i))) {
          TypeConstant(i - 1, i + 1);
          TypeConstant(i + 1, i - 1);
        }
        // Arithmetic operators, BLANK and parentheses in operator position make the criterion
        // incoherent, as does an operator standing where a side belongs.
        if (!IsSide(i - 1) || !IsSide(i + 1) ||
            !(IsLogicalOperator(Op(i)) || IsComparisonOperator(Op(i))))
          Incoherent();
        // The left node takes over the condition's text. The two erasures at i remove the operator
        // and then the right side.
        if (Op(i) == pass) {
          nodes_[i - 1].Text =
              "(" + nodes_[i - 1].Text + " " + nodes_[i].Text + " " + nodes_[i + 1].Text + ")";
          Erase(i);
          Erase(i);
          nodes_[i - 1].Reduced = true;
          end -= 2;
        } else {
          i += 2;
        }
      }
    }
    // At least one fold must have happened, or the group must have held an already reduced node. A
    // bare operand such as "(A)" is not a condition.
    if (!nodes_[start].Reduced) Incoherent();
  }

 private:
  struct TNode {
    TMxFormula* Item;
    bool Reduced;
    std::string Text;  // how the item, or the condition it stands for, reads
  };

  TOperator Op(size_t index) const { return nodes_[index].Item->Operator; }
  void Erase(size_t index) { nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index)); }
  // True only for an item that still stands for itself and whose operator passes test.
  bool Unreduced(size_t index, bool (*test)(TOperator)) const {
    return !nodes_[index].Reduced && test(Op(index));
  }
  bool IsSide(size_t index) const { return nodes_[index].Reduced || IsOperand(Op(index)); }

  // A constant compared with a parameter, a system variable or a field takes its type.
  void TypeConstant(size_t constant, size_t operand) {
    if (nodes_[constant].Reduced || Op(constant) != foConst) return;
    if (!Unreduced(operand, IsNonConstOperand)) return;
    TMxFormula& item = *nodes_[constant].Item;
    item.LongTypeId = OperandTypeLetter(*nodes_[operand].Item, context_);
    try {
      ValidateConstant(item);
    } catch (const EMxException& error) {
      throw TCriteriaFailure{error.what()};
    }
  }

  std::vector<TNode> nodes_;
  // Held by reference: the reducer lives only inside CheckCriteria, within the caller's context.
  const TFormulaContext& context_;
};

}  // namespace

// The pointers are copied so that the reducer's erasures leave the list intact. Only the
// constants' LongTypeId change. An empty criterion is accepted with a message, and grouping is
// written only on success.
TFormulaCheckResult CheckCriteria(TMxFormulaList& items, const TFormulaContext& context,
                                  std::string* grouping) {
  if (items.Count() == 0) return {true, Translate("Filtre vide.")};
  std::vector<TMxFormula*> sequence;
  for (TMxFormula* item : items) sequence.push_back(item);
  TCriteriaReducer reducer(sequence, context);
  try {
    reducer.CheckParentheses();
    reducer.Reduce(0);
  } catch (const TCriteriaFailure& failure) {
    return {false, TranslateFormat("Erreur: %s", failure.Message)};
  }
  if (grouping) *grouping = reducer.Grouping();
  return {true, {}};
}

TFormulaCheckResult CheckFormulaOfKind(TFormulaType kind, TMxFormulaList& items,
                                       const TFormulaContext& context, TParamType declaredType) {
  switch (kind) {
    case ftFormula:
      return CheckFormula(items, declaredType);
    case ftFilter:
      return CheckFilter(items, context);
    case ftEntityFilter:
      return CheckCriteria(items, context);
  }
  // Reached only by a kind value outside the three handled cases.
  throw EMxException(Translate("Formula mode not valid"));
}

// --- system variables ---

namespace {

TDateTime SystemNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local time. tm_year counts from 1900 and tm_mon from 0, hence the
  // offsets. tm_sec may be 60 on a leap second, and min clamps it to 59.
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
}

std::string Digits(int value, int width) {
  // Pads with leading zeros up to width and never cuts: Digits(7, 2) gives "07", Digits(123, 2)
  // gives "123".
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

TDateTime CurrentDateTime() {
  const auto& clock = Services().Clock;
  return clock ? clock() : SystemNow();
}

std::string DateToText(TDateTime value) {
  const TFormatSettings& settings = FormatSettings();
  int year, month, day;
  // floor drops the time of day before the date parts are decoded.
  DecodeDate(std::floor(value), year, month, day);
  const std::string& format = settings.ShortDateFormat;
  std::string text;
  // The format is read in runs of one repeated character. A run of one d or m gives no padding;
  // two or more give two digits, so "ddd" still prints a number. With "dd/MM/yy" and '.' as
  // separator, day 5 of month 3 gives "05.03." followed by the four-digit year.
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (lower == 'd') {
      text += Digits(day, run >= 2 ? 2 : 1);
    } else if (lower == 'm') {
      text += Digits(month, run >= 2 ? 2 : 1);
    } else if (lower == 'y') {
      text += Digits(year, 4);  // never without the century, whatever the format says
    } else {
      // The format's separator stands for the settings' date separator.
      text.append(run, c == '/' ? settings.DateSeparator : c);
    }
    i += run;
  }
  return text;
}

std::string DateTimeToText(TDateTime value) {
  double day = std::floor(value);
  // The fraction of a day is rounded to milliseconds. 0.5 gives 43200000 ms, which is 43200 s,
  // shown as "12:00:00". A remainder below one second counts as midnight.
  long long milliseconds = std::llround((value - day) * 86400000.0);
  std::string text = DateToText(day);
  long long seconds = milliseconds / 1000;
  if (seconds == 0) return text;
  char separator = FormatSettings().TimeSeparator;
  text += ' ';
  text += Digits(static_cast<int>(seconds / 3600), 2);
  text += separator;
  text += Digits(static_cast<int>(seconds / 60 % 60), 2);
  text += separator;
  text += Digits(static_cast<int>(seconds % 60), 2);
  return text;
}

std::string SystemVariableDisplay(std::string_view name) { return Translate(name); }

std::string SystemVariableValue(std::string_view name) {
  if (name == "AUJOURD'HUI") return DateToText(std::floor(CurrentDateTime()));
  // The value is floored like AUJOURD'HUI, so its time part is zero and DateTimeToText returns the
  // date alone.
  if (name == "MAINTENANT") return DateTimeToText(std::floor(CurrentDateTime()));
  Messages().ShowWarning(TranslateFormat("(%s) GetVarSystemValue not yet implemented", name));
  return {};
}

}  // namespace sorbelin
