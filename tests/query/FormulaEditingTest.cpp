// The formula editor's work without its window: what each caller edits, the rows and the
// check of each mode with its messages, insertion at the selected row, deletion, the
// choices offered for a type, and the writing back that only OK does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/MxDm.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaEditing.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// A model of one table ORDERS (5) with a text, a number, a date and a date-and-time
// column, an entity over them, a user and the main set with a variable; a query on it
// with two parameters and one step.
class FormulaEditingTest : public ::testing::Test {
 protected:
  // Setup order matters here. The query classes are registered and the global holder is filled
  // from the three reference files before SetQueryGlobal hands it over. Only then is the model
  // built, the query attached to it and the step created. The step's fields come from the step's
  // own model copy, not from model_.
  void SetUp() override {
    RegisterQueryClasses();
    // The format settings are process-wide, so the previous ones are kept for TearDown to restore.
    // The short date form dd/MM/yyyy is the form every date constant in these tests is written in.
    savedSettings_ = FormatSettings();
    SetFormatSettings({"dd/MM/yyyy", '/', ':', ','});
    auto holder = std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF");
    // A missing reference file is a fatal failure in SetUp, so gtest skips the test body instead
    // of running it on an empty holder.
    for (const char* name : {"OPER.MXF", "FILCHECK.MXF", "FLDTYPES.MXF"})
      ASSERT_TRUE(fs::exists(InstallDir() + "/" + name))
          << name << " is missing: build the target reference_files";
    // Operators, filter checks and field types are loaded into the holder while it is still owned
    // here. After the move on the next line it belongs to the global and is cleared only by
    // SetQueryGlobal(nullptr) in TearDown.
    holder->FormulaOperator->LoadFromFile(InstallDir() + "/OPER.MXF");
    holder->FilterCheck->LoadFromFile(InstallDir() + "/FILCHECK.MXF");
    holder->FldTypes->LoadFromFile(InstallDir() + "/FLDTYPES.MXF");
    SetQueryGlobal(std::move(holder));
    // The datasource list is global and is cleared first, so STANDARD is its only entry. Its
    // quoter "'" is why the rebuilt SQL in OnlyApplyWritesBack contains 'Lyon' with quotes.
    DbEngDatasources().Clear();
    TDbEngDatasource* standard = DbEngDatasources().Add();
    standard->SetName("STANDARD");
    standard->ConstantQuoter = "'";

    // Table id 5 is the id that FindById, FieldTblId and ModelField use below. The letters A, N, D
    // and @ are the type letters whose choices ChoicesFollowTheSelectedType checks one by one.
    TMxTable* orders = AddTestTable(model_, 5, "ORDERS", "SALES",
                                    {{"CITY", "Ville", 'A'},
                                     {"AMOUNT", "Montant", 'N'},
                                     {"ODATE", "Date de commande", 'D'},
                                     {"STAMP", "Horodatage", '@'}});
    AddTestEntity(*orders, 1, "Commandes", {"CITY", "AMOUNT", "ODATE", "STAMP"});
    // The database SALES is named like the table's database and points at the STANDARD datasource.
    TMxDatabaseItem* sales = model_.Databases->Add();
    sales->SetName("SALES");
    sales->DriverName = "STANDARD";
    // Variable 7 is the only variable of the main set. OnlyApplyWritesBack relies on that count of
    // 1, and ParametersShowFromTheWorkingCopies finds it through the main set's id.
    TMxParam* region = model_.MainSet()->Variables->Add();
    region->SetId(7);
    region->SetName("Region");
    region->ParamType = ptNumeric;
    model_.RebuildAllFields();
    model_.SetCurrentSet(model_.MainSet());

    // The query's parameters 3 (date) and 4 (text) are what the choices test offers. For type A it
    // offers only [Nom], and for type D only [Debut].
    query_.SetDataModel(&model_);
    query_.SetDomId(model_.MainSet()->Id());
    TMxParam* start = query_.Params->Add();
    start->SetId(3);
    start->SetName("Debut");
    start->ParamType = ptDate;
    TMxParam* name = query_.Params->Add();
    name->SetId(4);
    name->SetName("Nom");
    name->ParamType = ptString;
    // AddToStep adds CITY then AMOUNT, so AllFields holds city_ at index 0 and amount_ at index 1.
    // Both belong to the step, while the table is looked up in the step's model copy.
    step_ = query_.AddStep();
    step_->SetName("Commandes de Paris");
    TMxTable& table = *step_->DataModel()->Tables->FindById(5);
    for (const char* column : {"CITY", "AMOUNT"})
      step_->AddToStep(table.Entities->Items(0), table.Fields->FindByName(column));
    city_ = step_->AllFields().Items(0);
    amount_ = step_->AllFields().Items(1);
  }
  // TearDown undoes each global that SetUp changed: the query holder, the datasources, the
  // destination catalogue and the format settings.
  void TearDown() override {
    SetQueryGlobal(nullptr);
    DbEngDatasources().Clear();
    DestroyDestinationCatalogue();
    SetFormatSettings(savedSettings_);
  }

