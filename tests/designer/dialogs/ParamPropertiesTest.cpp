// The properties of a prompt control on the demo query and its model: initial, checked and
// typed values written on OK, field values chosen from the model with a preview read from
// the demo database, the fields each kind offers, a new parameter named in the combo, the
// font and the picture, and Cancel leaving the control as it was.
#include <sqlite3.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <fstream>
#include <set>

#include "controls/WindowTexts.h"
#include "designer/dialogs/ParamProperties.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

// The button must be enabled first, so a click on a disabled button fails the test instead of
// silently doing nothing.
void Click(QWidget& window, const char* name) {
  auto& button = Control<QAbstractButton>(window, name);
  ASSERT_TRUE(button.isEnabled()) << name;
  QTest::mouseClick(&button, Qt::LeftButton);
}

// Returns the text of each row of the list, in display order.
std::vector<std::string> Lines(const QListWidget& list) {
  std::vector<std::string> lines;
  for (int row = 0; row < list.count(); ++row) lines.push_back(ToStdString(list.item(row)->text()));
  return lines;
}

std::vector<std::string> ValuesOf(const TMxParamControl& control) {
  return control.Values().ToVector();
}

// The bytes a control list writes with one copy of the control: what a file would keep.
std::vector<uint8_t> Saved(const TMxParamControl& control) {
  // The list has no owner. Streaming a copy of the control through it lets two controls be
  // compared byte for byte, as the Cancel test does.
  TMxParamControlList list(nullptr);
  list.Add()->Assign(&control);
  return StreamBytes(list);
}

// Encodes an in-memory image into the file bytes of the given format through a QBuffer. A failed
// save is reported with the format name.
std::vector<uint8_t> ImageFileBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return {bytes.begin(), bytes.end()};
}

// A small 16 by 8 image filled with one colour, which every format tested below can encode.
QImage SampleImage() {
  QImage image(16, 8, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  return image;
}

class ParamPropertiesTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    // The engine driver is registered for the whole fixture and dropped in TearDown; the previews
    // read the demo database through it.
    RegisterBdeDriver();
    StartSettings();
    TMxQuery& query = LoadDemoQuery();
    // The model comes from the first step of the demo query; the dialog offers its fields and
    // reads its previews from it.
    model_ = query.Steps().Items(0)->DataModel();
    ASSERT_NE(model_, nullptr);
    // params_ is the fixture's own list, filled from the query's parameters. Parameters the dialog
    // adds go into it, and the tests count them there.
    params_.Assign(query.Params.get());
    // Ville must exist, because NewControl ties every new control to it.
    ASSERT_NE(params_.FindByName("Ville"), nullptr);
  }
  void TearDown() override {
    DropEngineDriver();
    DemoTest::TearDown();
  }

  // Adds a control of the given kind to controls_, tied to the parameter Ville, with nothing else
  // set.
  TMxParamControl& NewControl(TDlgControlKind kind) {
    TMxParamControl* control = controls_.Add();
    control->SetKind(kind);
    control->SetParamName("Ville");
    return *control;
  }
  // The demo query's own control: an edit of the parameter Ville, "Paris" proposed.
  TMxParamControl& DemoControl() {
    TMxParamControl* control = controls_.Add();
    // Copies the first prompt control of the loaded demo query into controls_, so the test edits
    // its own copy.
    control->Assign(query_->ParamControls->Items(0));
    return *control;
  }
  // Runs the dialog on the control, `act` answering it.
  bool Edit(TMxParamControl& control, const TModalAction& act) {
    // The opened flag catches a dialog that never appeared; in that case `act` would never run and
    // its checks would pass without testing anything.
    bool opened = false;
    WhenModal("fmParamProp", [&](QWidget& dialog) {
      opened = true;
      act(dialog);
    });
    // This call blocks while the dialog is modal. It returns true for OK and false for Cancel.
    bool ok = EditParamControlProperties(control, params_, model_);
    EXPECT_TRUE(opened);
    return ok;
  }
  // The distinct values of a column of the demo database, read without the driver.
  std::set<std::string> DistinctValues(const std::string& table, const std::string& column) {
    std::set<std::string> values;
    // The database is opened read-only with sqlite directly, so the expected values do not depend
    // on the code under test.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((InstallDir() + "/data/DEMO.DB").c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "SELECT DISTINCT " + column + " FROM " + table;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    // The rows go into a set, so each value is kept once and can be compared with the preview,
    // which must not repeat itself.
    while (sqlite3_step(statement) == SQLITE_ROW)
      values.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
  }
  // Returns the model's Id for the named table, or 0 after a failure when the table is missing.
  int TableIdOf(const char* tableName) {
    TMxTable* table = model_->Tables->FindByName(tableName);
    EXPECT_NE(table, nullptr) << tableName;
    return table ? table->Id() : 0;
  }

  TMxDataModel* model_ = nullptr;
  TMxParamList params_{nullptr};
  TMxParamControlList controls_{nullptr};
};

