// The text file destination's properties window, opened as the programs open it: the
// library QD32LIST asked to Edit its properties, the window coming through the services
// the window start installs, the preview written by the library from the step's rows.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "designer/dialogs/AsciiProperties.h"
#include "designer/dialogs/DialogServices.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"
#include "tests/designer/dialogs/DemoTestSupport.h"

namespace sorbelin::testing {
namespace {

// A result of two rows with names of the demo data.
class TwoRows : public TIMxDataset {
 public:
  // Fixed result of two fields and two rows. row_ runs from 0 to 2, and Eof is true at 2.
  int FieldCount() const override { return 2; }
  std::string FieldValue(int index) override { return kRows[row_][index]; }
  std::string FieldValueByName(const std::string&) override { return {}; }
  std::string FieldName(int index) const override { return index == 0 ? "NOM" : "QTE"; }
  // Both fields report 8 as display width and size; the fixed layout's header row shows this 8.
  int FieldDisplayWidth(int) override { return 8; }
  int FieldSize(int) const override { return 8; }
  int RecordCount() override { return 2; }
  bool Active() override { return true; }
  std::string FieldTypeName(int index) const override { return index == 0 ? "ALPHA" : "NUMBER"; }
  void First() override { row_ = 0; }
  void Last() override { row_ = 1; }
  void Next() override { ++row_; }
  // Prior stops at row 0, while MoveBy and Next do not clamp.
  void Prior() override { row_ = row_ > 0 ? row_ - 1 : 0; }
  bool Bof() override { return row_ == 0; }
  bool Eof() override { return row_ >= 2; }
  void Close() override {}
  void MoveBy(int distance) override { row_ += distance; }
  // A bookmark is a shared int holding the row. GotoBookmark casts it back, so it only accepts
  // bookmarks made by this class.
  TBookmark GetBookmark() override { return std::make_shared<int>(row_); }
  void GotoBookmark(TBookmark mark) override { row_ = *static_cast<int*>(mark.get()); }
  void DumpTable(const std::string&) override {}

 private:
  // Indexed [row][field]. FieldValue does not check row_, so callers must not read once Eof is
  // true.
  static constexpr const char* kRows[2][2] = {{"Agn\xC3\xA8s", "3"}, {"Beno\xC3\xAEt", "12"}};
  int row_ = 0;
};

// Reads an ordinal property by name through the object's class type. FindProperty's result is
// dereferenced unchecked, so the name must exist.
long long Get(const TPersistent& object, const char* name) {
  return object.ClassType().FindProperty(name)->GetOrdinal(object);
}

// Collects column 0 of the preview grid, one entry per row that has an item there. In the
// delimited layout each entry is one whole output line.
QStringList PreviewLines(QWidget& window) {
  auto& grid = Control<QTableWidget>(window, "grdPreview");
  QStringList lines;
  for (int row = 0; row < grid.rowCount(); ++row)
    if (QTableWidgetItem* item = grid.item(row, 0)) lines << item->text();
  return lines;
}

// Returns one text per column of the row, empty where the cell has no item, so the list's length
// always equals the column count.
QStringList Cells(QTableWidget& grid, int row) {
  QStringList cells;
  for (int column = 0; column < grid.columnCount(); ++column)
    cells << (grid.item(row, column) ? grid.item(row, column)->text() : QString());
  return cells;
}

class AsciiPropertiesTest : public SettingsTest {
 protected:
  // The program directory is set first so that ResolveDestDriver finds QD32LIST among the built
  // libraries. ASSERT_NE stops before CreateProperties is called on a null driver. The dialog
  // services are installed last so that the driver's Edit can reach the window.
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramDir(SORBELIN_TEST_INSTALL_DIR);
    driver_.reset(ResolveDestDriver("QD32LIST", "Ascii"));
    ASSERT_NE(driver_, nullptr);
    properties_.reset(driver_->CreateProperties());
    InstallDialogServices(*services_);
  }
  void TearDown() override {
    // The properties are handed back to the driver that created them. release() stops the
    // unique_ptr from deleting them a second time.
    if (driver_ && properties_) driver_->FreeProperties(properties_.release());
    driver_.reset();
    SettingsTest::TearDown();
  }