  // The field of the step's model copy with that column name.
  TMxField& ModelField(const std::string& column) {
    // The lookup goes through the step's copy, so inserted fields carry that copy's table. Nothing
    // is checked for null, so the column must exist.
    return *step_->DataModel()->Tables->FindById(5)->Fields->FindByName(column);
  }
  // The palette entry of an operator in the mode's palette.
  static TPaletteEntry Palette(TFormulaType mode, TOperator op) {
    // Function entries have no Operator and are skipped. An operator missing from the palette
    // throws, which fails the calling test instead of inserting a default entry.
    for (const TPaletteEntry& entry : FormulaPalette(mode))
      if (entry.Operator && entry.Operator->Operator == op) return entry;
    throw std::runtime_error(std::string("no palette entry ") + OperatorCode(op));
  }

  // Members are destroyed in reverse order, so query_ goes before model_, the model it was given
  // by SetDataModel. services_ outlives both, and tests replace its Translator.
  TServicesScope services_;
  TFormatSettings savedSettings_;
  TMxDataModel model_;
  TMxQuery query_;
  TMxQueryStep* step_ = nullptr;
  TMxQueryField* city_ = nullptr;
  TMxQueryField* amount_ = nullptr;
};

// ---------------------------------------------------------------- what is edited

TEST_F(FormulaEditingTest, EachCallerEditsItsFormulaInItsMode) {
  // The setup's Model is the query's model_ itself, while TFormulaEditing::Model() later resolves
  // to the step's copy. The filter caption uses the field's short name CITY, but the formula
  // caption below uses the full name set just before it.
  TFormulaEditorSetup filter = FieldFilterSetup(query_, step_->Id(), *city_);
  EXPECT_EQ(filter.Mode, ftFilter);
  EXPECT_EQ(filter.Formula, city_->FormulaList.get());
  EXPECT_EQ(filter.Caption, "Filtre du champ CITY");
  EXPECT_EQ(filter.Model, &model_);

  amount_->SetFullName("Montant total");
  TFormulaEditorSetup formula = FieldFormulaSetup(&query_, step_->Id(), &model_, *amount_);
  EXPECT_EQ(formula.Mode, ftFormula);
  EXPECT_EQ(formula.Caption, "Formule du champ Montant total");

  TFormulaEditorSetup stepCriteria = StepCriteriaSetup(*step_);
  EXPECT_EQ(stepCriteria.Mode, ftEntityFilter);
  EXPECT_EQ(stepCriteria.Formula, step_->StepCriteria.get());
  EXPECT_EQ(stepCriteria.Query, &query_);
  EXPECT_EQ(stepCriteria.StepId, step_->Id());
  EXPECT_EQ(stepCriteria.Caption, "Critère de l'étape");

  // An entity criteria list is edited with no query at all, so Query stays null. The set criteria
  // differ only in their caption.
  TMxFormulaList criteria(nullptr);
  TFormulaEditorSetup entity = EntityCriteriaSetup(criteria, model_);
  EXPECT_EQ(entity.Mode, ftEntityFilter);
  EXPECT_EQ(entity.Query, nullptr);
  EXPECT_EQ(entity.Caption, "Critère de l'entité");
  EXPECT_EQ(SetCriteriaSetup(criteria, model_).Caption, "Critère de l'ensemble");
}

TEST_F(FormulaEditingTest, CaptionsAreTranslated) {
  // The key looked up is the format with %s still in it, so the translation comes first and the
  // field name is put into the translated text afterwards.
  services_->Translator = [](std::string_view key) -> std::string {
    if (key == "Filtre du champ %s") return "Filter of field %s";
    if (key == "Critère de l'étape") return "Step criterion";
    return std::string(key);
  };
  EXPECT_EQ(FieldFilterSetup(query_, step_->Id(), *city_).Caption, "Filter of field CITY");
  EXPECT_EQ(StepCriteriaSetup(*step_).Caption, "Step criterion");
}

TEST_F(FormulaEditingTest, WithAQueryTheModelIsTheCopyOfTheStepOfThatId) {
  // The second step is never named, so StepName() is empty. The model always follows the step id
  // passed in, while the field is the same for both editings.
  TMxQueryStep* second = query_.AddStep();
  ASSERT_NE(second->Id(), step_->Id());
  TFormulaEditing editing(FieldFilterSetup(query_, second->Id(), *city_));
  EXPECT_EQ(editing.Model(), second->DataModel());
  EXPECT_EQ(editing.StepName(), "");
  TFormulaEditing first(FieldFilterSetup(query_, step_->Id(), *city_));
  EXPECT_EQ(first.Model(), step_->DataModel());
  EXPECT_EQ(first.StepName(), "Commandes de Paris");
  TMxFormulaList criteria(nullptr);
  TFormulaEditing entity(EntityCriteriaSetup(criteria, model_));
  EXPECT_EQ(entity.Model(), &model_);
}

