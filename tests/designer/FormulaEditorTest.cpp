// The formula editor window on the demo query, as a user builds formulas in it: a numeric
// field's filter, a calculated field's formula, the criteria of a step and of an entity,
// each message of the checks for a malformed formula, Cancel leaving the formula and the
// parameters as they were, OK writing them back, typing operators, deleting items.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <map>
#include <memory>

#include "datamodel/MxGlob.h"
#include "designer/EntityOutline.h"
#include "designer/FormulaEditor.h"
#include "framework/MxFormatSettings.h"
#include "framework/ScopeGuard.h"
#include "query/MxQuery.h"
#include "tests/designer/FormulaEditorTestSupport.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

using namespace formula_window;

// Each test starts from the demo query, loaded after the query reference tables. Tests work on the
// query's first step.
class FormulaEditorTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    LoadQueryReferenceTables();
    LoadDemoQuery();
  }
  void TearDown() override {
    // The SQL function list is reached through a global accessor. It is cleared so functions added
    // by one test do not show up in the operator list of later tests.
    SQLFunctions().Clear();
    DemoTest::TearDown();
    SetQueryGlobal(nullptr);
  }

  TMxQueryStep& FirstStep() { return *query_->Steps().Items(0); }
  // This throws instead of returning null, so a missing field fails the test with the field's
  // name.
  TMxQueryField& StepField(const std::string& fullName) {
    TMxQueryField* field = FirstStep().AllFields().FindByFullName(fullName);
    if (!field) throw std::runtime_error("no field " + fullName);
    return *field;
  }
};

// ---------------------------------------------------------------- a field's filter

TEST_F(FormulaEditorTest, ANumericFieldsFilterIsBuiltFromNumbersOnly) {
  // The count of 0 here guarantees that the two items checked after OK come from this edit alone.
  TMxQueryField& amount = StepField("Montant");
  ASSERT_EQ(amount.FormulaList->Count(), 0);
  // The handler is set up before EditFieldFilter opens the window. It runs while the window is
  // shown.
  WhenModal("fmFormula", [this, &amount](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Filtre du champ AMOUNT");
    EXPECT_EQ(Control<QGroupBox>(window, "gbFormula").title(), "F&iltre");
    auto& type = Control<QComboBox>(window, "cobFieldType");
    EXPECT_EQ(type.currentText(), "Numérique");
    EXPECT_FALSE(type.isEnabled());
    // A numeric filter offers only numeric fields: first under their entities, then again under
    // "Tous les champs".
    EXPECT_EQ(
        TreeFields(window),
        (std::vector<std::string>{"Produits/Prix unitaire", "Commandes/Montant",
                                  "Commandes/Quantité", "Tous les champs/Montant",
                                  "Tous les champs/Prix unitaire", "Tous les champs/Quantité"}));
    EXPECT_FALSE(Control<QListWidget>(window, "plbParams").isVisibleTo(&window))
        << "no parameter editor: no parameters";
    // "--fin--" is the end marker row. An empty formula has only that row, and an empty filter may
    // still be confirmed.
    EXPECT_EQ(FormulaRows(window), std::vector<std::string>{"--fin--"});
    EXPECT_EQ(Result(window), "Le filtre est vide.");
    EXPECT_TRUE(OkEnabled(window));

    // a text is no number: refused with a warning, nothing inserted
    EnterConstant(window, "beaucoup");
    EXPECT_EQ(messages_.warnings, std::vector<std::string>{"La valeur est incorrecte"});
    EXPECT_EQ(FormulaRows(window), std::vector<std::string>{"--fin--"});

    // ">" typed outside the constant entry is the operator of that row
    auto& formula = Control<QListWidget>(window, "lbFormula");
    formula.setFocus();
    QTest::keyClick(&formula, '>');
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{">", "--fin--"}));
    // After an insertion, the selection moves past the new item, so the next item goes after it.
    EXPECT_EQ(formula.currentRow(), 1) << "the row after the new item";
    EXPECT_EQ(Result(window), "Erreur: Opérande de fin de formule manquant.");
    EXPECT_FALSE(OkEnabled(window));

    // The constant goes after ">" because the selection is on the end marker.
    EnterConstant(window, "1000");
    EXPECT_TRUE(window.isVisible()) << "Enter in the constant entry does not close the window";
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{">", "1000", "--fin--"}));
    EXPECT_EQ(Result(window), "Le filtre est correct.");
    EXPECT_EQ(Control<QLineEdit>(window, "edFormula").text(), "> 1000 ");
    EXPECT_TRUE(OkEnabled(window));
    // Items are written into the field only when OK is pressed.
    EXPECT_EQ(amount.FormulaList->Count(), 0) << "nothing written before OK";
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditFieldFilter(*query_, FirstStep().Id(), amount));
  ASSERT_EQ(amount.FormulaList->Count(), 2);
  EXPECT_EQ(amount.FormulaList->Items(0)->Operator, foSup);
  const TMxFormula& limit = *amount.FormulaList->Items(1);
  EXPECT_EQ(limit.Operator, foConst);
  // The constant's text is kept in FieldName, and its type 'N' comes from the numeric field.
  EXPECT_EQ(limit.FieldName, "1000");
  EXPECT_EQ(limit.LongTypeId, 'N');
  EXPECT_EQ(amount.FormulaList->Line, "> 1000 ");
  // the statements were built again with the new filter
  EXPECT_NE(FirstStep().SQL.Text().find("1000"), std::string::npos) << FirstStep().SQL.Text();
}