TEST_F(ParamPropertiesTest, OkWritesTheInitialValueCaptionAndAlignmentInOneChange) {
  TMxParamControl& control = DemoControl();
  int changes = 0;
  // views wait while the control is updating, as the design surface does
  control.AddHook(this, [&changes](TMxItem* item) {
    if (!item->IsUpdating()) ++changes;
  });
  EXPECT_TRUE(Edit(control, [](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), WindowText("|Paramètre"));
    EXPECT_EQ(Control<QComboBox>(dialog, "cbParam").currentText(), "Ville");
    EXPECT_EQ(Control<QComboBox>(dialog, "cbKind").currentText(), WindowText("|Saisie"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "edCaption").text(), "Ville des clients");
    EXPECT_TRUE(Control<QGroupBox>(dialog, "gbValues").isVisible());
    EXPECT_EQ(Control<QStackedWidget>(dialog, "nbValues").currentWidget()->objectName(), "tsOne");
    auto& initial = Control<QLineEdit>(dialog, "edInitial");
    EXPECT_EQ(initial.text(), "Paris");
    Retype(initial, "Lyon");
    Retype(Control<QLineEdit>(dialog, "edCaption"), "Ville du client");
    ChooseLine(Control<QComboBox>(dialog, "cbAlign"), 2);
    Click(dialog, "btOk");
  }));
  // The hook is removed before the checks, so reading the control back cannot change the count.
  control.RemoveHook(this);
  EXPECT_EQ(ValuesOf(control), (std::vector<std::string>{"Lyon"}));
  EXPECT_EQ(control.Caption(), "Ville du client");
  EXPECT_EQ(control.CaptionAlign(), caTop);
  EXPECT_EQ(control.ParamName(), "Ville");
  EXPECT_EQ(control.Kind(), ckEdit);
  EXPECT_EQ(changes, 1) << "one update for the whole write-back";
}

