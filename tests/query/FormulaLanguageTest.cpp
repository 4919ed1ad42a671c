// The formula and filter language: display texts, the palette, the three checks with
// their messages, precedence, constant typing and system variables, over the shipped
// operator palette, filter pairs and field types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "datamodel/MxDm.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The build lays the generated reference files out beside the test programs.

// --- items ---

struct Item {
  // Operator kind of the item; foConst is the default, and with Function set the item becomes a
  // function call rather than a constant.
  TOperator Op = foConst;
  std::string Text;  // constant text, system variable name, field name or function name
  int Id = 0;        // parameter Id or field table Id
  // Domain of a variable: the tests resolve Var(7, 1) to the set variable Region and Var(3) to the
  // query parameter Debut, while Var(7) and Var(3, 1) resolve to nothing.
  int DomId = 0;
  // Full name of a field, copied into FieldFullName; display and grouping texts show this name, so
  // kCity reads as Ville.
  std::string FullName;
  // When true, Fill stores only Text as the function name and skips every other member.
  bool Function = false;
};

// Common builder for the helpers below; each helper passes only the members its kind uses and
// leaves the rest zero or empty.
Item Make(TOperator op, std::string text = {}, int id = 0, int domId = 0, std::string fullName = {},
          bool function = false) {
  Item item;
  item.Op = op;
  item.Text = std::move(text);
  item.Id = id;
  item.DomId = domId;
  item.FullName = std::move(fullName);
  item.Function = function;
  return item;
}
Item Op(TOperator op) { return Make(op); }
Item Const(std::string text) { return Make(foConst, std::move(text)); }
Item SysVar(std::string name) { return Make(foSysVar, std::move(name)); }
Item Var(int id, int domId = 0) { return Make(foVar, {}, id, domId); }
Item Field(int table, std::string name, std::string fullName) {
  return Make(foField, std::move(name), table, 0, std::move(fullName));
}
// A function call keeps foConst as its operator; only the Function flag tells Fill to put the text
// in FunctionName instead of FieldName.
Item Call(std::string function) { return Make(foConst, std::move(function), 0, 0, {}, true); }

// Clears the list first, so a list reused across the cases of one test holds exactly the items of
// the current case, in the given order.
void Fill(TMxFormulaList& list, const std::vector<Item>& items) {
  list.Clear();
  for (const Item& wanted : items) {
    TMxFormula* item = list.Add();
    item->Operator = wanted.Op;
    // A function item gets its name and nothing else, so its FieldName, VarId and field members
    // keep whatever a new item starts with.
    if (wanted.Function) {
      item->FunctionName = wanted.Text;
      continue;
    }
    if (wanted.Op == foVar) {
      item->VarId = wanted.Id;
      item->DomId = wanted.DomId;
    } else if (wanted.Op == foField) {
      item->FieldTblId = wanted.Id;
      item->FieldName = wanted.Text;
      item->FieldFullName = wanted.FullName;
      // Every field gets step 2; the warnings for unresolved fields quote it as step=2.
      item->FieldStepId = 2;
    } else {
      // Constants and system variables both keep their text in FieldName;
      // CriterionCheckLeavesTheItemsInPlace reads Paris back from there.
      item->FieldName = wanted.Text;
    }
  }
}

// The fields of table 5 of the test model.
const Item kCity = Field(5, "CITY", "Ville");
const Item kAmount = Field(5, "AMOUNT", "Montant");
// The field type letters given in SetUp make CITY text 'A', AMOUNT numeric 'N', ODATE date 'D' and
// STAMP date and time '@', which the constant typing tests expect.
const Item kOrdered = Field(5, "ODATE", "Date de commande");
const Item kStamp = Field(5, "STAMP", "Horodatage");