// A date is typed in one form whatever the locale (here that of services and containers,
// whose short date is ISO): the entry shows the form, a text in another is refused with
// the form it expects, and the constant and the statement hold the date typed.
TEST_F(FormulaEditorTest, ADateIsTypedInTheFormTheEntryShows) {
  // The scope guard restores the settings even when an ASSERT leaves the test early, so later
  // tests see the original format.
  const TFormatSettings saved = FormatSettings();
  TScopeExit restore([saved] { SetFormatSettings(saved); });
  SetFormatSettings({"yyyy-MM-dd", '-', ':', '.'});
  TMxTable& orders = *FirstStep().DataModel()->Tables->FindById(3);
  // The orders table's ODATE field is added to the step, so that a date field exists to filter on.
  FirstStep().AddToStep(orders.Entities->Items(0), orders.Fields->FindByName("ODATE"));
  TMxQueryField& date = StepField("Date de commande");
  WhenModal("fmFormula", [this](QWidget& window) {
    auto& entry = Control<QLineEdit>(window, "me");
    EXPECT_EQ(entry.placeholderText(), "jj/mm/aaaa");
    // Even with an ISO locale, an ISO-looking invalid date is refused, and the message names the
    // jj/mm/aaaa form.
    EnterConstant(window, "2021-13-01");
    EXPECT_EQ(messages_.warnings,
              std::vector<std::string>{"La date 2021-13-01 doit être de la forme jj/mm/aaaa"});
    EXPECT_EQ(FormulaRows(window), std::vector<std::string>{"--fin--"});
    DoubleClickOperator(window, ">=");
    EnterConstant(window, "2021-06-01");
    // The typed "2021-06-01" is shown in the row as "01/06/2021".
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{">=", "01/06/2021", "--fin--"}));
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditFieldFilter(*query_, FirstStep().Id(), date));
  ASSERT_EQ(date.FormulaList->Count(), 2);
  EXPECT_EQ(date.FormulaList->Items(1)->FieldName, "01/06/2021");
  // The item keeps the jj/mm/aaaa text, while the statement receives the date as the ISO literal
  // '2021-06-01'.
  EXPECT_NE(FirstStep().SQL.Text().find("'2021-06-01'"), std::string::npos)
      << FirstStep().SQL.Text();
}

// ---------------------------------------------------------------- a calculated field//
// ---------------------------------------------------------------- a calculated field