TEST_F(FormulaEditingTest, ResultTypeIsTheFieldsTypeOrText) {
  EXPECT_EQ(TFormulaEditing(FieldFilterSetup(query_, step_->Id(), *amount_)).ResultType(), 'N');
  EXPECT_EQ(TFormulaEditing(FieldFilterSetup(query_, step_->Id(), *city_)).ResultType(), 'A');
  // A calculated field with the blank type starts as text for both the result and the selected
  // type. Once it has a type, D here, ResultType takes it.
  TMxQueryField calculated(nullptr);
  calculated.Calculated = true;
  calculated.FieldType = ' ';  // no type yet
  TFormulaEditing fresh(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated));
  EXPECT_EQ(fresh.ResultType(), 'A');
  EXPECT_EQ(fresh.SelectedType(), 'A');
  calculated.FieldType = 'D';
  EXPECT_EQ(
      TFormulaEditing(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated)).ResultType(),
      'D');
  EXPECT_EQ(TFormulaEditing(StepCriteriaSetup(*step_)).ResultType(), 'A');
}

TEST_F(FormulaEditingTest, AnUnknownModeIsRefused) {
  TFormulaEditorSetup setup = StepCriteriaSetup(*step_);
  // A mode value outside the known ones makes the constructor throw EMxException. ADD_FAILURE is
  // reached only if nothing was thrown.
  setup.Mode = static_cast<TFormulaType>(3);
  try {
    TFormulaEditing editing(setup);
    ADD_FAILURE() << "mode 3 accepted";
  } catch (const EMxException& error) {
    EXPECT_STREQ(error.what(), "Formula mode not valid");
  }
}

TEST_F(FormulaEditingTest, TypeBoxOffersTheSixTypesInOrder) {
  std::vector<std::string> names;
  // The names follow the order of FormulaTypeLetters. A letter outside the list gives an empty
  // name, not an error.
  for (char letter : FormulaTypeLetters()) names.push_back(FormulaTypeName(letter));
  EXPECT_EQ(names, (std::vector<std::string>{"Date Heure", "Chaîne", "Date", "Logique", "Numérique",
                                             "Heure"}));
  EXPECT_EQ(FormulaTypeName('X'), "");
}

// ---------------------------------------------------------------- rows and checks

TEST_F(FormulaEditingTest, RowsAreTheItemsThenTheEndMarkerAndTheLineFollows) {
  // The items go into the field's own list. The editing works on a copy, the Working() list, whose
  // Line ends each item's text with a space, so two items give "= Paris ".
  AddItem(*city_->FormulaList, foEqual);
  AddItem(*city_->FormulaList, foConst, "Paris", 'A');
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
  EXPECT_EQ(editing.Refresh(), (std::vector<std::string>{"=", "Paris", "--fin--"}));
  EXPECT_EQ(editing.Working().Line, "= Paris ");
  EXPECT_EQ(editing.CheckText(), "Le filtre est correct.");
  EXPECT_FALSE(editing.CheckFailed());
  EXPECT_TRUE(editing.CanAccept());
  EXPECT_EQ(city_->FormulaList->Line, "") << "the field's own list is not touched";
}

TEST_F(FormulaEditingTest, EndMarkerIsTranslated) {
  services_->Translator = [](std::string_view key) -> std::string {
    return key == "--fin--" ? "--end--" : std::string(key);
  };
  // Even an empty criteria list has one row, the end marker.
  TFormulaEditing editing(StepCriteriaSetup(*step_));
  EXPECT_EQ(editing.Refresh(), std::vector<std::string>{"--end--"});
}