// Each test gets a fresh model, parameter list, formula list and context; SetUp installs the
// global reference tables and format settings, and TearDown puts both back.
class FormulaLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDataModelClasses();
    // Saved so TearDown can restore them; the test settings read dates day first and use a comma
    // as the decimal separator, which cases such as 12,5 rely on.
    savedSettings_ = FormatSettings();
    // The four values are the short date format, the date separator, the time separator and the
    // decimal separator, as the later date, time and number tests show.
    SetFormatSettings({"dd/MM/yyyy", '/', ':', ','});

    // The reference lists are loaded into the holder before SetQueryGlobal takes it; after the
    // move the tests reach them only through QueryGlobal().
    auto holder = std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF");
    // A failed ASSERT returns from SetUp, and the test body then does not run, so no test works
    // against a partly loaded palette.
    for (const char* name : {"OPER.MXF", "FILCHECK.MXF", "FLDTYPES.MXF"})
      ASSERT_TRUE(fs::exists(InstallDir() + "/" + name))
          << name << " is missing: build the target reference_files";
    // OPER.MXF gives the operator rows used by the palette and display texts, FILCHECK.MXF the
    // operator pairs a filter may contain, and FLDTYPES.MXF the field types.
    holder->FormulaOperator->LoadFromFile(InstallDir() + "/OPER.MXF");
    holder->FilterCheck->LoadFromFile(InstallDir() + "/FILCHECK.MXF");
    holder->FldTypes->LoadFromFile(InstallDir() + "/FLDTYPES.MXF");
    SetQueryGlobal(std::move(holder));

    AddTestTable(model_, 5, "ORDERS", "SALES",
                 {{"CITY", "Ville", 'A'},
                  {"AMOUNT", "Montant", 'N'},
                  {"ODATE", "Date de commande", 'D'},
                  {"STAMP", "Horodatage", '@'}});
    model_.RebuildAllFields();
    // Region is the set variable with Id 7, reached with domain 1; being numeric, it makes a
    // constant compared with it type 'N'.
    TMxParam* region = model_.MainSet()->Variables->Add();
    region->SetId(7);
    region->SetName("Region");
    region->ParamType = ptNumeric;
    model_.SetCurrentSet(model_.MainSet());

    // Two query parameters, reached with domain 0: Debut Id 3 as a date and Nom Id 4 as a string;
    // Ids 7 and 99 name no parameter, which the unresolved cases use.
    TMxParam* start = params_.Add();
    start->SetId(3);
    start->SetName("Debut");
    start->ParamType = ptDate;
    TMxParam* name = params_.Add();
    name->SetId(4);
    name->SetName("Nom");
    name->ParamType = ptString;

    // The context points at the fixture's own model and parameter list, so it is valid only while
    // the fixture lives.
    context_.Model = &model_;
    context_.QueryParams = &params_;
  }
  // The SQL function list is global, so the functions AddFunction registered are removed here;
  // otherwise they would show up in the next test's palette and display texts.
  void TearDown() override {
    SetQueryGlobal(nullptr);
    SetFormatSettings(savedSettings_);
    SQLFunctions().Clear();
  }

  // Both helpers check list_ itself, so after a call the fixture list holds the checked items and
  // tests can read their LongTypeId.
  TFormulaCheckResult Filter(const std::vector<Item>& items) {
    Fill(list_, items);
    return CheckFilter(list_, context_);
  }
  // grouping is optional; the precedence test shows it receives the fully parenthesised form only
  // when the criterion is accepted.
  TFormulaCheckResult Criteria(const std::vector<Item>& items, std::string* grouping = nullptr) {
    Fill(list_, items);
    return CheckCriteria(list_, context_, grouping);
  }

  TServicesScope services_;  // translations and the clock of a test
  TFormatSettings savedSettings_;
  TMxDataModel model_;
  TMxParamList params_{nullptr};
  TMxFormulaList list_{nullptr};
  TFormulaContext context_;
};

// Registers a function in the global SQL function list; the formula palette lists these after the
// operator rows, in the order they were added.
TMxSQLFunction* AddFunction(const std::string& name, const std::string& display) {
  TMxSQLFunction* function = SQLFunctions().Add();
  function->SetName(name);
  function->Display = display;
  return function;
}

// ---------------------------------------------------------------- classes of items

TEST(FormulaLanguageClasses, EveryOperatorBelongsToAtMostOneClass) {
  // Operators missing from this map, such as foBlank, the parentheses and foCount, must belong to
  // no class.
  std::map<TOperator, std::string> expected = {
      {foConst, "operand"},       {foVar, "operand"},           {foSysVar, "operand"},
      {foField, "operand"},       {foAnd, "logical"},           {foOr, "logical"},
      {foNotEqual, "comparison"}, {foEqual, "comparison"},      {foStarting, "comparison"},
      {foEnding, "comparison"},   {foContaining, "comparison"}, {foInf, "comparison"},
      {foEqualInf, "comparison"}, {foSup, "comparison"},        {foEqualSup, "comparison"},
      {foPlus, "arithmetic"},     {foMinus, "arithmetic"},      {foMult, "arithmetic"},
      {foDiv, "arithmetic"}};
  // Walks every integer value from foConst through foAverage, so every operator in that range is
  // checked, listed in the map or not.
  for (int value = foConst; value <= foAverage; ++value) {
    auto op = static_cast<TOperator>(value);
    std::string found;
    int classes = 0;
    // The comma expressions record the class and count it in one statement; found keeps the last
    // match, while the count exposes any overlap.
    if (IsOperand(op)) found = "operand", ++classes;
    if (IsLogicalOperator(op)) found = "logical", ++classes;
    if (IsComparisonOperator(op)) found = "comparison", ++classes;
    if (IsArithmeticOperator(op)) found = "arithmetic", ++classes;
    EXPECT_LE(classes, 1) << OperatorCode(op);
    auto it = expected.find(op);
    EXPECT_EQ(found, it == expected.end() ? "" : it->second) << OperatorCode(op);
    // A non-constant operand is exactly an operand other than foConst: a variable, a system
    // variable or a field.
    EXPECT_EQ(IsNonConstOperand(op), IsOperand(op) && op != foConst) << OperatorCode(op);
  }
}

TEST_F(FormulaLanguageTest, ParamTypeLetterOfAParameterFollowsItsType) {
  // The letters match the field type letters used in SetUp, so parameters and fields type
  // constants alike.
  const std::pair<TParamType, char> cases[] = {{ptDateTime, '@'}, {ptString, 'A'},  {ptDate, 'D'},
                                               {ptLogical, 'L'},  {ptNumeric, 'N'}, {ptTime, 'T'}};
  // One parameter is reused; only its type changes between cases, so the letter depends on the
  // type alone.
  TMxParam param(nullptr);
  for (const auto& [type, letter] : cases) {
    param.ParamType = type;
    EXPECT_EQ(ParamTypeLetter(param), letter) << ParamTypeName(type);
  }
}

// ---------------------------------------------------------------- display