TEST_F(FormulaEditorTest, ACalculatedFieldDeclaresItsTypeAndCombinesFields) {
  // This field has no owner and is not in any step. It exists only to be edited.
  TMxQueryField field(nullptr);
  field.SetName("Formule 1");
  field.SetFullName("Formule 1");
  field.Calculated = true;
  // A blank FieldType means no type yet, and the combo box shows it as text.
  field.FieldType = ' ';
  WhenModal("fmFormula", [](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Formule du champ Formule 1");
    EXPECT_EQ(Control<QGroupBox>(window, "gbFormula").title(), "&Formule");
    auto& type = Control<QComboBox>(window, "cobFieldType");
    EXPECT_TRUE(type.isEnabled());
    EXPECT_EQ(type.currentText(), "Chaîne") << "a field without a type yet is text";
    std::vector<std::string> types;
    for (int i = 0; i < type.count(); ++i) types.push_back(type.itemText(i).toStdString());
    EXPECT_EQ(types, (std::vector<std::string>{"Date Heure", "Chaîne", "Date", "Logique",
                                               "Numérique", "Heure"}));
    EXPECT_EQ(Result(window), "");
    // Unlike a filter, an empty calculated field cannot be confirmed.
    EXPECT_FALSE(OkEnabled(window)) << "an empty calculated field cannot be confirmed";

    // numbers, three entries down: the tree offers the numeric fields
    type.setFocus();
    // Three Down presses from "Chaîne" go through "Date" and "Logique" to "Numérique", following
    // the order of the list above.
    for (int down = 0; down < 3; ++down) QTest::keyClick(&type, Qt::Key_Down);
    EXPECT_EQ(type.currentText(), "Numérique");
    // Choosing the numeric type filters the tree: Montant appears, and the text field Ville
    // disappears.
    EXPECT_NE(TreeNode(window, "Commandes", "Montant"), QModelIndex());
    EXPECT_EQ(TreeNode(window, "Clients", "Ville"), QModelIndex());
    DoubleClickField(window, "Commandes", "Montant");
    auto& operators = Control<QListWidget>(window, "lbOperator");
    operators.setFocus();
    QTest::keyClick(&operators, '*');
    EnterConstant(window, "2");
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Montant", "*", "2", "--fin--"}));
    EXPECT_EQ(Control<QLineEdit>(window, "edFormula").text(), "Montant * 2 ");
    // A calculated field's formula shows no check message, even when it is valid.
    EXPECT_EQ(Result(window), "") << "a formula is taken as entered";
    EXPECT_TRUE(OkEnabled(window));
    SaveScreenshot(window, "formula_editor");
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditFieldFormula(query_.get(), FirstStep().Id(), query_->DataModel(), field));
  // The type chosen in the combo box is written back to the field as 'N'.
  EXPECT_EQ(field.FieldType, 'N');
  ASSERT_EQ(field.FormulaList->Count(), 3);
  EXPECT_EQ(field.FormulaList->Items(0)->Operator, foField);
  // The row shows "Montant", but the item stores the field's underlying name AMOUNT and the id of
  // its step.
  EXPECT_EQ(field.FormulaList->Items(0)->FieldName, "AMOUNT");
  EXPECT_EQ(field.FormulaList->Items(0)->FieldStepId, FirstStep().Id());
  EXPECT_EQ(field.FormulaList->Items(1)->Operator, foMult);
  EXPECT_EQ(field.FormulaList->Items(2)->FieldName, "2");
  for (const TMxFormula* item : *field.FormulaList) EXPECT_EQ(item->LongTypeId, 'N');
}

// ---------------------------------------------------------------- every message

// The malformed formulas of each mode, built as a user does, and what the window says.
TEST_F(FormulaEditorTest, EachCheckMessageIsShownForItsFormula) {
  // These are the three ways a user adds an item: double-click an operator, type a constant, or
  // double-click a field.
  enum TKind { kOperator, kConstant, kField };
  struct Step {
    TKind Kind;
    const char* Text;
    // Entity is used only by kField steps, to find the tree node under that entity.
    const char* Entity = "";
  };
  struct Case {
    TFormulaType Mode;
    std::vector<Step> Steps;
    std::string Text;
    // Ok is expected three times over: as the state of OK, as whether the window closes, and as
    // the result of the edit call.
    bool Ok;
  };
  const Step eq{kOperator, "="}, open{kOperator, "("}, close{kOperator, ")"};
  const Step city{kField, "Ville", "Clients"}, amount{kField, "Montant", "Commandes"};
  const Step ordered{kField, "Date de commande", "Commandes"};
  // ftFilter cases edit the Client field's filter. The other cases edit the step criterion. An
  // empty entity filter says "Filtre vide.", and a valid criterion shows no text.
  const std::vector<Case> cases = {
      {ftFilter, {}, "Le filtre est vide.", true},
      {ftFilter, {eq, {kConstant, "Dupont"}}, "Le filtre est correct.", true},
      {ftFilter, {{kConstant, "Dupont"}}, "Erreur: Début de formule incorrect.", false},
      {ftFilter, {eq, eq}, "Erreur: l'enchaînement '= =' est incorrect", false},
      {ftFilter,
       {eq, {kConstant, "Dupont"}, {kOperator, "ou"}},
       "Erreur: Opérande de fin de formule manquant.",
       false},
      {ftEntityFilter, {}, "Filtre vide.", true},
      {ftEntityFilter, {city, eq, {kConstant, "Paris"}}, "", true},
      {ftEntityFilter,
       {open, city, eq, {kConstant, "Paris"}},
       "Erreur: Parenthésage incomplet",
       false},
      {ftEntityFilter,
       {close, city, eq, {kConstant, "Paris"}},
       "Erreur: Parenthésage incohérent",
       false},
      {ftEntityFilter, {city}, "Erreur: Expression incohérente", false},
      {ftEntityFilter,
       {city, eq, {kConstant, "Paris"}, city},
       "Erreur: Expression incohérente",
       false},
      {ftEntityFilter,
       {amount, {kOperator, ">"}, {kConstant, "beaucoup"}},
       "Erreur: La constante beaucoup doit être un nombre",
       false},
      {ftEntityFilter,
       {ordered, eq, {kConstant, "31/02/1999"}},
       "Erreur: La constante 31/02/1999 doit être une date (jj/mm/aaaa)",
       false},
  };
  TMxQueryField& client = StepField("Client");
  // The bytes are taken before the loop and compared after it, to prove that all cases together
  // change nothing.
  const std::vector<uint8_t> clientBefore = StreamBytes(*client.FormulaList);
  const std::vector<uint8_t> criterionBefore = StreamBytes(*FirstStep().StepCriteria);
  for (const Case& c : cases) {
    // The accepted criterion has an empty message, so it gets a label of its own in the trace.
    SCOPED_TRACE(c.Text.empty() ? "accepted criterion" : c.Text);
    std::string shown;
    bool ok = false;
    WhenModal("fmFormula", [&](QWidget& window) {
      for (const Step& step : c.Steps) {
        if (step.Kind == kOperator)
          DoubleClickOperator(window, QString::fromUtf8(step.Text));
        else if (step.Kind == kConstant)
          EnterConstant(window, QString::fromUtf8(step.Text));
        else
          DoubleClickField(window, QString::fromUtf8(step.Entity), QString::fromUtf8(step.Text));
      }
      // Each step must add exactly one row, so a step that silently inserted nothing fails here
      // rather than giving a wrong message.
      EXPECT_EQ(FormulaRows(window).size(), c.Steps.size() + 1);
      shown = Result(window);
      ok = OkEnabled(window);
      // OK on a refused formula does not close the window
      QMetaObject::invokeMethod(&window, "accept");
      EXPECT_EQ(window.isVisible(), !c.Ok);
      // A refused case is closed with Cancel, so the edit call returns false.
      if (window.isVisible()) Click(window, "btCancel");
    });
    const bool confirmed = c.Mode == ftFilter ? EditFieldFilter(*query_, FirstStep().Id(), client)
                                              : EditStepCriteria(FirstStep());
    EXPECT_EQ(shown, c.Text);
    EXPECT_EQ(ok, c.Ok);
    EXPECT_EQ(confirmed, c.Ok);
    // put back what an accepted case wrote
    client.FormulaList->Clear();
    client.FormulaList->Line.clear();
    FirstStep().StepCriteria->Clear();
    FirstStep().StepCriteria->Line.clear();
  }
  EXPECT_EQ(StreamBytes(*client.FormulaList), clientBefore);
  EXPECT_EQ(StreamBytes(*FirstStep().StepCriteria), criterionBefore);
}

// ---------------------------------------------------------------- Cancel and OK

TEST_F(FormulaEditorTest, CancelLeavesTheFilterAndTheParametersAsTheyWere) {
  // the parameter editor, standing in: a new text parameter and its prompt control
  int editorCalls = 0;
  // The parameter editor is injected through TFormulaDialogs. Each call adds one text parameter,
  // Quartier, and its prompt control, then reports a confirm.
  TFormulaDialogs dialogs;
  dialogs.EditParams = [&editorCalls](QWidget&, const std::string& caption,
                                      const std::string& stepName, TMxDataModel* model,
                                      TMxParamControlList& controls, TMxParamList& params) {
    EXPECT_NE(model, nullptr);
    ++editorCalls;
    EXPECT_EQ(caption, "Paramètres");
    EXPECT_EQ(stepName, "Ventes par client");
    TMxParam* added = params.Add();
    // NextId gives an id that does not clash with the query's existing parameter.
    added->SetId(params.NextId());
    added->SetName("Quartier");
    added->ParamType = ptString;
    controls.Add()->SetParamName("Quartier");
    return true;
  };
  // In the demo, the Ville filter is "= [Ville]", and it has one parameter.
  TMxQueryField& city = StepField("Ville");
  const std::vector<uint8_t> filterBefore = StreamBytes(*city.FormulaList);
  const std::vector<uint8_t> paramsBefore = StreamBytes(*query_->Params);
  const std::vector<uint8_t> controlsBefore = StreamBytes(*query_->ParamControls);

  // Both runs perform the same sequence. confirm only chooses OK or Cancel, and the result of
  // EditFieldFilter is returned.
  auto edit = [this, &city, &dialogs](bool confirm) {
    WhenModal("fmFormula", [confirm](QWidget& window) {
      EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"=", "[Ville]", "--fin--"}));
      auto& params = Control<QListWidget>(window, "plbParams");
      ASSERT_TRUE(params.isVisibleTo(&window));
      EXPECT_EQ(params.count(), 1);
      // The button calls EditParams, and the new parameter appears as the second row of the list.
      Click(window, "btParams");
      ASSERT_EQ(params.count(), 2);
      EXPECT_EQ(params.item(1)->text(), "Quartier");
      // After the formula is emptied, the Empty button is disabled because there is nothing left
      // to clear.
      Empty(window);
      EXPECT_EQ(FormulaRows(window), std::vector<std::string>{"--fin--"});
      EXPECT_FALSE(Control<QPushButton>(window, "btEmpty").isEnabled());
      DoubleClickOperator(window, "=");
      // Double-clicking parameter row 1 inserts that parameter as an item, shown in brackets.
      DoubleClickLine(params, 1);
      EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"=", "[Quartier]", "--fin--"}));
      if (confirm) SaveScreenshot(window, "formula_editor_filter_parameters");
      Click(window, confirm ? "btOk" : "btCancel");
    });
    return EditFieldFilter(*query_, FirstStep().Id(), city, nullptr, dialogs);
  };

  // The editor ran once, yet the filter, parameters and controls are byte-identical, so Cancel
  // discarded everything the window had changed.
  EXPECT_FALSE(edit(false));
  EXPECT_EQ(editorCalls, 1);
  EXPECT_EQ(StreamBytes(*city.FormulaList), filterBefore);
  EXPECT_EQ(StreamBytes(*query_->Params), paramsBefore);
  EXPECT_EQ(StreamBytes(*query_->ParamControls), controlsBefore);

  // The editor adds Quartier again on this run, because the first one was thrown away, leaving the
  // original parameter plus Quartier.
  EXPECT_TRUE(edit(true));
  EXPECT_EQ(query_->Params->Count(), 2);
  EXPECT_EQ(query_->ParamControls->Count(), 2);
  const TMxParam* added = query_->Params->FindByName("Quartier");
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(city.FormulaList->Count(), 2);
  // A parameter item refers to its parameter through VarId, which equals the parameter's id.
  EXPECT_EQ(city.FormulaList->Items(1)->VarId, added->Id());
  EXPECT_EQ(city.FormulaList->Line, "= [Quartier] ");
}