// Every message of the filter and criteria checks, as the editor shows it, with the
// state of OK.
TEST_F(FormulaEditingTest, EachCheckMessageForItsFormula) {
  // In each case, CheckFailed is expected only when a message is shown and OK is refused. So the
  // empty filter's "Le filtre est vide." is a note, not a failure. The empty formula case shows no
  // message and is not failed, so Apply succeeds while CanAccept stays false. In formula mode no
  // check message appears at all, so "* *" is accepted.
  struct Case {
    TFormulaType mode;
    std::vector<std::pair<TOperator, std::string>> items;  // operator, constant text
    std::string text;
    bool ok;
  } cases[] = {
      {ftFilter, {}, "Le filtre est vide.", true},
      {ftFilter, {{foEqual, ""}, {foConst, "Paris"}}, "Le filtre est correct.", true},
      {ftFilter, {{foConst, "Paris"}}, "Erreur: Début de formule incorrect.", false},
      {ftFilter,
       {{foEqual, ""}, {foEqual, ""}},
       "Erreur: l'enchaînement '= =' est incorrect",
       false},
      {ftFilter,
       {{foEqual, ""}, {foConst, "Paris"}, {foOr, ""}},
       "Erreur: Opérande de fin de formule manquant.",
       false},
      {ftEntityFilter, {}, "Filtre vide.", true},
      {ftEntityFilter, {{foField, "CITY"}, {foEqual, ""}, {foConst, "Paris"}}, "", true},
      {ftEntityFilter,
       {{foOpenPar, ""}, {foField, "CITY"}, {foEqual, ""}, {foConst, "Paris"}},
       "Erreur: Parenthésage incomplet",
       false},
      {ftEntityFilter,
       {{foClosePar, ""}, {foField, "CITY"}, {foEqual, ""}, {foConst, "Paris"}},
       "Erreur: Parenthésage incohérent",
       false},
      {ftEntityFilter,
       {{foField, "CITY"}, {foEqual, ""}, {foConst, "Paris"}, {foField, "CITY"}},
       "Erreur: Expression incohérente",
       false},
      {ftEntityFilter,
       {{foField, "AMOUNT"}, {foSup, ""}, {foConst, "beaucoup"}},
       "Erreur: La constante beaucoup doit être un nombre",
       false},
      {ftEntityFilter,
       {{foField, "ODATE"}, {foEqual, ""}, {foConst, "31/02/1999"}},
       "Erreur: La constante 31/02/1999 doit être une date (jj/mm/aaaa)",
       false},
      {ftFormula, {}, "", false},  // an empty calculated field cannot be confirmed
      {ftFormula, {{foField, "AMOUNT"}, {foMult, ""}, {foConst, "2"}}, "", true},
      {ftFormula, {{foMult, ""}, {foMult, ""}}, "", true},  // a formula is taken as entered
  };
  // Each case builds a fresh field. Its foField items get table 5 and the column name as full
  // name, so the checks can find and type them.
  for (const Case& c : cases) {
    TMxQueryField field(nullptr);
    field.Calculated = c.mode == ftFormula;
    TMxFormulaList& items = *field.FormulaList;
    for (const auto& [op, text] : c.items) {
      TMxFormula* item = AddItem(items, op, text);
      if (op == foField) {
        item->FieldTblId = 5;
        item->FieldFullName = text;
      }
    }
    const int stepId = step_->Id();
    TFormulaEditorSetup setup = c.mode == ftFilter ? FieldFilterSetup(query_, stepId, field)
                                : c.mode == ftFormula
                                    ? FieldFormulaSetup(&query_, stepId, &model_, field)
                                    : StepCriteriaSetup(*step_);
    // Entity cases borrow the step criteria setup only for its mode and query. The formula is
    // pointed at the local field, so the step's own criteria stay empty from case to case.
    if (c.mode == ftEntityFilter) setup.Formula = field.FormulaList.get();
    TFormulaEditing editing(setup);
    editing.Refresh();
    EXPECT_EQ(editing.CheckText(), c.text) << c.text;
    EXPECT_EQ(editing.CheckFailed(), !c.text.empty() && !c.ok) << c.text;
    EXPECT_EQ(editing.CanAccept(), c.ok) << c.text;
    // Apply returns true exactly when the check did not fail, whatever CanAccept says.
    EXPECT_EQ(editing.Apply(), !editing.CheckFailed()) << c.text;
  }
}

TEST_F(FormulaEditingTest, CheckMessagesAreTranslated) {
  services_->Translator = [](std::string_view key) -> std::string {
    if (key == "Erreur: Début de formule incorrect.") return "Error: incorrect start of formula.";
    return std::string(key);
  };
  AddItem(*city_->FormulaList, foConst, "Paris");
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
  editing.Refresh();
  EXPECT_EQ(editing.CheckText(), "Error: incorrect start of formula.");
}

// Item 4 has no DomId and resolves among the query's parameters. Item 7 carries the main set's id
// and resolves among that set's variables. Id 99 matches neither, so its row reads [Paramètre
// inexistant].
TEST_F(FormulaEditingTest, ParametersShowFromTheWorkingCopies) {
  TMxFormulaList& criteria = *step_->StepCriteria;
  AddItem(criteria, foVar)->VarId = 4;
  TMxFormula* variable = AddItem(criteria, foVar);
  variable->VarId = 7;
  variable->DomId = model_.MainSet()->Id();
  AddItem(criteria, foVar)->VarId = 99;
  TFormulaEditing editing(StepCriteriaSetup(*step_));
  // Renaming the working copies changes the rows shown, while the last two lines prove the
  // originals keep Nom and Region.
  editing.WorkingParams().FindById(4)->SetName("Nom du client");
  editing.WorkingVariables().FindById(7)->SetName("Zone");
  EXPECT_EQ(editing.Refresh(), (std::vector<std::string>{"[Nom du client]", "[Zone]",
                                                         "[Paramètre inexistant]", "--fin--"}));
  EXPECT_EQ(query_.Params->FindById(4)->GetName(), "Nom");
  EXPECT_EQ(model_.MainSet()->Variables->FindById(7)->GetName(), "Region");
}