TEST_F(FormulaLanguageTest, DisplayTextOfEachKindOfItem) {
  // Only UPPER is registered, so Call("LOWER") shows the missing function text.
  AddFunction("UPPER", "Majuscules");
  struct Case {
    Item item;
    TFormulaType kind;
    std::string text;
  } cases[] = {
      {Const("Paris"), ftFilter, "Paris"},
      {SysVar("AUJOURD'HUI"), ftEntityFilter, "AUJOURD'HUI"},
      {kCity, ftFilter, "Ville"},
      {Var(3), ftFilter, "[Debut]"},
      {Var(7, 1), ftEntityFilter, "[Region]"},
      {Var(7), ftFilter, "[Paramètre inexistant]"},  // 7 is a set variable, not a parameter
      {Var(3, 1), ftFilter, "[Paramètre inexistant]"},
      {Call("UPPER"), ftFormula, "Majuscules"},
      {Call("LOWER"), ftFormula, "!! Fonction inexistante !!"},
      {Op(foEqual), ftFilter, "="},
      {Op(foNotEqual), ftEntityFilter, "<>"},
      {Op(foAnd), ftEntityFilter, "et"},
      {Op(foContaining), ftFilter, "contient"},
      {Op(foBlank), ftFilter, "vide"},
      {Op(foPlus), ftFormula, "+"},
      {Op(foOpenPar), ftEntityFilter, "("},
      {Op(foClosePar), ftFormula, ")"},
      {Op(foCount), ftFormula, "COUNT"},  // offered nowhere: its code
      {Op(foPlus), ftFilter, "+"},
  };
  // Each case is a one-item list: variables show their name in brackets, functions their Display
  // text, word operators their word such as et or contient, and foCount, which no palette offers,
  // its code.
  for (const Case& c : cases) {
    Fill(list_, {c.item});
    EXPECT_EQ(DisplayText(*list_.Items(0), c.kind, context_), c.text) << c.text;
  }
}

TEST_F(FormulaLanguageTest, DisplayTextsPassThroughTranslation) {
  // The translator also maps = to equals, yet the expected line keeps =, showing that only words
  // are translated.
  services_->Translator = [](std::string_view key) -> std::string {
    if (key == "et") return "and";
    if (key == "!! Fonction inexistante !!") return "!! No such function !!";
    if (key == "[Paramètre inexistant]") return "[No such parameter]";
    if (key == "=") return "equals";  // signs are shown as stored
    return std::string(key);
  };
  // Var(99) names no parameter and NONE no function, so both show their missing texts, translated.
  Fill(list_, {Op(foAnd), Call("NONE"), Var(99), Op(foEqual)});
  // Each item is followed by one space, the last one included, hence the trailing space.
  EXPECT_EQ(FormulaLineText(list_, ftEntityFilter, context_),
            "and !! No such function !! [No such parameter] = ");
}

TEST_F(FormulaLanguageTest, LineIsEveryItemFollowedByOneSpace) {
  Fill(list_, {Op(foEqual), Const("Paris"), Op(foOr), Op(foEqual), Var(4)});
  // The old text is replaced, not extended, and an empty list gives an empty line.
  list_.Line = "old";
  UpdateFormulaLine(list_, ftFilter, context_);
  EXPECT_EQ(list_.Line, "= Paris ou = [Nom] ");
  list_.Clear();
  UpdateFormulaLine(list_, ftFilter, context_);
  EXPECT_EQ(list_.Line, "");
}

// ---------------------------------------------------------------- palette

TEST_F(FormulaLanguageTest, PaletteOffersTheRowsOfTheKind) {
  AddFunction("UPPER", "Majuscules");
  AddFunction("YEAR", "Année");
  // The expected list is built from the reference rows in file order: the rows of the kind, the
  // entity filter also taking the filter rows, and for formulas the function displays at the end.
  const TFormulaOperatorList& rows = *QueryGlobal()->FormulaOperator;
  for (TFormulaType kind : {ftFormula, ftFilter, ftEntityFilter}) {
    std::vector<std::string> expected;
    for (const TFormulaOperator* row : rows)
      if (row->OpType == kind || (kind == ftEntityFilter && row->OpType == ftFilter))
        expected.push_back(row->GetName());
    if (kind == ftFormula) expected.insert(expected.end(), {"Majuscules", "Année"});
    std::vector<std::string> texts;
    for (const TPaletteEntry& entry : FormulaPalette(kind)) texts.push_back(entry.Text);
    EXPECT_EQ(texts, expected) << kind;
    EXPECT_FALSE(texts.empty());
  }
  // Function entries have no operator row, so Operator is tested before it is read.
  auto has = [](TFormulaType kind, TOperator op) {
    for (const TPaletteEntry& entry : FormulaPalette(kind))
      if (entry.Operator && entry.Operator->Operator == op) return true;
    return false;
  };
  EXPECT_TRUE(has(ftFormula, foPlus));
  EXPECT_FALSE(has(ftFormula, foEqual));
  EXPECT_TRUE(has(ftFilter, foContaining));
  // A plain filter offers no parentheses, while an entity filter does; the filter checks below
  // refuse a parenthesis too.
  EXPECT_FALSE(has(ftFilter, foOpenPar));
  EXPECT_TRUE(has(ftEntityFilter, foOpenPar));
  EXPECT_TRUE(has(ftEntityFilter, foOr));
}

TEST_F(FormulaLanguageTest, PaletteNamesThatAreWordsAreTranslated) {
  services_->Translator = [](std::string_view key) -> std::string {
    // Both contient and < have translations here, but only the word is shown translated; the sign
    // keeps its stored text.
    return key == "contient" ? "contains" : key == "<" ? "less" : std::string(key);
  };
  std::vector<std::string> texts;
  for (const TPaletteEntry& entry : FormulaPalette(ftFilter)) texts.push_back(entry.Text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "contains"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "<"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "less"), texts.end());
}