// The criterion is first written with OK. A second, cancelled edit must then leave those bytes
// unchanged.
TEST_F(FormulaEditorTest, CancelLeavesTheStepCriterionAsItWas) {
  WhenModal("fmFormula", [](QWidget& window) {
    DoubleClickField(window, "Commandes", "Montant");
    DoubleClickOperator(window, ">");
    EnterConstant(window, "100");
    EXPECT_EQ(Result(window), "");
    EXPECT_TRUE(OkEnabled(window));
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditStepCriteria(FirstStep()));
  const std::vector<uint8_t> before = StreamBytes(*FirstStep().StepCriteria);
  EXPECT_EQ(FirstStep().StepCriteria->Line, "Montant > 100 ");
  // Item 2 is the constant 100, typed 'N' by the check from the numeric field it is compared with.
  EXPECT_EQ(FirstStep().StepCriteria->Items(2)->LongTypeId, 'N') << "typed by the check";

  WhenModal("fmFormula", [](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Critère de l'étape");
    // Criteria have no result type, so the type combo box is hidden.
    EXPECT_TRUE(Control<QComboBox>(window, "cobFieldType").isHidden());
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Montant", ">", "100", "--fin--"}));
    Empty(window);
    DoubleClickField(window, "Clients", "Ville");
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditStepCriteria(FirstStep()));
  EXPECT_EQ(StreamBytes(*FirstStep().StepCriteria), before);
}

// ---------------------------------------------------------------- criteria of a model

TEST_F(FormulaEditorTest, AnEntitysCriterionOffersEveryFieldOfTheModel) {
  // The model is loaded alone from the install directory, with no query, and the criteria list has
  // no owner.
  TMxDataModel model;
  model.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "demo", "demo");
  TMxFormulaList criteria(nullptr);
  WhenModal("fmFormula", [](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Critère de l'entité");
    EXPECT_EQ(Control<QGroupBox>(window, "gbFormula").title(), "&Critère");
    EXPECT_TRUE(Control<QLabel>(window, "laFieldType").isHidden());
    // every type: texts, numbers and dates side by side
    EXPECT_TRUE(TreeNode(window, "Clients", "Ville").isValid());
    EXPECT_TRUE(TreeNode(window, "Commandes", "Montant").isValid());
    EXPECT_TRUE(TreeNode(window, "Clients", "Client depuis").isValid());
    DoubleClickField(window, "Clients", "Ville");
    DoubleClickOperator(window, "=");
    EnterConstant(window, "Paris");
    EXPECT_EQ(Result(window), "");
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditEntityCriteria(criteria, model));
  EXPECT_EQ(criteria.Line, "Ville = Paris ");

  // The same list, opened as a set's criterion, gets another title and shows what the entity edit
  // wrote.
  WhenModal("fmFormula", [](QWidget& window) {
    EXPECT_EQ(window.windowTitle(), "Critère de l'ensemble");
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Ville", "=", "Paris", "--fin--"}));
    Click(window, "btCancel");
  });
  EXPECT_FALSE(EditSetCriteria(criteria, model));
}

// ---------------------------------------------------------------- the items

TEST_F(FormulaEditorTest, ItemsAreInsertedAtTheSelectedRowAndDeletedButNotTheEndMarker) {
  TMxQueryField& client = StepField("Client");
  WhenModal("fmFormula", [](QWidget& window) {
    auto& formula = Control<QListWidget>(window, "lbFormula");
    auto& remove = Control<QToolButton>(window, "sbDelete");
    // The end marker row is selected at first, and it has no item to delete.
    EXPECT_FALSE(remove.isEnabled()) << "the end marker row has no item";
    DoubleClickOperator(window, "=");
    EnterConstant(window, "Martin");
    // before "=": the insertion goes at the selected row
    ClickLine(formula, 0);
    DoubleClickOperator(window, "<>");
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"<>", "=", "Martin", "--fin--"}));
    // The selection moves to the row after the inserted item, which is "=".
    EXPECT_EQ(formula.currentRow(), 1);
    EXPECT_EQ(Result(window), "Erreur: l'enchaînement '<> =' est incorrect");
    // the Delete key removes the selected item
    formula.setFocus();
    // The Delete key removes the selected row, "=", which leaves "<>" followed by the constant.
    QTest::keyClick(&formula, Qt::Key_Delete);
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"<>", "Martin", "--fin--"}));
    ClickLine(formula, 2);
    EXPECT_FALSE(remove.isEnabled());
    // Delete on the end marker does nothing.
    QTest::keyClick(&formula, Qt::Key_Delete);
    EXPECT_EQ(FormulaRows(window).size(), 3u) << "nothing to delete on the end marker";
    ClickLine(formula, 0);
    EXPECT_TRUE(remove.isEnabled());
    QTest::mouseClick(&remove, Qt::LeftButton);
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Martin", "--fin--"}));
    // sbInsert acts for the choice control that had the focus last: the constant entry
    auto& entry = Control<QLineEdit>(window, "me");
    entry.setFocus();
    Retype(entry, "Durand");
    ClickLine(formula, 0);
    // The click on the formula list does not change which control gave the focus last, so the
    // entry's text is inserted before row 0.
    QTest::mouseClick(&Control<QToolButton>(window, "sbInsert"), Qt::LeftButton);
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Durand", "Martin", "--fin--"}));
    Click(window, "btCancel");
  });
  // Cancel returns false, and the Client filter is still empty.
  EXPECT_FALSE(EditFieldFilter(*query_, FirstStep().Id(), client));
  EXPECT_EQ(client.FormulaList->Count(), 0);
}