// ---------------------------------------------------------------- inserting and removing

TEST_F(FormulaEditingTest, ItemsGoAtTheSelectedRowAndTheEndMarkerAppends) {
  // Each insertion returns the row just after the new item, which is where the next item goes. Any
  // row at or past the end marker appends: with two items the marker is row 2, and row 99 appends
  // as item 3 and returns 4.
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
  editing.Refresh();
  EXPECT_EQ(editing.InsertPaletteEntry(0, Palette(ftFilter, foEqual)), 1);
  EXPECT_EQ(editing.InsertConstant(1, "Paris"), 2);
  // the end marker row (2) and beyond append
  EXPECT_EQ(editing.InsertPaletteEntry(2, Palette(ftFilter, foOr)), 3);
  EXPECT_EQ(editing.InsertPaletteEntry(99, Palette(ftFilter, foEqual)), 4);
  EXPECT_EQ(editing.InsertConstant(4, "Lyon"), 5);
  EXPECT_EQ(editing.Refresh(),
            (std::vector<std::string>{"=", "Paris", "ou", "=", "Lyon", "--fin--"}));
  // in the middle
  EXPECT_EQ(editing.InsertPaletteEntry(0, Palette(ftFilter, foNotEqual)), 1);
  EXPECT_EQ(editing.Refresh(),
            (std::vector<std::string>{"<>", "=", "Paris", "ou", "=", "Lyon", "--fin--"}));
  EXPECT_TRUE(editing.CheckFailed());
  EXPECT_EQ(editing.CheckText(), "Erreur: l'enchaînement '<> =' est incorrect");
  EXPECT_FALSE(editing.CanAccept());
  EXPECT_TRUE(editing.Delete(0));
  editing.Refresh();
  EXPECT_TRUE(editing.CanAccept());
  EXPECT_EQ(city_->FormulaList->Count(), 0) << "nothing reaches the field before OK";
}

TEST_F(FormulaEditingTest, ConstantsMustReadAsTheSelectedType) {
  // AMOUNT is numeric, so "douze" is refused with -1 and the list keeps its single item. " 12, "
  // loses its spaces and its trailing comma and is stored as "12", typed N.
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *amount_));
  EXPECT_EQ(editing.SelectedType(), 'N');
  editing.InsertPaletteEntry(0, Palette(ftFilter, foSup));
  EXPECT_EQ(editing.InsertConstant(1, "douze"), -1);
  EXPECT_EQ(editing.Count(), 1) << "a refused constant leaves nothing behind";
  // a final decimal separator and spaces are dropped, as typed entries read
  EXPECT_EQ(editing.InsertConstant(1, " 12, "), 2);
  const TMxFormula& constant = *editing.Working().Items(1);
  EXPECT_EQ(constant.Operator, foConst);
  EXPECT_EQ(constant.FieldName, "12");
  EXPECT_EQ(constant.LongTypeId, 'N');

  TMxQueryField calculated(nullptr);
  calculated.Calculated = true;
  TFormulaEditing formula(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated));
  // For a calculated field the selected type decides both how constants are read and the result
  // type. An ISO date is stored in the dd/mm/yyyy form, so 1999-12-30 becomes 30/12/1999. Month 13
  // is refused, and Refusal() gives the reason with the expected form.
  formula.SetSelectedType('D');
  EXPECT_EQ(formula.ResultType(), 'D') << "a calculated field's type is the one chosen";
  EXPECT_EQ(formula.InsertConstant(0, "31/12/1999"), 1);
  // ISO 8601 is taken too, and stored in the form of typed dates; a month 13 is refused
  // with the form expected
  EXPECT_EQ(formula.InsertConstant(1, "1999-12-30"), 2);
  EXPECT_EQ(formula.Working().Items(1)->FieldName, "30/12/1999");
  EXPECT_EQ(formula.InsertConstant(2, "1999-13-01"), -1);
  EXPECT_EQ(formula.Refusal(), "La date 1999-13-01 doit être de la forme jj/mm/aaaa");
  EXPECT_EQ(formula.ConstantForm(), "jj/mm/aaaa");
  // The logical type has no form to show. "oui" is stored as "T" and typed L, while "x" is refused
  // with a generic message.
  formula.SetSelectedType('L');
  EXPECT_EQ(formula.ConstantForm(), "");
  EXPECT_EQ(formula.InsertConstant(2, "oui"), 3);
  EXPECT_EQ(formula.Working().Items(2)->FieldName, "T");
  EXPECT_EQ(formula.Working().Items(2)->LongTypeId, 'L');
  EXPECT_EQ(formula.InsertConstant(3, "x"), -1);
  EXPECT_EQ(formula.Refusal(), "La valeur est incorrecte");
  formula.SetSelectedType('A');
  EXPECT_EQ(formula.InsertConstant(3, "  du texte "), 4);
  EXPECT_EQ(formula.Working().Items(3)->FieldName, "du texte");
}

