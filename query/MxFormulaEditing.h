// What the formula editor window does to a formula, without the window: the working copy
// of the formula (and of the query's parameters, prompt controls and set variables) that
// the user edits, the rows it shows, the insertion of operators, functions, constants,
// parameters, system variables and fields, the check of its kind with its message, the
// enabling of OK, Delete and Empty, the choices offered for the selected type, and the
// writing back on OK. Nothing reaches the edited objects before Apply.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/MxFormulaLanguage.h"

namespace sorbelin {

class TMxField;
class TMxParamControlList;
class TMxQuery;
class TMxQueryStep;

// What one opening of the editor edits, as each caller gives it.
struct TFormulaEditorSetup {
  TFormulaType Mode = ftFormula;
  TMxFormulaList* Formula = nullptr;  // the formula edited
  TMxQueryField* Field = nullptr;     // the field whose formula or filter it is, or none
  TMxQuery* Query = nullptr;          // none for entity and set criteria
  int StepId = 0;                     // the Id of the step the formula belongs to
  TMxDataModel* Model = nullptr;      // used without a query
  std::string Caption;                // translated
};

// A calculated field's formula: caption "Formule du champ %s" with the field's FullName.
TFormulaEditorSetup FieldFormulaSetup(TMxQuery* query, int stepId, TMxDataModel* model,
                                      TMxQueryField& field);
// A data field's filter: caption "Filtre du champ %s" with the field's Name; the model is
// the query's.
TFormulaEditorSetup FieldFilterSetup(TMxQuery& query, int stepId, TMxQueryField& field);
// The criteria of an entity or of a set of a model (no query).
TFormulaEditorSetup EntityCriteriaSetup(TMxFormulaList& criteria, TMxDataModel& model);
TFormulaEditorSetup SetCriteriaSetup(TMxFormulaList& criteria, TMxDataModel& model);
// A step's criterion: the step's query and Id, the step's model copy.
TFormulaEditorSetup StepCriteriaSetup(TMxQueryStep& step);

// The type letters of the type box, in its order, and their (translated) names.
const std::vector<char>& FormulaTypeLetters();
std::string FormulaTypeName(char letter);
// A field's letter in the formula language: its type letter (a query field's FieldType
// when it has no ShortType) through the field type table; the zero character when it has
// none.
char FieldLanguageLetter(const TMxField& field);

class TFormulaEditing {
 public:
  // Copies the formula and, with a query, its parameters, prompt controls and the active
  // set's variables. Raises "Formula mode not valid" for another mode.
  explicit TFormulaEditing(const TFormulaEditorSetup& setup);
  ~TFormulaEditing();
  TFormulaEditing(const TFormulaEditing&) = delete;
  TFormulaEditing& operator=(const TFormulaEditing&) = delete;

  TFormulaType Mode() const { return setup_.Mode; }
  const std::string& Caption() const { return setup_.Caption; }
  TMxQuery* Query() const { return setup_.Query; }
  // With a query, the model copy of the step whose Id is the step number; else the
  // caller's model.
  TMxDataModel* Model() const { return model_; }
  // The edited field's type (its FieldType through the field type table), "A" without.
  char ResultType() const { return resultType_; }
  // The type chosen in the type box; it starts as the result type.
  char SelectedType() const { return selectedType_; }
  // A calculated field's type follows the type box; a filter's stays its field's.
  void SetSelectedType(char letter);

  // --- the formula ---
  TMxFormulaList& Working() const { return *working_; }
  int Count() const { return working_->Count(); }
  // One text per item, then the end marker (translated "--fin--"); rebuilds the
  // formula's Line and runs the check of the mode.
  std::vector<std::string> Refresh();
  const std::string& CheckText() const { return checkText_; }
  bool CheckFailed() const { return checkFailed_; }
  static std::string EndMarker();

  // --- inserting: each puts its item at `position` (the end for the end marker row or
  // beyond) and answers the row to select afterwards, the one after the new item ---
  int InsertPaletteEntry(int position, const TPaletteEntry& entry);
  // The text must read as the selected type (ReadMaskText's rules; a date is stored in
  // the form of typed dates): otherwise nothing is inserted, the answer is -1 and
  // Refusal() says why (for a date, with the form expected).
  int InsertConstant(int position, std::string_view text);
  const std::string& Refusal() const { return refusal_; }
  // The form a constant of the selected type is typed in ("jj/mm/aaaa" for dates); empty
  // for the other types.
  std::string ConstantForm() const;
  int InsertParameter(int position, const TMxParam& param);
  int InsertSystemVariable(int position, const std::string& name);
  int InsertField(int position, const TMxField& field);

  // Removes the item of a row; the end marker row has none (false).
  bool Delete(int row);
  void Empty();

  bool CanDelete(int row) const { return row >= 0 && row < Count(); }
  bool CanEmpty() const { return Count() > 0; }
  // Unless the last check failed, or a calculated field's formula is empty.
  bool CanAccept() const;

  // --- what the choice lists offer ---
  // Without a query, for formulas and criteria, makes the model ready for browsing once:
  // its first user, that user's sets, the first of them current, its all-fields list.
  void PrepareModel();
  // Every field in criteria mode; else the fields whose language letter is the selected
  // type.
  bool OffersField(const TMxField& field) const;
  // The working parameters of the selected type (of every type in criteria mode).
  std::vector<TMxParam*> OfferedParams() const;
  // AUJOURD'HUI for dates, MAINTENANT for dates and times (both in criteria mode).
  std::vector<std::string> OfferedSystemVariables() const;

  // --- the parameter editor works on the copies ---
  TMxParamList& WorkingParams() const { return *params_; }
  TMxParamControlList& WorkingControls() const { return *controls_; }
  TMxParamList& WorkingVariables() const { return *variables_; }
  // The stored name of the query's step whose Id is the step number; empty without.
  std::string StepName() const;

  // The lookups of display texts and checks: the working copies and the model.
  TFormulaContext Context() const;

  // OK: false (nothing written) when the last check failed. Otherwise the formula takes
  // the working copy; a calculated field's FieldType becomes the result type; with a
  // query, its parameters, prompt controls and set variables take the working copies and
  // its statements are built again for display.
  bool Apply();

 private:
  // The new item at `position`, filled with the selected type letter.
  TMxFormula* NewItem(int& position);

  TFormulaEditorSetup setup_;
  TMxDataModel* model_ = nullptr;
  char resultType_ = 'A';
  char selectedType_ = 'A';
  bool checkFailed_ = false;
  bool modelPrepared_ = false;
  std::string checkText_;
  std::string refusal_;
  std::unique_ptr<TMxFormulaList> working_;
  std::unique_ptr<TMxParamList> params_;
  std::unique_ptr<TMxParamControlList> controls_;
  std::unique_ptr<TMxParamList> variables_;
};

}  // namespace sorbelin