TEST_F(FormulaLanguageTest, PaletteChoiceAddsItsItem) {
  TMxSQLFunction* upper = AddFunction("UPPER", "Majuscules");
  std::vector<TPaletteEntry> palette = FormulaPalette(ftFormula);
  ASSERT_FALSE(palette.empty());
  // The front entry is an operator row: the added item copies its operator and leaves FunctionName
  // empty.
  TMxFormula* op = AddPaletteItem(list_, palette.front());
  EXPECT_EQ(op->Operator, palette.front().Operator->Operator);
  EXPECT_TRUE(op->FunctionName.empty());
  // UPPER is the only registered function, so it is the last entry of the formula palette.
  ASSERT_EQ(palette.back().Function, upper);
  TMxFormula* call = AddPaletteItem(list_, palette.back());
  EXPECT_EQ(call->FunctionName, "UPPER");
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_EQ(DisplayText(*call, ftFormula, context_), "Majuscules");
}

// ---------------------------------------------------------------- formulas

TEST_F(FormulaLanguageTest, FormulaOfAnyContentIsAccepted) {
  // The cases include an empty list, a run of operators and an unknown function: CheckFormula
  // accepts each and gives no text.
  const std::vector<std::vector<Item>> formulas = {{},
                                                   {kAmount, Op(foMult), Const("2")},
                                                   {Op(foEqual), Op(foEqual), Op(foOpenPar)},
                                                   {Call("X")}};
  for (const auto& items : formulas) {
    Fill(list_, items);
    TFormulaCheckResult result = CheckFormula(list_, ptNumeric);
    EXPECT_TRUE(result.Accepted);
    EXPECT_EQ(result.Text, "");
  }
}

// ---------------------------------------------------------------- filters

TEST_F(FormulaLanguageTest, FilterCheckAndItsMessages) {
  struct Case {
    std::vector<Item> items;
    bool accepted;
    std::string text;
  } cases[] = {
      {{}, true, "Le filtre est vide."},
      {{Op(foEqual), Const("Paris")}, true, "Le filtre est correct."},
      {{Const("Paris")}, false, "Erreur: Début de formule incorrect."},
      {{kCity, Op(foEqual), Const("Paris")}, false, "Erreur: Début de formule incorrect."},
      {{Op(foBlank)}, false, "Erreur: Début de formule incorrect."},
      {{Op(foEqual), Op(foBlank)}, true, "Le filtre est correct."},
      {{Op(foEqual), Const("Paris"), Op(foOr), Op(foBlank)}, true, "Le filtre est correct."},
      {{Op(foEqual), Const("Paris"), Op(foAnd)},
       false,
       "Erreur: Opérande de fin de formule manquant."},
      {{Op(foEqual)}, false, "Erreur: Opérande de fin de formule manquant."},
      {{Op(foSup), Const("10"), Op(foAnd), Op(foInf), Const("20")}, true, "Le filtre est correct."},
      {{Op(foNotEqual), Var(4)}, true, "Le filtre est correct."},
      {{Op(foStarting), SysVar("AUJOURD'HUI")}, true, "Le filtre est correct."},
      {{Op(foEqual), kAmount}, true, "Le filtre est correct."},
      {{Op(foEqual), Op(foEqual)}, false, "Erreur: l'enchaînement '= =' est incorrect"},
      {{Op(foEqual), Const("Paris"), Const("Lyon")},
       false,
       "Erreur: l'enchaînement 'Paris Lyon' est incorrect"},
      {{Op(foEqual), Const("Paris"), Op(foAnd), Const("Lyon")},
       false,
       "Erreur: l'enchaînement 'et Lyon' est incorrect"},
      {{Op(foEqual), Const("Paris"), Op(foOr), Var(99)}, true, "Le filtre est correct."},
      {{Op(foOpenPar), Op(foEqual), Const("1"), Op(foClosePar)},
       false,
       "Erreur: l'enchaînement '( =' est incorrect"},
      {{Op(foEqual), Const("1"), Op(foPlus), Const("2")},
       false,
       "Erreur: l'enchaînement '1 +' est incorrect"},
      // The first failing pair is reported, even when a later one fails too.
      {{Op(foEqual), Const("A"), Const("B"), Op(foAnd), Op(foAnd)},
       false,
       "Erreur: l'enchaînement 'A B' est incorrect"},
      {{Op(foEqual), Var(99), Op(foAnd), Const("x")},
       false,
       "Erreur: l'enchaînement 'et x' est incorrect"},
  };
  // The cases show the rules: a leading constant, field or foBlank gets the start message, a
  // trailing logical or comparison operator gets the end message, and otherwise the first adjacent
  // pair missing from FILCHECK is quoted by its display texts.
  for (const Case& c : cases) {
    TFormulaCheckResult result = Filter(c.items);
    EXPECT_EQ(result.Accepted, c.accepted) << c.text;
    EXPECT_EQ(result.Text, c.text);
  }
}

TEST_F(FormulaLanguageTest, FilterPairsComeFromTheReferenceTableAlone) {
  // The pair list is global, but SetUp reloads it from the file for each test, so emptying it here
  // affects only this test.
  TFilterCheckList& pairs = *QueryGlobal()->FilterCheck;
  pairs.Clear();
  TFilterCheckItem* only = pairs.Add();
  only->Op1 = foEqual;
  only->Op2 = foConst;
  EXPECT_TRUE(Filter({Op(foEqual), Const("Paris")}).Accepted);
  // Only = followed by a constant is left, so > 1 fails, quoted with the display texts of both
  // items.
  EXPECT_EQ(Filter({Op(foSup), Const("1")}).Text, "Erreur: l'enchaînement '> 1' est incorrect");
  only->Op1 = foSup;
  EXPECT_TRUE(Filter({Op(foSup), Const("1")}).Accepted);
  EXPECT_FALSE(Filter({Op(foEqual), Const("Paris")}).Accepted);
}