// Function rows show their Display name. A tooltip appears only when the translator returns a
// different text for the hint key.
TEST_F(FormulaEditorTest, AFunctionsRowExplainsItWhenTheDictionaryDoes) {
  TMxSQLFunction* upper = SQLFunctions().Add();
  upper->SetName("Upper");
  upper->Display = "Majuscules";
  TMxSQLFunction* trim = SQLFunctions().Add();
  trim->SetName("Sans");
  trim->Display = "Sans espaces";
  // This translator returns any other key unchanged. The rows for Sans and "+" still get no
  // tooltip.
  services_->Translator = [](std::string_view key) -> std::string {
    return key == "UpperHint" ? "Le texte en majuscules" : std::string(key);
  };
  TMxQueryField field(nullptr);
  // This field is calculated, with no name and no type.
  field.Calculated = true;
  WhenModal("fmFormula", [](QWidget& window) {
    auto& operators = Control<QListWidget>(window, "lbOperator");
    QList<QListWidgetItem*> upperRow = operators.findItems("Majuscules", Qt::MatchExactly);
    QList<QListWidgetItem*> trimRow = operators.findItems("Sans espaces", Qt::MatchExactly);
    ASSERT_EQ(upperRow.size(), 1);
    ASSERT_EQ(trimRow.size(), 1);
    EXPECT_EQ(upperRow.front()->toolTip(), "Le texte en majuscules");
    EXPECT_EQ(trimRow.front()->toolTip(), "");
    EXPECT_EQ(operators.findItems("+", Qt::MatchExactly).front()->toolTip(), "");
    DoubleClickOperator(window, "Majuscules");
    DoubleClickField(window, "Clients", "Ville");
    EXPECT_EQ(FormulaRows(window), (std::vector<std::string>{"Majuscules", "Ville", "--fin--"}));
    Click(window, "btOk");
  });
  ASSERT_TRUE(EditFieldFormula(query_.get(), FirstStep().Id(), query_->DataModel(), field));
  // The row shows "Majuscules", but the item stores the function's name, Upper.
  EXPECT_EQ(field.FormulaList->Items(0)->FunctionName, "Upper");
}

}  // namespace
}  // namespace sorbelin::testing