  std::unique_ptr<TIMxDestDriver> driver_;
  std::unique_ptr<TIMxDestProperties> properties_;
  TwoRows rows_;
};

TEST_F(AsciiPropertiesTest, OpensOnTheSettingsAndPreviewsTheStepsRows) {
  bool seen = false;
  WhenModal("fmAsciiProperties", [&](QWidget& window) {
    seen = true;
    EXPECT_TRUE(Control<QRadioButton>(window, "rbDelimited").isChecked());
    EXPECT_EQ(Control<QStackedWidget>(window, "nbProperties").currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>(window, "cbSeparator").currentText(), ";");
    EXPECT_EQ(Control<QLineEdit>(window, "edSeparator").text(), ";");
    EXPECT_FALSE(Control<QLineEdit>(window, "edSeparator").isEnabled());
    EXPECT_EQ(Control<QComboBox>(window, "cbDelimitor").currentText(), "\"");
    EXPECT_TRUE(Control<QCheckBox>(window, "chkFieldsTitle").isChecked());
    EXPECT_EQ(Control<QComboBox>(window, "cbEncoding").currentIndex(), 0);
    // Default delimited output: a title line with the field names, then one line per row, each
    // value quoted with the delimiter and joined by the separator.
    EXPECT_EQ(PreviewLines(window),
              (QStringList{"\"NOM\";\"QTE\"", "\"Agnès\";\"3\"", "\"Benoît\";\"12\""}));
    // "Autre" opens the box; what is typed there redraws the preview.
    auto& cbSeparator = Control<QComboBox>(window, "cbSeparator");
    // The last separator entry unlocks edSeparator for a typed character.
    cbSeparator.setCurrentIndex(cbSeparator.count() - 1);
    auto& edSeparator = Control<QLineEdit>(window, "edSeparator");
    EXPECT_TRUE(edSeparator.isEnabled());
    Retype(edSeparator, "|");
    // The click unchecks the field titles, so the title line disappears, and the new '|' separator
    // appears in both data lines.
    QTest::mouseClick(&Control<QCheckBox>(window, "chkFieldsTitle"), Qt::LeftButton);
    EXPECT_EQ(PreviewLines(window), (QStringList{"\"Agnès\"|\"3\"", "\"Benoît\"|\"12\""}));
    // Encoding index 2 is stored as teUtf8Bom after Ok, while the default index 0 corresponds to
    // teCp1252 (see CancelChangesNothing).
    Control<QComboBox>(window, "cbEncoding").setCurrentIndex(2);
    SaveScreenshot(window, "TfmAsciiProperties");
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  });
  // Edit shows the window modally, and the handler above runs while it is open. The properties are
  // written only when the window closes with Ok.
  driver_->Edit(properties_.get(), "/tmp/out.TXT", &rows_);
  EXPECT_TRUE(seen);
  // Characters are stored as ordinals, so '|' is compared by its character code.
  EXPECT_EQ(Get(*properties_, "Separator"), '|');
  EXPECT_EQ(Get(*properties_, "FieldsTitle"), 0);
  EXPECT_EQ(Get(*properties_, "Encoding"), teUtf8Bom);
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(AsciiPropertiesTest, TheFixedLayoutPreviewsOneColumnPerFieldUnderItsWidth) {
  WhenModal("fmAsciiProperties", [&](QWidget& window) {
    // Switching to the fixed layout shows page 1 of the notebook and turns the grid into one
    // column per field.
    QTest::mouseClick(&Control<QRadioButton>(window, "rbFixedSize"), Qt::LeftButton);
    EXPECT_EQ(Control<QStackedWidget>(window, "nbProperties").currentIndex(), 1);
    auto& grid = Control<QTableWidget>(window, "grdPreview");
    ASSERT_EQ(grid.columnCount(), 2);
    EXPECT_FALSE(grid.horizontalHeader()->isHidden()) << "the widths' row";
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "8");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "8");
    EXPECT_EQ(Cells(grid, 0), (QStringList{"Agnès", "3"}));
    EXPECT_EQ(Cells(grid, 1), (QStringList{"Benoît", "12"}));
    // The grid has only two data rows because TwoRows reports Eof after its second row.
    EXPECT_EQ(grid.item(2, 0), nullptr) << "two rows only";
    // each column as wide as its texts
    int nameWidth = grid.fontMetrics().horizontalAdvance("Benoît");
    EXPECT_GE(grid.columnWidth(0), nameWidth);
    SaveScreenshot(window, "TfmAsciiProperties_fixed");
    // back to the delimited layout: the lines again, in one column
    QTest::mouseClick(&Control<QRadioButton>(window, "rbDelimited"), Qt::LeftButton);
    EXPECT_EQ(grid.columnCount(), 1);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_EQ(PreviewLines(window).value(1), "\"Agnès\";\"3\"");
    // Fixed is chosen again before Ok so that AsciiFormat is stored as 1.
    QTest::mouseClick(&Control<QRadioButton>(window, "rbFixedSize"), Qt::LeftButton);
    QTest::mouseClick(&Control<QPushButton>(window, "btOk"), Qt::LeftButton);
  });
  driver_->Edit(properties_.get(), "/tmp/out.TXT", &rows_);
  EXPECT_EQ(Get(*properties_, "AsciiFormat"), 1);
}