TEST_F(FormulaLanguageTest, FilterMessagesAreTranslated) {
  services_->Translator = [](std::string_view key) -> std::string {
    // The pair texts are translated before they fill the translated template, so et reaches the
    // message as and.
    if (key == "Erreur: l'enchaînement '%s %s' est incorrect")
      return "Error: '%s %s' cannot follow";
    if (key == "Le filtre est correct.") return "The filter is correct.";
    if (key == "et") return "and";
    return std::string(key);
  };
  EXPECT_EQ(Filter({Op(foEqual), Const("1"), Op(foAnd), Const("2")}).Text,
            "Error: 'and 2' cannot follow");
  EXPECT_EQ(Filter({Op(foEqual), Const("1")}).Text, "The filter is correct.");
}

// ---------------------------------------------------------------- criteria

TEST_F(FormulaLanguageTest, CriteriaCheckAndItsMessages) {
  // Short names for the operators that make most of the cases below.
  const Item eq = Op(foEqual), open = Op(foOpenPar), close = Op(foClosePar);
  const Item And = Op(foAnd), Or = Op(foOr);
  struct Case {
    std::vector<Item> items;
    std::string text;  // empty: accepted
  } cases[] = {
      {{kCity, eq, Const("Paris")}, ""},
      {{Const("Paris"), eq, kCity}, ""},
      {{kCity, Op(foContaining), Const("ar"), Or, kAmount, Op(foEqualSup), Const("3")}, ""},
      {{open, kCity, eq, Const("Paris"), close}, ""},
      {{open, open, kCity, eq, Const("Paris"), close, close}, ""},
      {{open, kCity, eq, Const("A"), close, And, open, kCity, eq, Const("B"), close}, ""},
      {{kCity, eq, kCity}, ""},
      {{Const("1"), eq, Const("2")}, ""},
      {{kCity, eq, Var(4), And, kAmount, Op(foSup), Var(7, 1)}, ""},
      {{open, kCity, eq, Const("Paris")}, "Erreur: Parenthésage incomplet"},
      {{open, open, kCity, eq, Const("Paris"), close}, "Erreur: Parenthésage incomplet"},
      {{close, kCity, eq, Const("Paris")}, "Erreur: Parenthésage incohérent"},
      {{kCity, eq, Const("Paris"), close, open}, "Erreur: Parenthésage incohérent"},
      {{kCity, eq, Const("Paris"), kCity}, "Erreur: Expression incohérente"},
      {{kCity}, "Erreur: Expression incohérente"},
      {{Const("Paris")}, "Erreur: Expression incohérente"},
      {{open, kCity, close}, "Erreur: Expression incohérente"},
      {{open, close}, "Erreur: Expression incohérente"},
      {{kCity, eq, open, Const("Paris"), close}, "Erreur: Expression incohérente"},
      {{eq, kCity, eq}, "Erreur: Expression incohérente"},
      {{kAmount, Op(foPlus), Const("1")}, "Erreur: Expression incohérente"},
      {{kAmount, Op(foPlus), Const("1"), eq, Const("2")}, "Erreur: Expression incohérente"},
      {{kCity, eq, Op(foBlank)}, "Erreur: Expression incohérente"},
      {{kCity, eq, Const("A"), And}, "Erreur: Expression incohérente"},
      {{kCity, And, eq}, "Erreur: Expression incohérente"},
      {{kCity, eq, Const("A"), open, And, close, kCity}, "Erreur: Expression incohérente"},
  };
  // The line text is printed on failure to show which case failed.
  for (const Case& c : cases) {
    TFormulaCheckResult result = Criteria(c.items);
    std::string line = FormulaLineText(list_, ftEntityFilter, context_);
    // An accepted criterion gives an empty text, unlike a filter, which reports that it is
    // correct.
    EXPECT_EQ(result.Accepted, c.text.empty()) << line;
    EXPECT_EQ(result.Text, c.text) << line;
  }
}

TEST_F(FormulaLanguageTest, EmptyCriterionIsAcceptedWithItsText) {
  // An empty criterion is accepted, with a text of its own that differs from the empty filter's.
  TFormulaCheckResult result = Criteria({});
  EXPECT_TRUE(result.Accepted);
  EXPECT_EQ(result.Text, "Filtre vide.");
}