TEST_F(FormulaEditingTest, AFiltersOperandsTakeItsFieldsType) {
  // The operator takes the selected type A. The constant and the parameter keep the field's type
  // N. "abc" is accepted here, since Items(2) below needs three items, and a query parameter
  // carries DomId 0.
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *amount_));
  editing.SetSelectedType('A');  // the box is disabled in filter mode; the type stays
  editing.InsertPaletteEntry(0, Palette(ftFilter, foEqual));
  editing.InsertConstant(1, "abc");
  editing.InsertParameter(2, *editing.WorkingParams().FindById(4));
  EXPECT_EQ(editing.Working().Items(0)->LongTypeId, 'A');
  EXPECT_EQ(editing.Working().Items(1)->LongTypeId, 'N');
  const TMxFormula& param = *editing.Working().Items(2);
  EXPECT_EQ(param.Operator, foVar);
  EXPECT_EQ(param.LongTypeId, 'N');
  EXPECT_EQ(param.VarId, 4);
  EXPECT_EQ(param.DomId, 0);
}

TEST_F(FormulaEditingTest, FieldsParametersAndSystemVariablesAsItems) {
  TFormulaEditing editing(StepCriteriaSetup(*step_));
  // InsertField copies the table id, the short and full names and the step id into the item. Its
  // row shows the full name "Date de commande", while system variables and parameters show their
  // names, the parameter inside brackets.
  EXPECT_EQ(editing.InsertField(0, ModelField("ODATE")), 1);
  editing.InsertPaletteEntry(1, Palette(ftEntityFilter, foInf));
  editing.InsertSystemVariable(2, "AUJOURD'HUI");
  editing.InsertPaletteEntry(3, Palette(ftEntityFilter, foAnd));
  editing.InsertField(4, ModelField("ODATE"));
  editing.InsertPaletteEntry(5, Palette(ftEntityFilter, foEqualSup));
  editing.InsertParameter(6, *editing.WorkingParams().FindById(3));
  EXPECT_EQ(editing.Refresh(),
            (std::vector<std::string>{"Date de commande", "<", "AUJOURD'HUI", "et",
                                      "Date de commande", ">=", "[Debut]", "--fin--"}));
  EXPECT_FALSE(editing.CheckFailed()) << editing.CheckText();
  const TMxFormula& field = *editing.Working().Items(0);
  EXPECT_EQ(field.Operator, foField);
  EXPECT_EQ(field.FieldTblId, 5);
  EXPECT_EQ(field.FieldName, "ODATE");
  EXPECT_EQ(field.FieldFullName, "Date de commande");
  EXPECT_EQ(field.FieldStepId, step_->Id());
  const TMxFormula& today = *editing.Working().Items(2);
  EXPECT_EQ(today.Operator, foSysVar);
  EXPECT_EQ(today.FieldName, "AUJOURD'HUI");
}

TEST_F(FormulaEditingTest, FunctionsOfTheFormulaPaletteAreCalls) {
  // A registered SQL function comes last in the formula palette. Its row shows Display, and its
  // item stores the function's name. SQLFunctions is global, so it is cleared at the end.
  TMxSQLFunction* upper = SQLFunctions().Add();
  upper->SetName("UPPER");
  upper->Display = "Majuscules";
  TMxQueryField calculated(nullptr);
  calculated.Calculated = true;
  TFormulaEditing editing(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated));
  std::vector<TPaletteEntry> palette = FormulaPalette(ftFormula);
  ASSERT_EQ(palette.back().Function, upper);
  editing.InsertPaletteEntry(0, palette.back());
  editing.InsertField(1, ModelField("CITY"));
  EXPECT_EQ(editing.Refresh(), (std::vector<std::string>{"Majuscules", "Ville", "--fin--"}));
  EXPECT_EQ(editing.Working().Items(0)->FunctionName, "UPPER");
  SQLFunctions().Clear();
}

TEST_F(FormulaEditingTest, DeletingAndEmptying) {
  // The end marker is a row without an item, so it can never be deleted. Delete refuses the marker
  // row and -1 alike and leaves both items in place. Empty removes every item at once.
  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
  EXPECT_FALSE(editing.CanEmpty());
  EXPECT_FALSE(editing.CanDelete(0)) << "the end marker row has no item";
  editing.InsertPaletteEntry(0, Palette(ftFilter, foEqual));
  editing.InsertConstant(1, "Paris");
  EXPECT_TRUE(editing.CanEmpty());
  EXPECT_TRUE(editing.CanDelete(1));
  EXPECT_FALSE(editing.CanDelete(2));
  EXPECT_FALSE(editing.Delete(2));
  EXPECT_FALSE(editing.Delete(-1));
  EXPECT_EQ(editing.Count(), 2);
  EXPECT_TRUE(editing.Delete(0));
  EXPECT_EQ(editing.Refresh(), (std::vector<std::string>{"Paris", "--fin--"}));
  editing.Empty();
  EXPECT_EQ(editing.Count(), 0);
  EXPECT_FALSE(editing.CanEmpty());
}