TEST_F(ParamPropertiesTest, CheckBoxValuesAreWrittenUncheckedThenChecked) {
  TMxParamControl& control = NewControl(ckCheck);
  control.EditValues().Add("non");
  control.EditValues().Add("oui");
  EXPECT_TRUE(Edit(control, [](QWidget& dialog) {
    EXPECT_EQ(Control<QStackedWidget>(dialog, "nbValues").currentWidget()->objectName(), "tsTwo");
    auto& unchecked = Control<QLineEdit>(dialog, "edUnchecked");
    auto& checked = Control<QLineEdit>(dialog, "edChecked");
    EXPECT_EQ(unchecked.text(), "non");
    EXPECT_EQ(checked.text(), "oui");
    Retype(unchecked, "Toutes");
    Retype(checked, "Paris");
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(ValuesOf(control), (std::vector<std::string>{"Toutes", "Paris"}));

  // A check box with one value shows both edits empty. Typing only the checked text then writes
  // {"", "oui"}, so the unchecked slot becomes an empty string.
  TMxParamControl& single = NewControl(ckCheck);
  single.EditValues().Add("seule");
  EXPECT_TRUE(Edit(single, [](QWidget& dialog) {
    EXPECT_EQ(Control<QLineEdit>(dialog, "edUnchecked").text(), "") << "two values or none shown";
    EXPECT_EQ(Control<QLineEdit>(dialog, "edChecked").text(), "");
    TypeText(Control<QLineEdit>(dialog, "edChecked"), "oui");
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(ValuesOf(single), (std::vector<std::string>{"", "oui"}));
}

TEST_F(ParamPropertiesTest, TypedListButtonsFollowWhatIsPossible) {
  TMxParamControl& control = NewControl(ckCombo);
  control.SetTableId(7);  // read a field until typed values are chosen
  control.SetFieldName("CITY");
  control.SetFieldFullName("Ville");
  EXPECT_TRUE(Edit(control, [](QWidget& dialog) {
    EXPECT_EQ(Control<QStackedWidget>(dialog, "nbValues").currentWidget()->objectName(), "tsAll");
    EXPECT_TRUE(Control<QRadioButton>(dialog, "rbField").isChecked());
    // Choosing typed values makes cbValue an editable text box and lbValues the list of typed
    // entries.
    Click(dialog, "rbDefine");
    auto& text = Control<QComboBox>(dialog, "cbValue");
    auto& list = Control<QListWidget>(dialog, "lbValues");
    ASSERT_TRUE(text.isEditable());
    // Builds a seven-digit state string in the order Add, Modify, Sort, Delete, Clear, Up, Down,
    // where 1 means enabled.
    auto enabled = [&dialog] {
      std::string states;
      for (const char* name :
           {"btAdd", "btModify", "btSort", "btDelete", "btClear", "btUp", "btDown"})
        states += Control<QPushButton>(dialog, name).isEnabled() ? '1' : '0';
      return states;
    };
    EXPECT_EQ(enabled(), "0000000") << "nothing typed, nothing listed";
    for (const char* city : {"Paris", "Lyon", "Brest"}) {
      TypeText(*text.lineEdit(), city);
      EXPECT_EQ(enabled()[0], '1');
      Click(dialog, "btAdd");
      EXPECT_EQ(text.currentText(), "") << "the text is cleared once added";
    }
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Paris", "Lyon", "Brest"}));
    TypeText(*text.lineEdit(), "Lyon");
    // Only Sort and Clear are on: Add is off because Lyon is already listed, and Modify, Delete,
    // Up and Down need a selected line.
    EXPECT_EQ(enabled(), "0010100") << "Lyon is listed already; no line selected";
    Click(dialog, "btSort");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Brest", "Lyon", "Paris"}));
    EXPECT_FALSE(Control<QPushButton>(dialog, "btSort").isEnabled()) << "sorted already";
    ClickLine(list, 2);
    EXPECT_EQ(text.currentText(), "Paris") << "a clicked line comes into the text";
    // With Paris selected on the last line, Modify, Delete, Clear and Up are on. Sort is off
    // because the list is sorted, and Down is off because there is no line below.
    EXPECT_EQ(enabled(), "0101110") << "the last line goes up, not down";
    Click(dialog, "btUp");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Brest", "Paris", "Lyon"}));
    EXPECT_EQ(list.currentRow(), 1);
    Click(dialog, "btDown");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Brest", "Lyon", "Paris"}));
    ClickLine(list, 0);
    // For the first line it is the other way round: Down is on and Up is off.
    EXPECT_EQ(enabled(), "0101101") << "the first line goes down, not up";
    Retype(*text.lineEdit(), "Nantes");
    Click(dialog, "btModify");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Nantes", "Lyon", "Paris"}));
    Click(dialog, "btDelete");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Lyon", "Paris"}));
    Click(dialog, "btClear");
    EXPECT_TRUE(Lines(list).empty());
    // Once the list is cleared and the text emptied, nothing is typed or listed, so all seven
    // buttons are off.
    text.lineEdit()->clear();
    EXPECT_EQ(enabled(), "0000000");
    TypeText(*text.lineEdit(), "Caen");
    Click(dialog, "btAdd");
    TypeText(*text.lineEdit(), "Albi");
    // Return in the text adds the entry instead of closing the dialog with OK.
    QTest::keyClick(text.lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter in the text adds it";
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Caen", "Albi"}));
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(ValuesOf(control), (std::vector<std::string>{"Caen", "Albi"}));
  // Choosing typed values cuts the field link: TableId becomes -1 and both field names are
  // emptied.
  EXPECT_EQ(control.TableId(), -1) << "typed values";
  EXPECT_EQ(control.FieldName(), "");
  EXPECT_EQ(control.FieldFullName(), "");
}

TEST_F(ParamPropertiesTest, ChoosingAFieldAppliesAtOnceAndThePreviewReadsTenValues) {
  TMxParamControl& control = NewControl(ckListBox);
  control.SetTableId(-1);
  control.EditValues().Add("Paris");
  // The demo must hold more than ten distinct clients, so the preview's limit of ten can be seen.
  const std::set<std::string> clients = DistinctValues("CUSTOMER", "NAME");
  ASSERT_GT(clients.size(), 10u) << "the demo has more clients than the preview shows";
  const int customers = TableIdOf("CUSTOMER");
  // The dialog ends with Cancel, so Edit returns false, yet the field choice and multi-select stay
  // because they were applied at once.
  EXPECT_FALSE(Edit(control, [&](QWidget& dialog) {
    EXPECT_TRUE(Control<QRadioButton>(dialog, "rbDefine").isChecked()) << "TableId -1: typed";
    EXPECT_TRUE(Control<QCheckBox>(dialog, "chkMultiSelect").isVisible()) << "a list box";
    // The preview check box stays disabled while typed values are chosen.
    EXPECT_FALSE(Control<QCheckBox>(dialog, "chkPreview").isEnabled());
    Click(dialog, "rbField");
    auto& fields = Control<QComboBox>(dialog, "cbValue");
    auto& list = Control<QListWidget>(dialog, "lbValues");
    EXPECT_FALSE(fields.isEditable());
    EXPECT_GE(fields.findText("Client"), 1);
    EXPECT_GE(fields.findText("Date de commande"), 1);
    EXPECT_TRUE(Lines(list).empty()) << "no preview asked";
    EXPECT_FALSE(Control<QPushButton>(dialog, "btClear").isEnabled()) << "field values";

    ChooseText(fields, "Client");
    EXPECT_EQ(control.FieldFullName(), "Client") << "applied at once";
    EXPECT_EQ(control.FieldName(), "NAME");
    EXPECT_EQ(control.TableId(), customers);
    Click(dialog, "chkPreview");
    std::vector<std::string> preview = Lines(list);
    EXPECT_EQ(preview.size(), 10u);
    for (const std::string& value : preview) EXPECT_EQ(clients.count(value), 1u) << value;
    EXPECT_EQ(std::set<std::string>(preview.begin(), preview.end()).size(), preview.size());
    // The preview is built on a copy, so the control's own values still hold Paris.
    EXPECT_EQ(ValuesOf(control), (std::vector<std::string>{"Paris"})) << "the preview is a copy's";

    ChooseText(fields, "Ville");
    preview = Lines(list);
    const std::set<std::string> cities = DistinctValues("CUSTOMER", "CITY");
    // Switching to Ville refreshes the preview: it shows ten lines, or fewer when the demo holds
    // fewer distinct cities.
    EXPECT_EQ(preview.size(), std::min<size_t>(10, cities.size()));
    for (const std::string& value : preview) EXPECT_EQ(cities.count(value), 1u) << value;
    Click(dialog, "chkMultiSelect");
    EXPECT_TRUE(control.AllowMultiSelect()) << "applied at once";
    Click(dialog, "btCancel");
  }));
  EXPECT_EQ(control.FieldFullName(), "Ville") << "kept after Cancel";
  EXPECT_EQ(control.FieldName(), "CITY");
  EXPECT_EQ(control.TableId(), customers);
  EXPECT_TRUE(control.AllowMultiSelect());
  EXPECT_EQ(ValuesOf(control), (std::vector<std::string>{"Paris"}));

  EXPECT_TRUE(Edit(control, [](QWidget& dialog) {
    EXPECT_TRUE(Control<QRadioButton>(dialog, "rbField").isChecked());
    auto& fields = Control<QComboBox>(dialog, "cbValue");
    EXPECT_EQ(fields.currentText(), "Ville");
    ChooseLine(fields, 0);  // no field
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(control.FieldFullName(), "");
  EXPECT_EQ(control.FieldName(), "");
  EXPECT_EQ(control.TableId(), -1);
  EXPECT_TRUE(ValuesOf(control).empty()) << "the list showed no values";
}

TEST_F(ParamPropertiesTest, AComboReadingAFieldShowsTheFieldAndItsPreview) {
  TMxParamControl& control = NewControl(ckCombo);
  control.SetCaption("Ville des clients");
  // The field is taken from the model, so the control points at the column whose distinct values
  // are compared against the preview.
  TMxQueryField* city = model_->FindAllField("Ville");
  ASSERT_NE(city, nullptr);
  control.SetFieldFullName(city->FullName());
  control.SetFieldName(city->GetName());
  control.SetTableId(city->TableId());
  const std::set<std::string> cities = DistinctValues("CUSTOMER", "CITY");
  EXPECT_FALSE(Edit(control, [&cities](QWidget& dialog) {
    EXPECT_EQ(Control<QComboBox>(dialog, "cbKind").currentText(), WindowText("|Combo"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, "rbField").isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog, "cbValue").currentText(), "Ville");
    // The multi-select box is hidden for a combo, and the font button is disabled for it.
    EXPECT_FALSE(Control<QCheckBox>(dialog, "chkMultiSelect").isVisible()) << "list boxes only";
    EXPECT_FALSE(Control<QPushButton>(dialog, "btFont").isEnabled());
    Click(dialog, "chkPreview");
    const std::vector<std::string> preview = Lines(Control<QListWidget>(dialog, "lbValues"));
    EXPECT_EQ(preview.size(), std::min<size_t>(10, cities.size()));
    for (const std::string& value : preview) EXPECT_EQ(cities.count(value), 1u) << value;
    SaveScreenshot(dialog, "TfmParamProp");
    Click(dialog, "btCancel");
  }));
}

TEST_F(ParamPropertiesTest, TheFieldsOfferedFollowTheKind) {
  TMxParamControl& control = NewControl(ckEdit);
  EXPECT_FALSE(Edit(control, [](QWidget& dialog) {
    auto& kind = Control<QComboBox>(dialog, "cbKind");
    // There are eight kinds, and the rows below list them in the same order.
    ASSERT_EQ(kind.count(), 8);
    // parameter, font, picture, caption, alignment; values page ("" hidden); multi-select
    const struct {
      TDlgControlKind Kind;
      const char* Enabled;
      const char* Page;
      bool MultiSelect;
    } rows[] = {
        {ckLabel, "01010", "", false},       {ckEdit, "11011", "tsOne", false},
        {ckListBox, "11011", "tsAll", true}, {ckCombo, "10011", "tsAll", false},
        {ckCheck, "11010", "tsTwo", false},  {ckRadio, "11010", "tsOne", false},
        {ckBevel, "00000", "", false},       {ckImage, "00100", "", false},
    };
    int heightWithValues = 0;
    for (const auto& row : rows) {
      SCOPED_TRACE(ControlKindName(row.Kind));
      // The combo's lines follow the kind values starting from 1, so each kind is chosen at line
      // kind - 1.
      ChooseLine(kind, static_cast<int>(row.Kind) - 1);
      EXPECT_EQ(kind.currentText(), WindowText(std::string("|") + ControlKindName(row.Kind)));
      std::string enabled;
      for (const char* name : {"cbParam", "btFont", "btPicture", "edCaption", "cbAlign"})
        enabled += Control<QWidget>(dialog, name).isEnabled() ? '1' : '0';
      EXPECT_EQ(enabled, row.Enabled);
      // The alignment label is enabled exactly when the fifth digit, for cbAlign, is 1.
      EXPECT_EQ(Control<QWidget>(dialog, "laAlign").isEnabled(), row.Enabled[4] == '1');
      auto& values = Control<QGroupBox>(dialog, "gbValues");
      EXPECT_EQ(values.isVisible(), row.Page[0] != '\0');
      if (values.isVisible()) {
        EXPECT_EQ(Control<QStackedWidget>(dialog, "nbValues").currentWidget()->objectName(),
                  row.Page);
      }
      EXPECT_EQ(Control<QCheckBox>(dialog, "chkMultiSelect").isVisible(), row.MultiSelect);
      // The height is recorded at the list box row, which comes before the bevel row. The bevel,
      // which has no values group, must then be shorter.
      dialog.adjustSize();
      if (row.Kind == ckListBox) heightWithValues = dialog.height();
      if (row.Kind == ckBevel) {
        EXPECT_LT(dialog.height(), heightWithValues) << "shrinks";
      }
      // A label's row comes first, and choosing it empties the parameter combo.
      if (row.Kind == ckLabel) {
        EXPECT_EQ(Control<QComboBox>(dialog, "cbParam").currentText(), "")
            << "a label feeds no parameter";
      }
    }
    Click(dialog, "btCancel");
  }));
  // Nothing tried in the kind combo survives Cancel.
  EXPECT_EQ(control.Kind(), ckEdit);
  EXPECT_EQ(control.ParamName(), "Ville");
}

TEST_F(ParamPropertiesTest, ANewNameLeavingTheCombotAddsAParameterThroughTheTypeDialog) {
  TMxParamControl& control = NewControl(ckEdit);
  control.SetParamName("");
  // a list whose Ids do not follow the count (one was deleted): the next entry's
  // position is an Id in use
  TMxParam* taken = params_.Add();
  taken->SetName("Pays");
  // With n parameters before Add, the count becomes n+1 and this Id becomes n+2, which is exactly
  // the position the next added parameter would get.
  taken->SetId(params_.Count() + 1);
  const int before = params_.Count();
  EXPECT_TRUE(Edit(control, [this, before](QWidget& dialog) {
    // focus moves, and leaves the combo, only in the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto& param = Control<QComboBox>(dialog, "cbParam");
    param.setFocus();
    TypeText(*param.lineEdit(), "Remise");
    // Leaving the combo with an unknown name opens the type dialog modally, so its answer has to
    // be registered before the Tab.
    WhenModal("fmParamType", [](QWidget& type) {
      EXPECT_EQ(Control<QLineEdit>(type, "edName").text(), "Remise");
      ChooseText(Control<QComboBox>(type, "cbType"), WindowText("|Numérique"));
      Click(type, "btOk");
    });
    // Tab takes focus out of the combo, and that is what starts the new-parameter path.
    QTest::keyClick(param.lineEdit(), Qt::Key_Tab);
    ASSERT_EQ(params_.Count(), before + 1);
    TMxParam* added = params_.FindByName("Remise");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ParamType, ptNumeric);
    // The new Id must differ from every other parameter's Id, including Pays's Id, which is n+2.
    for (TMxParam* other : params_) {
      if (other != added) {
        EXPECT_NE(other->Id(), added->Id()) << "formulas find it by Id";
      }
    }
    EXPECT_EQ(Control<QLineEdit>(dialog, "edCaption").text(), "Remise") << "the caption follows";
    EXPECT_GE(param.findText("Remise"), 0) << "offered in the list";
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(control.ParamName(), "Remise");
  EXPECT_EQ(control.Caption(), "Remise");
  // The parameter was created when focus left the combo, so OK must not create it a second time.
  EXPECT_EQ(params_.Count(), before + 1) << "OK adds none again";
}

TEST_F(ParamPropertiesTest, ANameTypedInAnotherCaseIsTheParameterThatExists) {
  TMxParamControl& control = NewControl(ckEdit);
  control.SetParamName("");
  const int before = params_.Count();
  ASSERT_NE(params_.FindByName("Ville"), nullptr);
  EXPECT_TRUE(Edit(control, [](QWidget& dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto& param = Control<QComboBox>(dialog, "cbParam");
    param.setFocus();
    // VILLE differs from the existing Ville only in case, so no type dialog should open and no
    // parameter should be added.
    TypeText(*param.lineEdit(), "VILLE");
    ModalWatch none = ModalWatch::NoneExpected();
    QTest::keyClick(param.lineEdit(), Qt::Key_Tab);
    Click(dialog, "btOk");
  }));
  EXPECT_EQ(params_.Count(), before) << "no second parameter for the same name";
}

TEST_F(ParamPropertiesTest, CancellingTheTypeDialogFreesTheNewParameter) {
  TMxParamControl& control = NewControl(ckEdit);
  const int before = params_.Count();
  EXPECT_FALSE(Edit(control, [this, before](QWidget& dialog) {
    // focus moves, and leaves the combo, only in the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto& param = Control<QComboBox>(dialog, "cbParam");
    param.setFocus();
    Retype(*param.lineEdit(), "Inconnu");
    // Cancelling the type dialog leaves params_ unchanged, with no Inconnu in it.
    WhenModal("fmParamType", [](QWidget& type) { Click(type, "btCancel"); });
    QTest::keyClick(param.lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(params_.Count(), before);
    EXPECT_EQ(params_.FindByName("Inconnu"), nullptr);

    // OK asks again about the name that is not a parameter, so a second answer is registered;
    // Cancel here keeps the dialog open.
    WhenModal("fmParamType", [](QWidget& type) { Click(type, "btCancel"); });
    Click(dialog, "btOk");
    EXPECT_TRUE(dialog.isVisible()) << "OK asks too, and stays while the name is no parameter";
    EXPECT_EQ(params_.Count(), before);
    Click(dialog, "btCancel");
  }));
  // After the final Cancel, the control still names Ville.
  EXPECT_EQ(control.ParamName(), "Ville");
}

TEST_F(ParamPropertiesTest, CancelLeavesTheControlByteForByte) {
  TMxParamControl& control = DemoControl();
  const std::vector<uint8_t> before = Saved(control);
  EXPECT_FALSE(Edit(control, [](QWidget& dialog) {
    Retype(Control<QLineEdit>(dialog, "edInitial"), "Lyon");
    Retype(Control<QLineEdit>(dialog, "edCaption"), "Autre");
    ChooseLine(Control<QComboBox>(dialog, "cbAlign"), 3);
    ChooseLine(Control<QComboBox>(dialog, "cbKind"), static_cast<int>(ckCombo) - 1);
    auto& text = Control<QComboBox>(dialog, "cbValue");
    Click(dialog, "rbDefine");
    TypeText(*text.lineEdit(), "Brest");
    Click(dialog, "btAdd");
    Click(dialog, "btCancel");
  }));
  EXPECT_EQ(Saved(control), before);

  // what is applied at once is all that differs
  TMxParamControl& list = NewControl(ckListBox);
  list.SetTableId(-1);
  list.EditValues().Add("Paris");
  // The expected copy is made before the edit, and then only the changes applied at once are put
  // into it: the field Produit (LABEL of PRODUCT) and multi-select. The caption change is left out
  // because Cancel drops it.
  TMxParamControl expected(nullptr);
  expected.Assign(&list);
  EXPECT_FALSE(Edit(list, [](QWidget& dialog) {
    Retype(Control<QLineEdit>(dialog, "edCaption"), "Autre");
    Click(dialog, "rbField");
    ChooseText(Control<QComboBox>(dialog, "cbValue"), "Produit");
    Click(dialog, "chkMultiSelect");
    Click(dialog, "btCancel");
  }));
  expected.SetFieldFullName("Produit");
  expected.SetFieldName("LABEL");
  expected.SetTableId(TableIdOf("PRODUCT"));
  expected.SetAllowMultiSelect(true);
  EXPECT_EQ(Saved(list), Saved(expected));
}

TEST_F(ParamPropertiesTest, TheFontChosenIsWrittenOnOk) {
  TMxParamControl& control = DemoControl();
  QFont chosen;
  EXPECT_TRUE(Edit(control, [&chosen](QWidget& dialog) {
    // The font is set and accepted, and then the dialog's selected font is read back, since that
    // is what the dialog settled on.
    WhenModal("dlgFont", [&chosen](QWidget& fonts) {
      auto& fontDialog = dynamic_cast<QFontDialog&>(fonts);
      QFont font("DejaVu Sans", 12);
      font.setBold(true);
      font.setItalic(true);
      fontDialog.setCurrentFont(font);
      fontDialog.accept();
      chosen = fontDialog.selectedFont();
    });
    Click(dialog, "btFont");
    Click(dialog, "btOk");
  }));
  // The control is compared with the font the dialog actually chose, not with the requested
  // family.
  EXPECT_EQ(control.Font().Name, ToStdString(chosen.family()));
  EXPECT_EQ(control.Font().Size(), chosen.pointSize());
  ASSERT_EQ(chosen.pointSize(), 12);
  ASSERT_TRUE(chosen.bold() && chosen.italic()) << "the dialog offers DejaVu Sans Bold Oblique";
  EXPECT_TRUE(control.Font().Style.Contains(fsBold));
  EXPECT_TRUE(control.Font().Style.Contains(fsItalic));
  EXPECT_FALSE(control.Font().Style.Contains(fsUnderline));
}

TEST_F(ParamPropertiesTest, APictureChosenFromAFileIsAppliedAtOnce) {
  TMxParamControl& control = NewControl(ckImage);
  const std::vector<uint8_t> png = ImageFileBytes(SampleImage(), "PNG");
  const std::string path = InstallDir() + "/logo.png";
  // A real PNG file is written to the install directory, so the picture chooser can open it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::string notImage = InstallDir() + "/notes.txt";
  std::ofstream(notImage) << "no picture here";
  EXPECT_FALSE(Edit(control, [&](QWidget& dialog) {
    EXPECT_TRUE(Control<QPushButton>(dialog, "btPicture").isEnabled());
    WhenModal("dlgOpenPicture", [&](QWidget& files) { EnterFileName(files, ToQString(path)); });
    Click(dialog, "btPicture");
    // The picture is applied as soon as the file is chosen, even though the dialog later ends with
    // Cancel.
    EXPECT_EQ(control.Picture().ImageClass, "TPngImage") << "applied at once";
    EXPECT_EQ(control.Picture().ImageBytes, png);
    WhenModal("dlgOpenPicture", [&](QWidget& files) { EnterFileName(files, ToQString(notImage)); });
    Click(dialog, "btPicture");
    Click(dialog, "btCancel");
  }));
  EXPECT_EQ(control.Picture().ImageBytes, png) << "kept: the text file is no picture";
  // The text file produces exactly one warning, and that warning names the file.
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("notes.txt"), std::string::npos);
}

TEST(PictureFromImageFileTest, EachFormatGetsItsClassAndJpegBecomesPng) {
  const QImage image = SampleImage();
  // BMP, ICO and PNG keep their file bytes unchanged, each under its own image class.
  for (const auto& [format, imageClass] : std::vector<std::pair<const char*, std::string>>{
           {"BMP", "TBitmap"}, {"ICO", "TIcon"}, {"PNG", "TPngImage"}}) {
    const std::vector<uint8_t> bytes = ImageFileBytes(image, format);
    TMxPicture picture = PictureFromImageFile(QByteArray(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    EXPECT_EQ(picture.ImageClass, imageClass) << format;
    EXPECT_EQ(picture.ImageBytes, bytes) << format << ": the file as it is";
  }
  const std::vector<uint8_t> jpeg = ImageFileBytes(image, "JPEG");
  // JPEG is converted to PNG. The bytes must decode as PNG back to the original 16 by 8 size.
  TMxPicture picture = PictureFromImageFile(
      QByteArray(reinterpret_cast<const char*>(jpeg.data()), static_cast<qsizetype>(jpeg.size())));
  EXPECT_EQ(picture.ImageClass, "TPngImage");
  QImage back;
  ASSERT_TRUE(back.loadFromData(picture.ImageBytes.data(),
                                static_cast<int>(picture.ImageBytes.size()), "PNG"));
  EXPECT_EQ(back.size(), image.size());
  // Bytes that are no image give an empty picture.
  EXPECT_TRUE(PictureFromImageFile("not an image").Empty());
}

}  // namespace
}  // namespace sorbelin::testing