TEST_F(AsciiPropertiesTest, AnEmptySeparatorOrDelimiterIsRefused) {
  WhenModal("fmAsciiProperties", [&](QWidget& window) {
    auto& cbSeparator = Control<QComboBox>(window, "cbSeparator");
    cbSeparator.setCurrentIndex(cbSeparator.count() - 1);
    auto& edSeparator = Control<QLineEdit>(window, "edSeparator");
    edSeparator.clear();
    auto& ok = Control<QPushButton>(window, "btOk");
    // With the separator box empty, Ok leaves the window open, adds one warning and moves the
    // focus to that box.
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(messages_.warnings,
              std::vector<std::string>{Translate("Separator char can not be empty.")});
    // the box the user must fill is the window's focus (whether or not the window is the
    // active one while the tests run side by side)
    EXPECT_EQ(window.focusWidget(), &edSeparator);
    Retype(edSeparator, "#");
    auto& cbDelimitor = Control<QComboBox>(window, "cbDelimitor");
    cbDelimitor.setCurrentIndex(cbDelimitor.count() - 1);
    auto& edDelimitor = Control<QLineEdit>(window, "edDelimitor");
    edDelimitor.clear();
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    // The size is checked first so that warnings[1] is a valid index.
    ASSERT_EQ(messages_.warnings.size(), 2u);
    EXPECT_EQ(messages_.warnings[1], Translate("Delimitor char can not be empty."));
    EXPECT_EQ(window.focusWidget(), &edDelimitor);
    // A character code page 1252 has no byte for.
    TypeText(edDelimitor, "→");
    // The arrow has no byte in code page 1252, so this delimiter is refused as well, and a third
    // warning is added.
    QTest::mouseClick(&ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(messages_.warnings.size(), 3u);
    Retype(edDelimitor, "'");
    QTest::mouseClick(&ok, Qt::LeftButton);
  });
  driver_->Edit(properties_.get(), "/tmp/out.TXT", &rows_);
  // The last accepted values are what is stored: a quote as delimiter and '#' as separator.
  EXPECT_EQ(Get(*properties_, "Delimitor"), '\'');
  EXPECT_EQ(Get(*properties_, "Separator"), '#');
}

TEST_F(AsciiPropertiesTest, CancelChangesNothing) {
  WhenModal("fmAsciiProperties", [&](QWidget& window) {
    QTest::mouseClick(&Control<QRadioButton>(window, "rbFixedSize"), Qt::LeftButton);
    Control<QComboBox>(window, "cbSeparator").setCurrentIndex(0);
    Control<QComboBox>(window, "cbEncoding").setCurrentIndex(1);
    // Cancel discards the layout, separator and encoding changes made above.
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  driver_->Edit(properties_.get(), "/tmp/out.TXT", &rows_);
  // Defaults are unchanged: 0 for the delimited layout, ';' as separator and teCp1252 as encoding.
  EXPECT_EQ(Get(*properties_, "AsciiFormat"), 0);
  EXPECT_EQ(Get(*properties_, "Separator"), ';');
  EXPECT_EQ(Get(*properties_, "Encoding"), teCp1252);
}

TEST_F(AsciiPropertiesTest, WithoutAResultTheWindowSaysThePreviewIsAnExample) {
  WhenModal("fmAsciiProperties", [&](QWidget& window) {
    EXPECT_TRUE(Control<QLabel>(window, "laPreview").text().contains("exemple"));
    EXPECT_EQ(PreviewLines(window).value(0), "\"NOM\";\"QUANTITE\";\"DATE\"");
    QTest::mouseClick(&Control<QPushButton>(window, "btCancel"), Qt::LeftButton);
  });
  // Without a dataset, the label says the preview is an example, and the preview shows a sample
  // title line with three fields instead of rows.
  driver_->Edit(properties_.get(), "/tmp/out.TXT", nullptr);
}

}  // namespace
}  // namespace sorbelin::testing