// ---------------------------------------------------------------- choices

TEST_F(FormulaEditingTest, ChoicesFollowTheSelectedType) {
  // For a calculated field the offered fields, parameters and system variables all follow the
  // selected type. A text type offers no system variable, and N offers neither parameter.
  // AUJOURD'HUI goes with dates and MAINTENANT with date-and-time.
  TMxQueryField calculated(nullptr);
  calculated.Calculated = true;
  TFormulaEditing editing(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated));
  auto offered = [&editing] {
    std::vector<std::string> names;
    for (const char* column : {"CITY", "AMOUNT", "ODATE", "STAMP"}) {
      const TMxField& field = *editing.Model()->Tables->FindById(5)->Fields->FindByName(column);
      if (editing.OffersField(field)) names.emplace_back(column);
    }
    for (const TMxParam* param : editing.OfferedParams())
      names.push_back("[" + param->GetName() + "]");
    for (const std::string& name : editing.OfferedSystemVariables()) names.push_back(name);
    return names;
  };
  EXPECT_EQ(offered(), (std::vector<std::string>{"CITY", "[Nom]"}));
  editing.SetSelectedType('N');
  EXPECT_EQ(offered(), (std::vector<std::string>{"AMOUNT"}));
  editing.SetSelectedType('D');
  EXPECT_EQ(offered(), (std::vector<std::string>{"ODATE", "[Debut]", "AUJOURD'HUI"}));
  editing.SetSelectedType('@');
  EXPECT_EQ(offered(), (std::vector<std::string>{"STAMP", "MAINTENANT"}));

  // Criteria start as type A yet offer every field, both query parameters and both system
  // variables, regardless of type.
  TFormulaEditing criteria(StepCriteriaSetup(*step_));
  EXPECT_EQ(criteria.SelectedType(), 'A');
  std::vector<std::string> all;
  for (const char* column : {"CITY", "AMOUNT", "ODATE", "STAMP"})
    if (criteria.OffersField(ModelField(column))) all.emplace_back(column);
  EXPECT_EQ(all.size(), 4u) << "criteria offer every field";
  EXPECT_EQ(criteria.OfferedParams().size(), 2u);
  EXPECT_EQ(criteria.OfferedSystemVariables(),
            (std::vector<std::string>{"AUJOURD'HUI", "MAINTENANT"}));
}

TEST_F(FormulaEditingTest, AModelWithoutQueryIsPreparedForBrowsingAsItsFirstUser) {
  // Neither this model's first user nor its groups are made current. PrepareModel makes the first
  // user current and the first accessible set current, and builds the fields and entities the
  // choices need.
  TMxDataModel model;
  TMxTable* orders = AddTestTable(model, 5, "ORDERS", "SALES", {{"CITY", "Ville"}});
  AddTestEntity(*orders, 1, "Commandes", {"CITY"});
  TMxUser* first = model.Users->Items(0);
  TMxUser* other = model.Users->Add();
  other->SetName("autre");
  AddTestSet(model, 2, "Ventes", {"Ventes"}, {"Ville"});
  TMxUserGroup* sellers = model.Groups->Add();
  sellers->SetName("Ventes");
  sellers->Users->Add()->SetName("autre");
  ASSERT_EQ(model.CurrentUser(), nullptr);
  TMxFormulaList criteria(nullptr);
  TFormulaEditing editing(SetCriteriaSetup(criteria, model));
  editing.PrepareModel();
  EXPECT_EQ(model.CurrentUser(), first);
  ASSERT_NE(model.CurrentSet(), nullptr);
  EXPECT_EQ(model.CurrentSet(), model.AccessibleSets().Items(0));
  EXPECT_NE(model.FindAllField("Ville"), nullptr);
  EXPECT_GT(model.CurrentEntities().Count(), 0);

  // a filter never prepares its model, nor does an editing with a query
  TMxDataModel untouched;
  TMxQueryField field(nullptr);
  TMxQuery query;
  query.SetDataModel(&untouched);
  ASSERT_EQ(untouched.CurrentUser(), nullptr);
  TFormulaEditing filter(FieldFilterSetup(query, 0, field));
  filter.PrepareModel();
  EXPECT_EQ(untouched.CurrentUser(), nullptr);
  TMxQueryField calculated(nullptr);
  TFormulaEditing formula(FieldFormulaSetup(&query, 0, &untouched, calculated));
  formula.PrepareModel();
  EXPECT_EQ(untouched.CurrentUser(), nullptr);
}

// ---------------------------------------------------------------- OK and Cancel