TEST_F(FormulaLanguageTest, ComparisonsBindBeforeAndWhichBindsBeforeOr) {
  const Item eq = Op(foEqual), And = Op(foAnd), Or = Op(foOr);
  const Item open = Op(foOpenPar), close = Op(foClosePar);
  const Item a = kCity, b = kAmount;
  struct Case {
    std::vector<Item> items;
    std::string grouping;
  } cases[] = {
      {{a, eq, Const("1"), And, b, eq, Const("2"), Or, a, eq, Const("3")},
       "(((Ville = 1) et (Montant = 2)) ou (Ville = 3))"},
      {{a, eq, Const("1"), Or, b, eq, Const("2"), And, a, eq, Const("3")},
       "((Ville = 1) ou ((Montant = 2) et (Ville = 3)))"},
      {{open, a, eq, Const("1"), Or, b, eq, Const("2"), close, And, a, eq, Const("3")},
       "(((Ville = 1) ou (Montant = 2)) et (Ville = 3))"},
      {{a, Op(foInf), Const("1"), Or, a, Op(foSup), Const("2"), And, b, Op(foNotEqual), Const("3")},
       "((Ville < 1) ou ((Ville > 2) et (Montant <> 3)))"},
      // Among comparisons = binds first, then <, then >: a chain groups by that order.
      {{a, Op(foSup), b, eq, Const("1")}, "(Ville > (Montant = 1))"},
      {{a, eq, b, Op(foInf), Const("1")}, "((Ville = Montant) < 1)"},
  };
  // Trace of the first case: Ville = 1, Montant = 2 and Ville = 3 are each wrapped first, then et
  // joins the first two, then ou joins that to the third.
  for (const Case& c : cases) {
    // The sentinel shows that the out string is written on acceptance; the lines after the loop
    // show a rejected criterion leaves it untouched.
    std::string grouping = "unchanged";
    TFormulaCheckResult result = Criteria(c.items, &grouping);
    EXPECT_TRUE(result.Accepted) << result.Text;
    EXPECT_EQ(grouping, c.grouping);
  }
  std::string grouping = "unchanged";
  EXPECT_FALSE(Criteria({a}, &grouping).Accepted);
  EXPECT_EQ(grouping, "unchanged");
}

TEST_F(FormulaLanguageTest, CriterionCheckLeavesTheItemsInPlace) {
  Fill(list_, {Op(foOpenPar), kCity, Op(foEqual), Const("Paris"), Op(foClosePar), Op(foAnd),
               kAmount, Op(foSup), Const("3")});
  // The item pointers are recorded to show the check neither reorders nor replaces items while it
  // reduces the criterion.
  std::vector<TMxFormula*> before;
  for (TMxFormula* item : list_) before.push_back(item);
  EXPECT_TRUE(CheckCriteria(list_, context_).Accepted);
  std::vector<TMxFormula*> after;
  for (TMxFormula* item : list_) after.push_back(item);
  EXPECT_EQ(after, before);
  EXPECT_EQ(list_.Items(3)->FieldName, "Paris");
  // Checking twice gives the same answer: the reduced marks do not stay on the items.
  EXPECT_TRUE(CheckCriteria(list_, context_).Accepted);
}

// ---------------------------------------------------------------- constant typing

TEST_F(FormulaLanguageTest, ConstantsTakeTheTypeOfWhatTheyAreComparedWith) {
  // Every operand here resolves, so no warning may be recorded while the cases run.
  TRecordingMessages messages;
  struct Case {
    Item operand;
    std::string constant;
    char letter;
    std::string text;  // empty: accepted
  } cases[] = {
      {kOrdered, "31/12/1999", 'D', ""},
      {kOrdered, "abc", 'D', "Erreur: La constante abc doit être une date (jj/mm/aaaa)"},
      {kOrdered, "31/02/1999", 'D',
       "Erreur: La constante 31/02/1999 doit être une date (jj/mm/aaaa)"},
      {kAmount, "12,5", 'N', ""},
      {kAmount, "-3", 'N', ""},
      {kAmount, "12.5", 'N', "Erreur: La constante 12.5 doit être un nombre"},
      {kAmount, "douze", 'N', "Erreur: La constante douze doit être un nombre"},
      {kCity, "abc", 'A', ""},
      {kStamp, "31/12/1999", '@', ""},
      // a date and time constant becomes a date literal: it must be a date
      {kStamp, "n'importe quoi", '@',
       "Erreur: La constante n'importe quoi doit être une date (jj/mm/aaaa)"},
      {Var(3), "01/02/2003", 'D', ""},
      {Var(3), "2003", 'D', "Erreur: La constante 2003 doit être une date (jj/mm/aaaa)"},
      {Var(4), "x", 'A', ""},
      {Var(7, 1), "4", 'N', ""},
      {Var(7, 1), "quatre", 'N', "Erreur: La constante quatre doit être un nombre"},
      {SysVar("AUJOURD'HUI"), "abc", 'A', ""},
  };
  for (const Case& c : cases) {
    // Each case runs twice, with the constant after and then before the operand, and both orders
    // must give the same type and message.
    for (bool constantFirst : {false, true}) {
      std::vector<Item> items = {c.operand, Op(foEqual), Const(c.constant)};
      if (constantFirst) std::swap(items.front(), items.back());
      TFormulaCheckResult result = Criteria(items);
      const TMxFormula& constant = *list_.Items(constantFirst ? 0 : 2);
      // The letter follows the operand: a field's type from its table, a parameter's from its
      // type, Region's numeric type, and 'A' for the system variable.
      EXPECT_EQ(constant.LongTypeId, c.letter) << c.constant;
      // 31/02/1999 fails although it has the date shape, so a date must name a real day; 12.5
      // fails because the decimal separator is the comma.
      EXPECT_EQ(result.Accepted, c.text.empty()) << c.constant;
      EXPECT_EQ(result.Text, c.text);
    }
  }
  EXPECT_TRUE(messages.warnings.empty());
}