TEST_F(FormulaEditingTest, OnlyApplyWritesBack) {
  // The bytes of the list taken before the edit are the reference. After an editing is destroyed
  // without Apply, the list, the parameters, the controls and the variables must all be unchanged.
  AddItem(*city_->FormulaList, foEqual);
  AddItem(*city_->FormulaList, foConst, "Paris", 'A');
  const std::vector<uint8_t> before = StreamBytes(*city_->FormulaList);
  const int params = query_.Params->Count();
  {
    // Cancel: the editing ends without Apply
    TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
    editing.Empty();
    editing.InsertPaletteEntry(0, Palette(ftFilter, foEqual));
    editing.InsertConstant(1, "Lyon");
    TMxParam* added = editing.WorkingParams().Add();
    added->SetName("Nouveau");
    editing.WorkingControls().Add()->SetParamName("Nouveau");
    editing.WorkingVariables().Clear();
    editing.Refresh();
  }
  EXPECT_EQ(StreamBytes(*city_->FormulaList), before);
  EXPECT_EQ(query_.Params->Count(), params);
  EXPECT_EQ(query_.ParamControls->Count(), 0);
  EXPECT_EQ(model_.MainSet()->Variables->Count(), 1);

  TFormulaEditing editing(FieldFilterSetup(query_, step_->Id(), *city_));
  editing.Empty();
  editing.InsertPaletteEntry(0, Palette(ftFilter, foEqual));
  editing.InsertConstant(1, "Lyon");
  // NextId gives the new parameter an id before Apply copies the working parameters back. Apply
  // also rebuilds the step's SQL, where the constant appears quoted by the STANDARD quoter.
  TMxParam* added = editing.WorkingParams().Add();
  added->SetId(editing.WorkingParams().NextId());
  added->SetName("Nouveau");
  editing.Refresh();
  ASSERT_TRUE(editing.Apply());
  ASSERT_EQ(city_->FormulaList->Count(), 2);
  EXPECT_EQ(city_->FormulaList->Items(1)->FieldName, "Lyon");
  EXPECT_EQ(city_->FormulaList->Line, "= Lyon ");
  EXPECT_EQ(query_.Params->Count(), params + 1);
  EXPECT_NE(step_->SQL.Text().find("'Lyon'"), std::string::npos)
      << "the statements are built again:\n"
      << step_->SQL.Text();
}

TEST_F(FormulaEditingTest, ARefusedFormulaIsNotWritten) {
  // A lone field fails the criteria check, so Apply returns false and the step's criteria get no
  // items.
  TFormulaEditing editing(StepCriteriaSetup(*step_));
  editing.InsertField(0, ModelField("CITY"));
  editing.Refresh();
  EXPECT_TRUE(editing.CheckFailed());
  EXPECT_FALSE(editing.Apply());
  EXPECT_EQ(step_->StepCriteria->Count(), 0);
}

TEST_F(FormulaEditingTest, OKGivesACalculatedFieldItsDeclaredType) {
  // Apply writes the selected type N into the blank FieldType and types every item N. The Line
  // uses AMOUNT's full name "Montant".
  TMxQueryField calculated(nullptr);
  calculated.Calculated = true;
  calculated.FieldType = ' ';
  TFormulaEditing editing(FieldFormulaSetup(&query_, step_->Id(), &model_, calculated));
  editing.SetSelectedType('N');
  editing.InsertField(0, ModelField("AMOUNT"));
  editing.InsertPaletteEntry(1, Palette(ftFormula, foMult));
  editing.InsertConstant(2, "2");
  editing.Refresh();
  ASSERT_TRUE(editing.Apply());
  EXPECT_EQ(calculated.FieldType, 'N');
  ASSERT_EQ(calculated.FormulaList->Count(), 3);
  for (const TMxFormula* item : *calculated.FormulaList) EXPECT_EQ(item->LongTypeId, 'N');
  EXPECT_EQ(calculated.FormulaList->Line, "Montant * 2 ");

  // a data field's type is never changed by its filter
  TFormulaEditing filter(FieldFilterSetup(query_, step_->Id(), *amount_));
  filter.Refresh();
  ASSERT_TRUE(filter.Apply());
  EXPECT_EQ(amount_->FieldType, 'N');
}

TEST_F(FormulaEditingTest, CriteriaOfAModelAreWrittenWithoutAQuery) {
  // The field comes from model_ itself, as there is no step copy. A passing entity check shows no
  // message.
  TMxFormulaList criteria(nullptr);
  TFormulaEditing editing(EntityCriteriaSetup(criteria, model_));
  editing.PrepareModel();
  editing.InsertField(0, *model_.Tables->FindById(5)->Fields->FindByName("AMOUNT"));
  editing.InsertPaletteEntry(1, Palette(ftEntityFilter, foSup));
  editing.InsertConstant(2, "100");
  editing.Refresh();
  EXPECT_EQ(editing.CheckText(), "");
  ASSERT_TRUE(editing.Apply());
  EXPECT_EQ(criteria.Line, "Montant > 100 ");
  EXPECT_EQ(criteria.Items(2)->LongTypeId, 'N') << "typed by the check";
}

}  // namespace
}  // namespace sorbelin::testing