// Dates follow the one rule of typed dates, not the locale (a month-first locale here);
// numbers still read with the locale's decimal separator.
TEST_F(FormulaLanguageTest, DateConstantsReadByTheRuleOfTypedDatesWhateverTheLocale) {
  // A month-first format with a dot as the decimal separator replaces the fixture's settings for
  // this test.
  SetFormatSettings({"MM/dd/yyyy", '/', ':', '.'});
  EXPECT_TRUE(Criteria({kOrdered, Op(foEqual), Const("31/12/1999")}).Accepted);
  // The year-first form is accepted too.
  EXPECT_TRUE(Criteria({kOrdered, Op(foEqual), Const("1999-12-31")}).Accepted);
  EXPECT_EQ(Criteria({kOrdered, Op(foEqual), Const("12/31/1999")}).Text,
            "Erreur: La constante 12/31/1999 doit être une date (jj/mm/aaaa)");
  EXPECT_TRUE(Criteria({kAmount, Op(foEqual), Const("12.5")}).Accepted);
  EXPECT_FALSE(Criteria({kAmount, Op(foEqual), Const("12,5")}).Accepted);
}

TEST_F(FormulaLanguageTest, ConstantsBetweenConstantsOrInGroupsAreNotTyped) {
  // With a constant on each side nothing gives a type, so both stay '\0'.
  Criteria({Const("abc"), Op(foEqual), Const("def")});
  EXPECT_EQ(list_.Items(0)->LongTypeId, '\0');
  EXPECT_EQ(list_.Items(2)->LongTypeId, '\0');
  // The constant faces a reduced condition, not the field.
  Criteria({kOrdered, Op(foEqual), Const("1/1/2000"), Op(foAnd), Const("abc")});
  // The constant in Ville's comparison takes 'D', while abc after et stays untyped.
  EXPECT_EQ(list_.Items(2)->LongTypeId, 'D');
  EXPECT_EQ(list_.Items(4)->LongTypeId, '\0');
}

TEST_F(FormulaLanguageTest, OnlyComparisonsTypeTheirConstants) {
  // The constant of one condition never takes the type of the next condition's field.
  struct Case {
    std::vector<Item> items;
    int constant;  // position of the constant
    char letter;
  } cases[] = {
      {{kCity, Op(foNotEqual), Const("Paris"), Op(foAnd), kAmount, Op(foSup), Const("3")}, 2, 'A'},
      {{kCity, Op(foNotEqual), Const("Paris"), Op(foAnd), kAmount, Op(foSup), Const("3")}, 6, 'N'},
      {{kCity, Op(foContaining), Const("ar"), Op(foOr), kOrdered, Op(foInf), Const("1/1/2000")},
       2,
       'A'},
      {{kCity, Op(foEqual), kOrdered, Op(foAnd), Const("zz"), Op(foOr), kAmount}, 4, '\0'},
  };
  // In the last case zz follows et and faces the reduced condition Ville = Date de commande, so it
  // stays untyped.
  for (const Case& c : cases) {
    TFormulaCheckResult result = Criteria(c.items);
    EXPECT_TRUE(result.Accepted) << result.Text;
    EXPECT_EQ(list_.Items(c.constant)->LongTypeId, c.letter)
        << FormulaLineText(list_, ftEntityFilter, context_);
  }
}

TEST_F(FormulaLanguageTest, UnresolvedOperandsAreReportedAndTypedAsText) {
  // Records the lookup warnings that unresolved operands produce.
  TRecordingMessages messages;
  struct Case {
    Item operand;
    std::string warning;
  } cases[] = {
      {Var(99), "Param not found Id=99 Dom=0"},
      {Var(3, 1), "Param not found Id=3 Dom=1"},
      {Field(9, "GONE", "Disparu"), "Field not found tbl=9, name=GONE, step=2"},
      {Field(5, "NOPE", "Absent"), "Field not found tbl=5, name=NOPE, step=2"},
  };
  for (const Case& c : cases) {
    messages.warnings.clear();
    // The check goes on past the warning; the constant, facing an operand of unknown type, is
    // typed as text.
    TFormulaCheckResult result = Criteria({c.operand, Op(foEqual), Const("abc")});
    EXPECT_TRUE(result.Accepted) << c.warning;  // the lookup message does not stop the check
    EXPECT_EQ(list_.Items(2)->LongTypeId, 'A');
    EXPECT_FALSE(messages.warnings.empty());
    if (!messages.warnings.empty()) {
      EXPECT_EQ(messages.warnings.front(), c.warning);
    }
  }
}

TEST_F(FormulaLanguageTest, CriterionMessagesAreTranslated) {
  services_->Translator = [](std::string_view key) -> std::string {
    // std::less<> lets find take the string_view key without building a string.
    static const std::map<std::string, std::string, std::less<>> dictionary = {
        {"Erreur: %s", "Error: %s"},
        {"La constante %s doit être %s", "The constant %s must be %s"},
        {"une date", "a date"},
        {"Expression incohérente", "Inconsistent expression"},
        {"Filtre vide.", "Empty filter."}};
    auto it = dictionary.find(key);
    return it == dictionary.end() ? std::string(key) : it->second;
  };
  // The prefix and the inner message are translated apart, and une date inside them too; the
  // format hint (jj/mm/aaaa) is appended untranslated.
  EXPECT_EQ(Criteria({kOrdered, Op(foEqual), Const("abc")}).Text,
            "Error: The constant abc must be a date (jj/mm/aaaa)");
  EXPECT_EQ(Criteria({kOrdered}).Text, "Error: Inconsistent expression");
  EXPECT_EQ(Criteria({}).Text, "Empty filter.");
}

TEST_F(FormulaLanguageTest, ValidateConstantRefusesWhatDoesNotReadAsItsType) {
  // 1,5 reads as a number with the comma separator, and text, logical and untyped constants are
  // not checked, so only 'D' throws below.
  Fill(list_, {Const("1,5")});
  TMxFormula& constant = *list_.Items(0);
  for (char letter : {'N', 'A', 'L', '\0'}) {
    constant.LongTypeId = letter;
    EXPECT_NO_THROW(ValidateConstant(constant)) << letter;
  }
  // The thrown message lacks the Erreur: prefix, which the criteria check adds when it reports it.
  constant.LongTypeId = 'D';
  try {
    ValidateConstant(constant);
    ADD_FAILURE() << "1,5 is no date";
  } catch (const EMxException& error) {
    EXPECT_STREQ(error.what(), "La constante 1,5 doit être une date (jj/mm/aaaa)");
  }
}

// ---------------------------------------------------------------- dispatcher

TEST_F(FormulaLanguageTest, DispatcherChoosesTheCheckOfTheKind) {
  // The same list is checked three ways: a formula accepts it, a filter finds it correct, and a
  // criterion, lacking a left operand, refuses it.
  Fill(list_, {Op(foEqual), Const("Paris")});
  TFormulaCheckResult formula = CheckFormulaOfKind(ftFormula, list_, context_);
  EXPECT_TRUE(formula.Accepted);
  EXPECT_EQ(formula.Text, "");
  TFormulaCheckResult filter = CheckFormulaOfKind(ftFilter, list_, context_);
  EXPECT_TRUE(filter.Accepted);
  EXPECT_EQ(filter.Text, "Le filtre est correct.");
  TFormulaCheckResult criteria = CheckFormulaOfKind(ftEntityFilter, list_, context_);
  EXPECT_FALSE(criteria.Accepted);
  EXPECT_EQ(criteria.Text, "Erreur: Expression incohérente");
  // Any value outside the three kinds throws rather than picking a check.
  for (int bad : {3, -1, 42}) {
    try {
      CheckFormulaOfKind(static_cast<TFormulaType>(bad), list_, context_);
      ADD_FAILURE() << bad;
    } catch (const EMxException& error) {
      EXPECT_STREQ(error.what(), "Formula mode not valid");
    }
  }
}

// ---------------------------------------------------------------- system variables

TEST_F(FormulaLanguageTest, SystemVariablesGiveTodayInTheShortDateFormat) {
  TRecordingMessages messages;
  // The clock is fixed at 5 March 2026, 14:30:15, so the expected dates below do not depend on
  // when the test runs.
  services_->Clock = [] { return EncodeDate(2026, 3, 5) + EncodeTime(14, 30, 15); };
  struct Case {
    TFormatSettings settings;
    std::string today;
  } cases[] = {
      {{"dd/MM/yyyy", '/', ':', ','}, "05/03/2026"},
      {{"M/d/yy", '/', ':', '.'}, "3/5/2026"},  // a year is never written without its century
      {{"yyyy-MM-dd", '-', ':', '.'}, "2026-03-05"},
      {{"dd.MM.yyyy", '.', ':', ','}, "05.03.2026"},
  };
  // Each format writes the date with its own order and separator, and the text must read back as
  // the same date.
  for (const Case& c : cases) {
    SetFormatSettings(c.settings);
    EXPECT_EQ(SystemVariableValue("AUJOURD'HUI"), c.today);
    EXPECT_EQ(SystemVariableValue("MAINTENANT"), c.today);  // 00:00 shows the date alone
    TDateTime read;
    EXPECT_TRUE(TryStrToDate(c.today, read)) << c.today;
    EXPECT_EQ(read, EncodeDate(2026, 3, 5)) << c.today;
  }
  EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(FormulaLanguageTest, DateAndTimeTextShowsTheTimeUnlessMidnight) {
  // The time separator is a dot here, so times show as 09.05.07, and a value at midnight shows the
  // date alone.
  SetFormatSettings({"dd/MM/yyyy", '/', '.', ','});
  EXPECT_EQ(DateTimeToText(EncodeDate(1999, 12, 31)), "31/12/1999");
  EXPECT_EQ(DateTimeToText(EncodeDate(1999, 12, 31) + EncodeTime(9, 5, 7)), "31/12/1999 09.05.07");
  EXPECT_EQ(DateTimeToText(EncodeDate(2000, 1, 1) + EncodeTime(23, 59, 59)), "01/01/2000 23.59.59");
}

TEST_F(FormulaLanguageTest, UnknownSystemVariableIsEmptyAndNamed) {
  TRecordingMessages messages;
  // Names are matched exactly, so the lowercase spelling and the empty name are unknown too; each
  // gives an empty value and exactly one warning naming it.
  for (std::string name : {"HIER", "aujourd'hui", ""}) {
    messages.warnings.clear();
    EXPECT_EQ(SystemVariableValue(name), "");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], "(" + name + ") GetVarSystemValue not yet implemented");
  }
}

TEST_F(FormulaLanguageTest, SystemClockIsUsedWithoutASource) {
  // With a clock set, CurrentDateTime returns its value; once it is null, the system clock is
  // read.
  services_->Clock = [] { return EncodeDate(2001, 1, 1); };
  EXPECT_EQ(CurrentDateTime(), EncodeDate(2001, 1, 1));
  services_->Clock = nullptr;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The local date comes from the POSIX localtime_r; the floor drops the time, and the 1.0 margin
  // allows a run that crosses midnight.
  TDateTime today = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_NEAR(std::floor(CurrentDateTime()), today, 1.0);  // a run may cross midnight
}

}  // namespace
}  // namespace sorbelin::testing
