// The office destinations as the programs see them: QD32MSOF loaded from the installation
// directory, its properties reached through their published declarations, its workbooks
// written from small datasets held in memory (and large ones generated row by row) and
// read back by openpyxl and LibreOffice, as a user's spreadsheet program would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "destinations/MxDest.h"
#include "drivers/MxLoaders.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxStreams.h"
#include "framework/MxTypes.h"
#include "framework/U_Global.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/DestinationTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so its bytes come back unchanged. A file that cannot be
// opened gives an empty string, and the caller's comparison then fails on that.
std::string ReadFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Reads the property named `name` as text through the declaration Prop finds by that name, not
// through a member of the properties class.
std::string GetText(const TPersistent& object, const char* name) {
  return Prop(object, name).GetText(object);
}
void SetText(TPersistent& object, const char* name, const std::string& value) {
  Prop(object, name).SetText(object, value);
}
TStrings& Lines(TPersistent& object, const char* name) {
  // A property that is not a string list throws with its name, so a wrong name ends the test with
  // a readable error instead of a null reference.
  auto* lines = dynamic_cast<TStrings*>(Prop(object, name).GetObject(object));
  if (!lines) throw std::runtime_error(std::string("no list ") + name);
  return *lines;
}

// The system's Python, which the Debian packages (python3-openpyxl) serve, before any other
// in PATH.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// The bytes of a literal, NUL characters included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's terminating NUL, so N - 1 leaves it out and keeps every byte before it,
  // embedded NULs included. A string built from the pointer alone would stop at the first NUL.
  return std::string(literal, N - 1);
}

// SaveToBuffer allocates the buffer and FreeBuffer takes it back. The bytes are copied into the
// string first, and the buffer goes back to the same object that made it.
std::string BlockOf(TIMxDestProperties& properties) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  properties.SaveToBuffer(buffer, size);
  std::string block(reinterpret_cast<const char*>(buffer), size);
  properties.FreeBuffer(buffer, size);
  return block;
}

// One cell as openpyxl reads it: the Python type of its value, the value as text (dates
// in ISO form) and its number format.
struct Cell {
  // Type is the Python type name the script printed (str, int, float, datetime, time or bool in
  // these tests), Value its text and Format the cell's number format.
  std::string Type, Value, Format;
  // True only when the script printed "bold" as the last field, that is when openpyxl saw a bold
  // font on the cell.
  bool Bold = false;
};
struct Sheet {
  std::string Name;
  std::map<std::pair<int, int>, Cell> Cells;  // (row, column) from 1
};
// Compares all four fields, so a test that compares whole sheets also catches a changed number
// format or a lost bold font.
bool operator==(const Cell& a, const Cell& b) {
  return a.Type == b.Type && a.Value == b.Value && a.Format == b.Format && a.Bold == b.Bold;
}
// Prints only type and value, for gtest's failure messages. Two cells that differ only in format
// or bold therefore look alike in the output.
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  return out << cell.Type << ":" << cell.Value;
}
struct Workbook {
  std::vector<Sheet> Sheets;
  std::map<std::string, std::string> Names;  // defined name -> what it refers to
  // Paths of the package parts whose name contains "chart" and ends in .xml, in the package's
  // order, so an edit can be shown to keep a workbook's charts.
  std::vector<std::string> ChartParts;
  // Count of <xf> entries inside <cellXfs> in xl/styles.xml. A second dump that adds no formats
  // leaves it unchanged.
  int CellStyles = 0;
  // Sheet titles in workbook order, compared before and after an edit to show that no sheet was
  // added, removed or reordered.
  std::vector<std::string> SheetNames() const {
    std::vector<std::string> names;
    for (const Sheet& sheet : Sheets) names.push_back(sheet.Name);
    return names;
  }
};

// Prints every sheet and every cell that holds a value, then the workbook's defined names,
// the parts of its charts and the number of its cell styles (which openpyxl does not keep).
const char* const kReadWorkbook = R"py(import re, sys, zipfile, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for sheet in book.worksheets:
        out.write("SHEET\t%s\n" % sheet.title)
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = cell.value.isoformat() if hasattr(cell.value, "isoformat") else cell.value
                out.write("%d\t%d\t%s\t%s\t%s\t%s\n" % (cell.row, cell.column,
                          type(cell.value).__name__, value, cell.number_format,
                          "bold" if cell.font.b else ""))
    for name in book.defined_names.definedName:
        out.write("NAME\t%s\t%s\n" % (name.name, name.attr_text))
    package = zipfile.ZipFile(sys.argv[1])
    for part in package.namelist():
        if "chart" in part and part.endswith(".xml"):
            out.write("PART\t%s\n" % part)
    styles = package.read("xl/styles.xml").decode("utf-8")
    xfs = re.search(r"<cellXfs[^>]*>(.*?)</cellXfs>", styles, re.S)
    out.write("XFS\t%d\n" % len(re.findall(r"<xf\b", xfs.group(1) if xfs else "")))
)py";

class OfficeDestinationTest : public ::testing::Test {
 protected:
  // The library is loaded from the installation directory, so the program directory is set first.
  // The .so is checked before the driver is resolved, which turns a missing build into a clear
  // failure.
  void SetUp() override {
    SetProgramDir(InstallDir());
    ASSERT_TRUE(fs::exists(InstallDir() + "/QD32MSOF.so")) << "build the target QD32MSOF";
    driver_.reset(ResolveDestDriver("QD32MSOF", "Excel"));
    ASSERT_NE(driver_, nullptr);
    // The properties come from the Excel driver and go back through it in TearDown.
    properties_.reset(driver_->CreateProperties());
    ASSERT_NE(properties_, nullptr);
    dir_ = MakeTempDirectory();
    // The format settings in force are kept and replaced by a fixed set, so the tests' dates such
    // as 15/03/2024 are read under the same pattern on any machine. TearDown restores them.
    savedFormats_ = FormatSettings();
    SetFormatSettings({"dd/MM/yyyy", '/', ':', '.'});
  }
  void TearDown() override {
    // Properties go back through the driver that created them before the driver itself is
    // released. release() hands the pointer over, so unique_ptr does not delete it a second time.
    if (driver_ && properties_) driver_->FreeProperties(properties_.release());
    driver_.reset();
    // Removes the temporary directory with every file the dumps and helper scripts wrote there.
    fs::remove_all(dir_);
    SetFormatSettings(savedFormats_);
    SetProgramDir("");
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Only the top level is listed. The names are sorted so tests can compare them with a sorted
  // vector, whatever order the directory gives.
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The workbook as openpyxl reads it.
  Workbook ReadBook(const std::string& workbook) {
    // openpyxl is tried first so that a missing module gets its own failure. The empty book
    // returned in that case leaves the caller with no sheets.
    Workbook book;
    std::string python = Python();
    std::string error;
    if (!StartProgram({python, "-c", "import openpyxl"}, true, error)) {
      ADD_FAILURE() << "openpyxl is missing (Debian python3-openpyxl): " << error;
      return book;
    }
    // The script and its output are written into the test directory. A test that lists the
    // directory afterwards has to remove read.py and cells.txt first.
    std::ofstream(Path("read.py")) << kReadWorkbook;
    std::string cells = Path("cells.txt");
    // A script that fails, for example on a file that is no workbook, is reported with its error
    // and gives an empty book.
    if (!StartProgram({python, Path("read.py"), workbook, cells}, true, error)) {
      ADD_FAILURE() << "openpyxl cannot read " << workbook << ": " << error;
      return book;
    }
    // Each line is split on tabs, and getline drops an empty last field. A cell that is not bold,
    // "2\t1\tstr\tSmith\tGeneral\t", therefore gives five parts (2, 1, str, Smith, General)
    // instead of six.
    std::istringstream lines(ReadFile(cells));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> parts;
      std::istringstream fields(line);
      for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
      // Marker lines are checked first. Any other line of four or more parts is a cell of the
      // latest SHEET. A cell line before any SHEET line, or a line of another shape, fails the
      // test.
      if (parts.size() == 2 && parts[0] == "SHEET") {
        book.Sheets.push_back({parts[1], {}});
      } else if (parts.size() == 3 && parts[0] == "NAME") {
        book.Names[parts[1]] = parts[2];
      } else if (parts.size() == 2 && parts[0] == "PART") {
        book.ChartParts.push_back(parts[1]);
      } else if (parts.size() == 2 && parts[0] == "XFS") {
        book.CellStyles = std::stoi(parts[1]);
      } else if (parts.size() >= 4 && !book.Sheets.empty()) {
        // Format falls back to empty and Bold to false when the trailing fields are absent, which
        // matches the five-part lines of cells without a bold font.
        book.Sheets.back().Cells[{std::stoi(parts[0]), std::stoi(parts[1])}] =
            Cell{parts[2], parts[3], parts.size() > 4 ? parts[4] : "",
                 parts.size() > 5 && parts[5] == "bold"};
      } else {
        ADD_FAILURE() << "unexpected line " << line;
      }
    }
    return book;
  }
  // For tests that need only the cells, not the names, chart parts or styles.
  std::vector<Sheet> ReadBack(const std::string& workbook) { return ReadBook(workbook).Sheets; }

  // A workbook as a user keeps one: a summary with a bold title, a formula, a chart and a
  // defined name, a data sheet with 20 older rows, and notes.
  void MakeWorkbook(const std::string& workbook) {
    // The summary sheet comes first, then Ventes with 20 rows in columns A and E, then Notes.
    // Tests write into Ventes and check that the other two sheets, the chart and the name stay.
    // Column E lies beyond the columns the tests write, so it shows whether old content is
    // cleared.
    std::ofstream(Path("make.py")) << R"py(import sys, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Font
from openpyxl.workbook.defined_name import DefinedName
book = openpyxl.Workbook()
summary = book.active
summary.title = "R\u00e9sum\u00e9"
summary["A1"] = "Total"
summary["A1"].font = Font(bold=True)
summary["B1"] = "=SUM(Ventes!B2:B100)"
for i in range(5):
    summary.cell(row=i + 2, column=1, value=i * 10)
chart = BarChart()
chart.add_data(Reference(summary, min_col=1, min_row=2, max_row=6))
summary.add_chart(chart, "D2")
data = book.create_sheet("Ventes")
for r in range(1, 21):
    data.cell(row=r, column=1, value="old %d" % r)
    data.cell(row=r, column=5, value=r)
book.create_sheet("Notes")["A1"] = "kept"
book.defined_names.append(DefinedName("Totals", attr_text="'R\u00e9sum\u00e9'!$A$2:$A$6"))
book.save(sys.argv[1])
)py";
    std::string python = Python();
    std::string error;
    // make.py is removed after the run so it does not appear among the directory's entries.
    ASSERT_TRUE(StartProgram({python, Path("make.py"), workbook}, true, error)) << error;
    fs::remove(Path("make.py"));
  }

  // The first sheet of the workbook NAME.XLSX as LibreOffice shows it, converted to CSV
  // (UTF-8, commas). LibreOffice starts with a profile of the test's own and is stopped
  // if it runs too long.
  std::string ShownByLibreOffice(const std::string& name) {
    std::string error;
    // timeout stops soffice after 300 seconds and kills it 10 seconds later if it still runs. The
    // profile under the test directory keeps a user's own LibreOffice profile out of the run. The
    // CSV lands in calc/NAME.csv.
    bool converted = StartProgram({"timeout", "--kill-after=10", "300", "soffice", "--headless",
                                   "--norestore", "-env:UserInstallation=file://" + Path("profile"),
                                   "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                                   "--outdir", Path("calc"), Path(name + ".XLSX")},
                                  true, error);
    // A failed conversion is only an EXPECT: the empty text read from a missing CSV then also
    // fails the caller's comparison.
    EXPECT_TRUE(converted) << error;
    std::string shown = ReadFile(Path("calc/" + name + ".csv"));
    // Carriage returns are removed so the expected texts can use line feeds only.
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    return shown;
  }

  // The number of the first sheet's last row, read from the package without a
  // spreadsheet library (a million rows would take openpyxl long); 0 when unreadable.
  long long LastRow(const std::string& workbook) {
    // The regex looks only at the last 4096 bytes of the decompressed sheet part, so a million
    // rows cost one search over a short tail. The last r= attribute found is written, or "0" when
    // there is none.
    std::ofstream(Path("last.py")) << R"py(import re, sys, zipfile
sheet = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml")
rows = re.findall(rb'<row r="([0-9]+)"', sheet[-4096:])
open(sys.argv[2], "w").write(rows[-1].decode() if rows else "0")
)py";
    std::string error;
    if (!StartProgram({Python(), Path("last.py"), workbook, Path("last.txt")}, true, error)) {
      ADD_FAILURE() << error;
      return 0;
    }
    std::string last = ReadFile(Path("last.txt"));
    // The helper files are removed so the directory listing shows only workbooks. An empty answer
    // maps to 0.
    fs::remove(Path("last.py"));
    fs::remove(Path("last.txt"));
    return last.empty() ? 0 : std::stoll(last);
  }

  // Holds what the code under test reports. Tests read its windows, errors and warnings lists, and
  // each test gets a fresh one with its fixture.
  TRecordingMessages messages_;
  std::unique_ptr<TIMxDestDriver> driver_;
  std::unique_ptr<TIMxDestProperties> properties_;
  // Temporary directory from MakeTempDirectory that holds every file a test writes; Path builds
  // names inside it.
  std::string dir_;
  // Format settings in force before SetUp, put back by TearDown.
  TFormatSettings savedFormats_;
};

// 2^20. AResultLargerThanASheetWritesNoFile fills exactly this many rows, then tries one row more.
constexpr long long kMaxRows = 1048576;  // the rows a sheet holds

// A text column and a number column. With field names on, one record gives two header cells and
// two data cells.
const std::vector<Column> kNameQty = {{"NAME", "ALPHA", 5}, {"QTY", "NUMBER", 5}};

// ---------------------------------------------------------------- the library

TEST_F(OfficeDestinationTest, TheLibraryAnswersExcelAndWordExactly) {
  // SetUp's ResolveDestDriver has already loaded QD32MSOF, so its loader is found among the loaded
  // libraries. The version is compared with the build's own SORBELIN_VERSION.
  auto* loader = dynamic_cast<TMxDllLoader*>(LoadedLibraries().FindLoader("QD32MSOF"));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->DllName(), "QD32MSOF");
  EXPECT_EQ(loader->DllDescription(), "Microsoft Office Interface");
  EXPECT_EQ(loader->DllVersion(), SORBELIN_VERSION);
  EXPECT_STREQ(driver_->ClassName(), "TMxExcelDestDriver");
  std::unique_ptr<TIMxDestDriver> word(ResolveDestDriver("QD32MSOF", "Word"));
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word->ClassName(), "TMxWordDestDriver");
  // Case variants, another destination's name and the empty name all resolve to nothing.
  for (const char* other : {"excel", "WORD", "Ascii", ""}) {
    std::unique_ptr<TIMxDestDriver> none(ResolveDestDriver("QD32MSOF", other));
    EXPECT_EQ(none, nullptr) << other << ": destination names are matched exactly";
  }
}

TEST_F(OfficeDestinationTest, TheCataloguesNameTheLibraryWithItsExtensions) {
  // Each catalogue is loaded, checked and destroyed inside the loop, so the second starts without
  // the first's entries. SCOPED_TRACE names the catalogue in any failure.
  for (const char* catalogue : {"BDEDST32.MXF", "ODBCDS32.MXF"}) {
    SCOPED_TRACE(catalogue);
    LoadDestinationCatalogue(InstallDir() + "/" + catalogue);
    TDestinationItem* excel = DestinationCatalogue().FindByName("Excel");
    TDestinationItem* word = DestinationCatalogue().FindByName("Word");
    ASSERT_NE(excel, nullptr);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(excel->DllName, "QD32MSOF");
    EXPECT_EQ(excel->Extension, "XLSX");
    EXPECT_EQ(excel->Output, doFile);
    EXPECT_EQ(word->DllName, "QD32MSOF");
    EXPECT_EQ(word->Extension, "DOCX");
    EXPECT_EQ(word->Output, doFile);
    // The catalogue item's own driver must resolve to the Word class of the same library.
    EXPECT_STREQ(word->GetDriver().ClassName(), "TMxWordDestDriver");
    DestroyDestinationCatalogue();
  }
}

// ---------------------------------------------------------------- properties

TEST_F(OfficeDestinationTest, PropertiesArePublishedInOrderWithTheirDefaults) {
  // The Word driver's properties are checked alongside the fixture's Excel ones, then freed
  // through the Word driver at the end.
  std::unique_ptr<TIMxDestDriver> word(ResolveDestDriver("QD32MSOF", "Word"));
  std::unique_ptr<TIMxDestProperties> wordProperties(word->CreateProperties());
  for (TIMxDestProperties* properties : {properties_.get(), wordProperties.get()}) {
    SCOPED_TRACE(properties->ClassName());
    EXPECT_EQ(TMxClass::Find(properties->ClassName()), &properties->ClassType())
        << "object streams find the class by name";
    EXPECT_TRUE(properties->InheritsFrom(TIMxDestProperties::StaticClass()));
    const auto& all = properties->ClassType().Properties();
    ASSERT_GE(all.size(), 3u);
    std::vector<std::string> lastThree;
    // all.size() is at least 3 here, so all.size() - 3 does not wrap. For a class with five
    // properties it compares indices 2, 3 and 4.
    for (size_t i = all.size() - 3; i < all.size(); ++i) lastThree.push_back(all[i]->Name);
    EXPECT_EQ(lastThree, (std::vector<std::string>{"DataTab", "MacroLines", "FieldNames"}));
    // Defaults: sheet Feuil1, no macro lines, field names on (1).
    EXPECT_EQ(GetText(*properties, "DataTab"), "Feuil1");
    EXPECT_TRUE(Lines(*properties, "MacroLines").Empty());
    EXPECT_EQ(Get(*properties, "FieldNames"), 1);
    EXPECT_TRUE(properties->HasData());
  }
  EXPECT_STREQ(properties_->ClassName(), "TMxExcelDestProperties");
  EXPECT_STREQ(wordProperties->ClassName(), "TMxWordDestProperties");
  word->FreeProperties(wordProperties.release());
}

// The block a query file keeps in "BinProp": the class and the three properties in their
// order, the macro lines as the list of a text list ("MacroLines.Strings"), which is left
// out while empty.
TEST_F(OfficeDestinationTest, TheStoredBlockHoldsThePropertiesInTheirOrder) {
  // Bytes before TPF0 are not compared, so the comparison starts at the marker. The default block
  // names only DataTab and FieldNames, because MacroLines is empty.
  std::string defaults = BlockOf(*properties_);
  size_t form = defaults.find("TPF0");
  ASSERT_NE(form, std::string::npos) << "an object stream";
  EXPECT_EQ(defaults.substr(form), Bytes("TPF0\x16TMxExcelDestProperties\0"
                                         "\x07"
                                         "DataTab\x06\x06"
                                         "Feuil1"
                                         "\x0A"
                                         "FieldNames\x09\0\0"));

  // Changing all three properties puts each of them into the block, MacroLines now included with
  // its two lines.
  SetText(*properties_, "DataTab", "Ventes");
  Lines(*properties_, "MacroLines").Add("[Run(\"Format\")]");
  Lines(*properties_, "MacroLines").Add("[Save()]");
  Set(*properties_, "FieldNames", 0);
  std::string block = BlockOf(*properties_);
  form = block.find("TPF0");
  ASSERT_NE(form, std::string::npos);
  EXPECT_EQ(block.substr(form), Bytes("TPF0\x16TMxExcelDestProperties\0"
                                      "\x07"
                                      "DataTab\x06\x06Ventes"
                                      "\x12MacroLines.Strings\x01"
                                      "\x06\x0F[Run(\"Format\")]"
                                      "\x06\x08[Save()]\0"
                                      "\x0A"
                                      "FieldNames\x08\0\0"));
}

TEST_F(OfficeDestinationTest, PropertiesSurviveTheirBufferAndTheirClone) {
  // The literal is split after the escape because a following hex digit such as "e" would
  // otherwise extend it. The non-ASCII name also tests multi-byte text in the round trip.
  SetText(*properties_, "DataTab",
          "Donn\xC3\xA9"
          "es");
  Lines(*properties_, "MacroLines").Add("[Select(\"A1\")]");
  Lines(*properties_, "MacroLines").Add("[Bold()]");
  Set(*properties_, "FieldNames", 0);

  uint8_t* buffer = nullptr;
  size_t size = 0;
  properties_->SaveToBuffer(buffer, size);
  ASSERT_NE(buffer, nullptr);
  // The buffer is loaded into fresh properties before it goes back through FreeBuffer, since
  // loading reads from it.
  std::unique_ptr<TIMxDestProperties> loaded(driver_->CreateProperties());
  loaded->LoadFromBuffer(buffer, size);
  properties_->FreeBuffer(buffer, size);

  // The clone's class is checked as well as its values, and then the loaded copy and the clone go
  // through the same checks.
  std::unique_ptr<TIMxDestProperties> clone(properties_->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->ClassName(), "TMxExcelDestProperties");
  for (TIMxDestProperties* copy : {loaded.get(), clone.get()}) {
    EXPECT_EQ(GetText(*copy, "DataTab"),
              "Donn\xC3\xA9"
              "es");
    EXPECT_EQ(Lines(*copy, "MacroLines").ToVector(),
              (std::vector<std::string>{"[Select(\"A1\")]", "[Bold()]"}));
    EXPECT_EQ(Get(*copy, "FieldNames"), 0);
  }
  // The clone's lines and sheet name are changed and the original is read again: the changes must
  // not reach properties_.
  Lines(*clone, "MacroLines").Clear();
  SetText(*clone, "DataTab", "Autre");
  EXPECT_EQ(Lines(*properties_, "MacroLines").Count(), 2) << "the clone is independent";
  EXPECT_EQ(GetText(*properties_, "DataTab"),
            "Donn\xC3\xA9"
            "es");
  // Both copies are freed through the driver, as the fixture's own properties are.
  driver_->FreeProperties(loaded.release());
  driver_->FreeProperties(clone.release());
}

TEST_F(OfficeDestinationTest, WordPropertiesSurviveTheirBufferAndTheirClone) {
  std::unique_ptr<TIMxDestDriver> word(ResolveDestDriver("QD32MSOF", "Word"));
  std::unique_ptr<TIMxDestProperties> properties(word->CreateProperties());
  SetText(*properties, "DataTab", "Lettres");
  Lines(*properties, "MacroLines").Add("[Macro]");
  Set(*properties, "FieldNames", 0);
  // The block is a string here, so LoadFromBuffer reads the string's bytes and no FreeBuffer call
  // is needed for it.
  std::string block = BlockOf(*properties);
  EXPECT_NE(block.find("TMxWordDestProperties"), std::string::npos);
  std::unique_ptr<TIMxDestProperties> loaded(word->CreateProperties());
  loaded->LoadFromBuffer(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  std::unique_ptr<TIMxDestProperties> clone(properties->Clone());
  ASSERT_NE(clone, nullptr);
  for (TIMxDestProperties* copy : {loaded.get(), clone.get()}) {
    EXPECT_EQ(GetText(*copy, "DataTab"), "Lettres");
    EXPECT_EQ(Lines(*copy, "MacroLines").ToVector(), std::vector<std::string>{"[Macro]"});
    EXPECT_EQ(Get(*copy, "FieldNames"), 0);
  }
  // All three Word properties go back through the Word driver. The driver's unique_ptr itself is
  // released when the test ends.
  word->FreeProperties(loaded.release());
  word->FreeProperties(clone.release());
  word->FreeProperties(properties.release());
}

TEST_F(OfficeDestinationTest, EditWithoutPropertiesReportsAndDoesNotRaise) {
  std::unique_ptr<TIMxDestDriver> word(ResolveDestDriver("QD32MSOF", "Word"));
  for (TIMxDestDriver* driver : {driver_.get(), word.get()}) {
    // The lists are cleared for each driver so that each driver's report is checked on its own.
    messages_.windows.clear();
    messages_.errors.clear();
    // Edit with null properties must report, not throw. The report may go to a window or to the
    // errors, so both lists are joined and searched for AProperties=NIL.
    EXPECT_NO_THROW(driver->Edit(nullptr, Path("x.XLSX"), nullptr));
    std::string shown;
    for (const auto& text : messages_.windows) shown += text;
    for (const auto& text : messages_.errors) shown += text;
    EXPECT_NE(shown.find("AProperties=NIL"), std::string::npos) << shown;
  }
}

// A query keeps the settings in its step's "BinProp", and a file name stored with the
// extension of earlier versions (XLS) reaches the driver with the catalogue's (XLSX).
TEST_F(OfficeDestinationTest, StepItemsStoreTheSettingsAndWriteTheCataloguesExtension) {
  // The query destination list is built from the BDEDST32 catalogue for a bare step item. Its
  // Excel entry carries the step's file name and properties.
  LoadDestinationCatalogue(InstallDir() + "/BDEDST32.MXF");
  TMxItem step(nullptr);
  std::unique_ptr<TQueryDestinationList> list(
      DestinationCatalogue().CreateQueryDestinations(&step));
  TQueryDestinationItem* item = list->FindByName("Excel");
  ASSERT_NE(item, nullptr);
  // The stored name ends in .xls; the dump below must write .XLSX instead.
  item->FileName = Path("sales.xls");
  item->GetDestination();
  SetText(*item->Properties(), "DataTab", "Ventes");
  Lines(*item->Properties(), "MacroLines").Add("[Run()]");

  // The list is streamed to bytes and read into a new list for the same step. SetPosition(0) makes
  // the load read from the first byte.
  std::vector<uint8_t> stream = StreamBytes(*list);
  std::unique_ptr<TQueryDestinationList> read(new TQueryDestinationList(&step));
  TMemoryStream memory(stream);
  memory.SetPosition(0);
  read->LoadFromStream(memory);
  TQueryDestinationItem* back = read->FindByName("Excel");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Properties(), nullptr);
  EXPECT_EQ(GetText(*back->Properties(), "DataTab"), "Ventes");
  EXPECT_EQ(Lines(*back->Properties(), "MacroLines").ToVector(),
            std::vector<std::string>{"[Run()]"});

  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  // Dumping through the reloaded item shows that the stored properties reach the driver: the sheet
  // comes out as Ventes.
  back->Dump(dataset.get());
  EXPECT_TRUE(messages_.errors.empty() && messages_.windows.empty());
  // Listed before ReadBack, which writes its own script and output into the directory.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"sales.XLSX"});
  std::vector<Sheet> sheets = ReadBack(Path("sales.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Name, "Ventes");
  // Both lists go before the catalogue that created them is destroyed.
  read.reset();
  list.reset();
  DestroyDestinationCatalogue();
}

// ---------------------------------------------------------------- a new workbook

TEST_F(OfficeDestinationTest, FieldNamesFillTheFirstRowAndRecordsFollow) {
  SetText(*properties_, "DataTab", "Ventes");
  auto dataset = Rows(kNameQty, {{"Smith", "3"}, {"Jones", "12"}, {"Brown", "7"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  // The message after << is built only when the check fails, so front() is reached only when the
  // list is not empty.
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.windows.empty()) << messages_.windows.front();
  // A count of one means the dump went to the dataset's first record once and read the rows in a
  // single pass.
  EXPECT_EQ(dataset->FirstCalls, 1);
  std::vector<Sheet> sheets = ReadBack(Path("sales.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Name, "Ventes");
  const auto& cells = sheets[0].Cells;
  // Two names plus three records of two values: 2 + 3 × 2 = 8 cells.
  EXPECT_EQ(cells.size(), 8u);
  EXPECT_EQ(cells.at({1, 1}).Value, "NAME");
  EXPECT_EQ(cells.at({1, 2}).Value, "QTY");
  EXPECT_EQ(cells.at({2, 1}).Value, "Smith");
  EXPECT_EQ(cells.at({2, 2}).Value, "3");
  EXPECT_EQ(cells.at({2, 2}).Type, "int") << "numbers are numbers";
  EXPECT_EQ(cells.at({4, 1}).Value, "Brown");
  EXPECT_EQ(cells.at({4, 2}).Value, "7");
}

TEST_F(OfficeDestinationTest, WithoutFieldNamesRecordsStartInTheFirstRow) {
  // DataTab is left at its default, so the sheet is Feuil1. Without field names the three records
  // give 3 × 2 = 6 cells, starting in row 1.
  Set(*properties_, "FieldNames", 0);
  auto dataset = Rows(kNameQty, {{"Smith", "3"}, {"Jones", "12"}, {"Brown", "7"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  std::vector<Sheet> sheets = ReadBack(Path("sales.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Name, "Feuil1");
  const auto& cells = sheets[0].Cells;
  EXPECT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells.at({1, 1}).Value, "Smith");
  EXPECT_EQ(cells.at({3, 1}).Value, "Brown");
  EXPECT_EQ(cells.at({3, 2}).Value, "7");
}

TEST_F(OfficeDestinationTest, CellsHaveTheTypesOfTheirColumns) {
  // Seven columns of different types. The first record holds values each type reads, the second
  // empty values plus two other numbers, the third values the types do not read. With field names
  // on, record n is in sheet row n + 1.
  auto dataset = Rows({{"TEXT", "ALPHA", 10},
                       {"AMOUNT", "NUMBER", 10},
                       {"DAY", "DATE", 10},
                       {"WHEN", "TIMESTAMP", 19},
                       {"AT", "TIME", 8},
                       {"PAID", "LOGICAL", 5},
                       {"PRICE", "MONEY", 10}},
                      {{"007", "12.5", "15/03/2024", "15/03/2024 10:30:00", "10:30:00", "1", "-3"},
                       {"", "", "", "", "", "0", "1e3"},
                       {"Cr\xC3\xA8me", "n/a", "31/12/1899", "bad", "x", "maybe", "0.1"}});
  driver_->Dump(properties_.get(), Path("types.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  std::vector<Sheet> sheets = ReadBack(Path("types.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  const auto& cells = sheets[0].Cells;
  // Finds one cell, fails on an empty one, and checks its Python type and its text.
  auto expect = [&](int row, int column, const std::string& type, const std::string& value) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
    auto cell = cells.find({row, column});
    ASSERT_NE(cell, cells.end()) << "an empty cell";
    EXPECT_EQ(cell->second.Type, type);
    EXPECT_EQ(cell->second.Value, value);
  };
  expect(2, 1, "str", "007");  // a text stays a text, leading zeros and all
  expect(2, 2, "float", "12.5");
  // A DATE becomes a datetime at midnight with a date-only format; a TIMESTAMP keeps its time and
  // gets a format that shows it.
  expect(2, 3, "datetime", "2024-03-15T00:00:00");
  EXPECT_EQ(cells.at({2, 3}).Format, "dd/mm/yyyy");
  expect(2, 4, "datetime", "2024-03-15T10:30:00");
  EXPECT_EQ(cells.at({2, 4}).Format, "dd/mm/yyyy hh:mm:ss");
  expect(2, 5, "time", "10:30:00");
  // LOGICAL 1 and 0 come back as booleans.
  expect(2, 6, "bool", "True");
  // MONEY -3 and 1e3 come back as int and 0.1 as float: openpyxl reads whole values as integers
  // whatever the column's type.
  expect(2, 7, "int", "-3");
  // no value: an empty cell, whatever the column's type
  for (int column = 1; column <= 5; ++column)
    EXPECT_EQ(cells.count({3, column}), 0u) << "column " << column;
  expect(3, 6, "bool", "False");
  expect(3, 7, "int", "1000");
  // what a column's type does not read stays as the engine gave it
  expect(4, 1, "str", "Cr\xC3\xA8me");
  expect(4, 2, "str", "n/a");
  expect(4, 3, "str", "31/12/1899");  // before the spreadsheets' calendar starts
  expect(4, 4, "str", "bad");
  expect(4, 5, "str", "x");
  expect(4, 6, "str", "maybe");
  expect(4, 7, "float", "0.1");
}

// A column with declared decimals holds numbers shown with that many (the values come
// rounded to them), in a new workbook and in one edited; a column without keeps the
// general format. A sum typed as a text (as an engine types a sum whose first value is
// NULL) still gives a number column.
TEST_F(OfficeDestinationTest, ColumnsWithDecimalsHoldNumbersShownWithThem) {
  // SUM2 is typed ALPHA but declares 2 decimals, which stands for a sum typed as a text. QTY
  // declares none and keeps the General format.
  const std::vector<Column> columns = {{"REGION", "ALPHA", 20},
                                       {"TOTAL", "NUMBER", 10, 2},
                                       {"RATE", "NUMBER", 10, 3},
                                       {"SUM2", "ALPHA", 10, 2},
                                       {"QTY", "NUMBER", 5}};
  const std::vector<std::vector<std::string>> rows = {
      {"\xC3\x8Ele-de-France", "303.96", "0.125", "5.50", "7"},
      {"Bretagne", "-12.00", "2.000", "", "3"}};
  // The same rows go first into a new workbook, then into the Ventes sheet of an existing one made
  // here.
  MakeWorkbook(Path("existing.XLSX"));
  SetText(*properties_, "DataTab", "Ventes");
  for (const char* name : {"new.XLSX", "existing.XLSX"}) {
    SCOPED_TRACE(name);
    // A fresh dataset for each file, since each dump reads the rows through.
    auto dataset = Rows(columns, rows);
    driver_->Dump(properties_.get(), Path(name), dataset.get());
    EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
    Workbook book = ReadBook(Path(name));
    // A new workbook has its one data sheet; the existing one has Ventes second, after the
    // summary.
    const Sheet& sheet = book.Sheets.size() == 1 ? book.Sheets[0] : book.Sheets.at(1);
    const auto& cells = sheet.Cells;
    EXPECT_EQ(cells.at({2, 2}), (Cell{"float", "303.96", "0.00"}));
    EXPECT_EQ(cells.at({2, 3}), (Cell{"float", "0.125", "0.000"}));
    EXPECT_EQ(cells.at({2, 5}), (Cell{"int", "7", "General"}));
    // -12.00 and 2.000 are whole values and read back as int, but still show their decimals. 5.50
    // reads back as 5.5 with format 0.00.
    EXPECT_EQ(cells.at({3, 2}), (Cell{"int", "-12", "0.00"}));
    EXPECT_EQ(cells.at({3, 3}), (Cell{"int", "2", "0.000"}));
    EXPECT_EQ(cells.at({2, 4}), (Cell{"float", "5.5", "0.00"}));
    EXPECT_EQ(cells.count({3, 4}), 0u) << "no value: an empty cell";
  }
}

TEST_F(OfficeDestinationTest, NothingIsLeftBesideTheNewWorkbook) {
  // The directory is listed before ReadBack adds read.py and cells.txt, so any other entry is a
  // file the dump left behind.
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"sales.XLSX"});
  std::vector<Sheet> sheets = ReadBack(Path("sales.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cells.at({2, 1}).Value, "Smith");
  EXPECT_TRUE(sheets[0].Cells.at({1, 1}).Bold) << "the field names stand out";
}

// ---------------------------------------------------------------- an existing workbook

TEST_F(OfficeDestinationTest, AnExistingWorkbookKeepsItsOtherSheetsChartsAndNames) {
  // The made workbook must read back as expected, three sheets and one chart part, before the edit
  // is compared with it.
  MakeWorkbook(Path("sales.XLSX"));
  Workbook before = ReadBook(Path("sales.XLSX"));
  ASSERT_EQ(before.Sheets.size(), 3u);
  ASSERT_EQ(before.ChartParts.size(), 1u);

  SetText(*properties_, "DataTab", "VENTES");  // sheet names match without regard to case
  // The second record holds an ampersand and angle brackets, which the sheet's XML must escape,
  // and no date.
  auto dataset = Rows({{"NAME", "ALPHA", 10}, {"QTY", "NUMBER", 5}, {"DAY", "DATE", 10}},
                      {{"Smith", "3", "15/03/2024"}, {"Jones & <Co>", "12.5", ""}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.windows.empty()) << messages_.windows.front();

  Workbook after = ReadBook(Path("sales.XLSX"));
  EXPECT_EQ(after.SheetNames(), before.SheetNames());
  ASSERT_EQ(after.Sheets.size(), 3u);
  EXPECT_EQ(after.Sheets[0].Cells, before.Sheets[0].Cells) << "the summary is untouched";
  EXPECT_EQ(after.Sheets[2].Cells, before.Sheets[2].Cells) << "the notes are untouched";
  // The summary's formula refers to the replaced sheet and is kept as written.
  EXPECT_EQ(after.Sheets[0].Cells.at({1, 2}).Value, "=SUM(Ventes!B2:B100)");
  EXPECT_TRUE(after.Sheets[0].Cells.at({1, 1}).Bold);
  EXPECT_EQ(after.Names, before.Names);
  EXPECT_EQ(after.Names.at("Totals"), "'R\xC3\xA9sum\xC3\xA9'!$A$2:$A$6");
  EXPECT_EQ(after.ChartParts, before.ChartParts);

  const auto& cells = after.Sheets[1].Cells;
  // Three names, Smith's three values and Jones's two (no date) give 3 + 3 + 2 = 8 cells. The 20
  // old rows, with their column E, are gone.
  EXPECT_EQ(cells.size(), 8u) << "the older rows are gone, column E included";
  EXPECT_EQ(cells.at({1, 1}).Value, "NAME");
  EXPECT_EQ(cells.at({1, 3}).Value, "DAY");
  EXPECT_EQ(cells.at({2, 1}).Value, "Smith");
  EXPECT_EQ(cells.at({2, 2}).Type, "int");
  EXPECT_EQ(cells.at({2, 3}).Type, "datetime");
  EXPECT_EQ(cells.at({2, 3}).Value, "2024-03-15T00:00:00");
  EXPECT_EQ(cells.at({2, 3}).Format, "dd/mm/yyyy");
  EXPECT_EQ(cells.at({3, 1}).Value, "Jones & <Co>");
  EXPECT_EQ(cells.at({3, 2}).Value, "12.5");

  // A second dump finds the date formats it added and adds no more.
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  // The second dump reuses the date formats the first one added, so the cell format count and the
  // cells stay the same.
  Workbook again = ReadBook(Path("sales.XLSX"));
  EXPECT_EQ(again.CellStyles, after.CellStyles);
  EXPECT_EQ(again.Sheets[1].Cells, after.Sheets[1].Cells);
  // ReadBook left its script and output in the directory. Without them the listing shows only what
  // the dumps wrote.
  fs::remove(Path("read.py"));
  fs::remove(Path("cells.txt"));
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"sales.XLSX"});
}

// U+FFFF and bytes that are no UTF-8 (a text another program stored in its own code page)
// have no escape in a workbook: they are dropped, in a new workbook and in an existing
// one, and openpyxl opens both. Control characters keep the workbook's escape.
TEST_F(OfficeDestinationTest, CharactersXmlCannotHoldAreDroppedFromTheCells) {
  // The header ends in a three-byte sequence a workbook cannot hold. The value holds a lone byte
  // and another such sequence, separated by a space. The expected text keeps the space and loses
  // both.
  auto dataset = Rows({{"NAME\xEF\xBF\xBE", "ALPHA", 10}, {"QTY", "NUMBER", 5}},
                      {{"caf\xE9 \xEF\xBF\xBF-cr\xC3\xA8me", "3"}});
  driver_->Dump(properties_.get(), Path("new.XLSX"), dataset.get());
  MakeWorkbook(Path("sales.XLSX"));
  SetText(*properties_, "DataTab", "Ventes");
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.windows.empty()) << messages_.windows.front();
  // Each file paired with the index of its data sheet: 0 in the new workbook, 1 (Ventes) in the
  // edited one.
  for (const auto& [name, sheet] :
       {std::pair<std::string, size_t>{"new.XLSX", 0}, {"sales.XLSX", 1}}) {
    std::vector<Sheet> sheets = ReadBack(Path(name));
    ASSERT_GT(sheets.size(), sheet) << name;
    const auto& cells = sheets[sheet].Cells;
    ASSERT_EQ(cells.count({2, 1}), 1u) << name;
    EXPECT_EQ(cells.at({1, 1}).Value, "NAME") << name;
    EXPECT_EQ(cells.at({2, 1}).Value, "caf -cr\xC3\xA8me") << name;
  }
}

TEST_F(OfficeDestinationTest, ADataTabNamingNoSheetFillsTheFirstSheet) {
  MakeWorkbook(Path("sales.XLSX"));
  Workbook before = ReadBook(Path("sales.XLSX"));
  // Feuil1 is not a sheet of the made workbook, so the first sheet, the summary, takes the rows.
  // Without field names one record gives 2 cells, and the old summary cells, title and formula
  // included, are gone.
  SetText(*properties_, "DataTab", "Feuil1");
  Set(*properties_, "FieldNames", 0);
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  Workbook after = ReadBook(Path("sales.XLSX"));
  EXPECT_EQ(after.SheetNames(), before.SheetNames());
  ASSERT_EQ(after.Sheets.size(), 3u);
  EXPECT_EQ(after.Sheets[0].Cells.size(), 2u);
  EXPECT_EQ(after.Sheets[0].Cells.at({1, 1}).Value, "Smith");
  EXPECT_EQ(after.Sheets[1].Cells, before.Sheets[1].Cells);
  EXPECT_EQ(after.ChartParts, before.ChartParts) << "the chart of the sheet stays";
  // Runs only when soffice is on PATH. The CSV shows the first sheet, which now holds only Smith
  // and 3.
  if (!FindInPath("soffice").empty()) {
    EXPECT_EQ(ShownByLibreOffice("sales"), "Smith,3\n") << "LibreOffice opens the edited workbook";
  }
}

// A workbook whose formulas Excel listed in its calculation chain: the chain goes, with
// its relationship and its content type, since the replaced sheet's formulas are gone
// (Excel would report the file as damaged); Excel builds the chain again.
TEST_F(OfficeDestinationTest, TheCalculationChainOfAnEditedWorkbookGoes) {
  MakeWorkbook(Path("sales.XLSX"));
  // chain.py adds a calculation chain part, a relationship to it and a content type override. It
  // then writes three flags to the file given, 1 for each piece that is present.
  std::ofstream(Path("chain.py")) << R"py(import sys, zipfile
source = zipfile.ZipFile(sys.argv[1])
parts = {name: source.read(name) for name in source.namelist()}
source.close()
parts["xl/calcChain.xml"] = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    b'<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
    b'<c r="B1" i="1"/><c r="A2" i="2"/></calcChain>')
rels = parts["xl/_rels/workbook.xml.rels"].decode()
parts["xl/_rels/workbook.xml.rels"] = rels.replace("</Relationships>",
    '<Relationship Id="rIdChain" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/calcChain" Target="calcChain.xml"/></Relationships>').encode()
types = parts["[Content_Types].xml"].decode()
parts["[Content_Types].xml"] = types.replace("</Types>",
    '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-'
    'officedocument.spreadsheetml.calcChain+xml"/></Types>').encode()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    for name, content in parts.items():
        package.writestr(name, content)
with open(sys.argv[2], "w") as out:
    package = zipfile.ZipFile(sys.argv[1])
    out.write("%d %d %d\n" % ("xl/calcChain.xml" in package.namelist(),
        b"calcChain" in package.read("xl/_rels/workbook.xml.rels"),
        b"calcChain" in package.read("[Content_Types].xml")))
)py";
  std::string error;
  // error is captured by reference, so a failed run's message is available to the assertion.
  auto chain = [&](const std::string& check) {
    return StartProgram({Python(), Path("chain.py"), Path("sales.XLSX"), check}, true, error);
  };
  ASSERT_TRUE(chain(Path("before.txt"))) << error;
  // The workbook now has all three pieces of the chain.
  EXPECT_EQ(ReadFile(Path("before.txt")), "1 1 1\n");

  SetText(*properties_, "DataTab", "Ventes");
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty() && messages_.windows.empty());
  // look.py writes the same three flags without changing the package; after the dump each of them
  // must be 0.
  std::ofstream(Path("look.py")) << R"py(import sys, zipfile
package = zipfile.ZipFile(sys.argv[1])
with open(sys.argv[2], "w") as out:
    out.write("%d %d %d\n" % ("xl/calcChain.xml" in package.namelist(),
        b"calcChain" in package.read("xl/_rels/workbook.xml.rels"),
        b"calcChain" in package.read("[Content_Types].xml")))
)py";
  ASSERT_TRUE(
      StartProgram({Python(), Path("look.py"), Path("sales.XLSX"), Path("after.txt")}, true, error))
      << error;
  EXPECT_EQ(ReadFile(Path("after.txt")), "0 0 0\n");
  std::vector<Sheet> sheets = ReadBack(Path("sales.XLSX"));
  // The chain goes, but the three sheets stay, with Smith in Ventes.
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].Cells.at({2, 1}).Value, "Smith");
}

// A workbook made on a Mac counts its dates from 1904: the dates written into it show the
// same days.
TEST_F(OfficeDestinationTest, DatesKeepTheirDayInAWorkbookCountingFrom1904) {
  // The workbook counts dates from 1904 and has only a Ventes sheet. DataTab stays Feuil1, which
  // names no sheet, so that only sheet takes the rows.
  std::ofstream(Path("mac.py")) << R"py(import sys, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
book = openpyxl.Workbook()
book.epoch = CALENDAR_MAC_1904
book.active.title = "Ventes"
book.save(sys.argv[1])
)py";
  std::string error;
  ASSERT_TRUE(StartProgram({Python(), Path("mac.py"), Path("mac.XLSX")}, true, error)) << error;
  fs::remove(Path("mac.py"));
  auto dataset = Rows({{"DAY", "DATE", 10}, {"WHEN", "TIMESTAMP", 19}, {"AT", "TIME", 8}},
                      {{"15/03/2024", "15/03/2024 10:30:00", "10:30:00"}});
  driver_->Dump(properties_.get(), Path("mac.XLSX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty() && messages_.windows.empty());
  std::vector<Sheet> sheets = ReadBack(Path("mac.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  // The days and times read back as given, which needs the serial numbers written from the
  // workbook's own starting day.
  EXPECT_EQ(sheets[0].Cells.at({2, 1}).Value, "2024-03-15T00:00:00");
  EXPECT_EQ(sheets[0].Cells.at({2, 2}).Value, "2024-03-15T10:30:00");
  EXPECT_EQ(sheets[0].Cells.at({2, 3}).Value, "10:30:00");
}

TEST_F(OfficeDestinationTest, AFileThatIsNoWorkbookIsLeftAsItIs) {
  // A file with the workbook's name that is no package: one report naming it, its content
  // unchanged, and no other file left beside it.
  std::ofstream(Path("sales.XLSX")) << "an older file";
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  ASSERT_EQ(messages_.windows.size() + messages_.errors.size(), 1u);
  std::string shown = messages_.windows.empty() ? messages_.errors[0] : messages_.windows[0];
  EXPECT_NE(shown.find("sales.XLSX"), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(Path("sales.XLSX")), "an older file");
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"sales.XLSX"});
}

TEST_F(OfficeDestinationTest, AnEmptyResultGivesTheRowOfFieldNames) {
  // No records: only the two field names, in row 1.
  auto dataset = Rows(kNameQty, {});
  driver_->Dump(properties_.get(), Path("empty.XLSX"), dataset.get());
  std::vector<Sheet> sheets = ReadBack(Path("empty.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cells.size(), 2u);
  EXPECT_EQ(sheets[0].Cells.at({1, 2}).Value, "QTY");
}

TEST_F(OfficeDestinationTest, ANameNoSheetCanHaveWritesNoNewWorkbook) {
  // The slash is a character no sheet name can hold. The dump reports the name and writes nothing,
  // so the directory stays empty.
  SetText(*properties_, "DataTab", "North/South");
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Dump(properties_.get(), Path("sales.XLSX"), dataset.get());
  ASSERT_EQ(messages_.windows.size() + messages_.errors.size(), 1u);
  std::string shown = messages_.windows.empty() ? messages_.errors[0] : messages_.windows[0];
  EXPECT_NE(shown.find("North/South"), std::string::npos) << shown;
  EXPECT_TRUE(DirectoryEntries().empty());
}

TEST_F(OfficeDestinationTest, ALongTextIsCutToWhatACellHoldsAndTheUserIsTold) {
  // Each repetition is two bytes, so the value is 80000 bytes. The expected cell keeps the first 2
  // × 32767 = 65534 bytes, 32767 whole repetitions, so the cut counts characters, not bytes.
  std::string accents;
  for (int i = 0; i < 40000; ++i) accents += "\xC3\xA9";
  auto dataset = Rows({{"MEMO", "MEMO", 10}}, {{accents}, {"short"}});
  Set(*properties_, "FieldNames", 0);
  driver_->Dump(properties_.get(), Path("memo.XLSX"), dataset.get());
  // Exactly one warning for the cut value, which mentions the limit; the short value in the next
  // row is untouched.
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("32767"), std::string::npos);
  std::vector<Sheet> sheets = ReadBack(Path("memo.XLSX"));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Cells.at({1, 1}).Value, accents.substr(0, 2 * 32767));
  EXPECT_EQ(sheets[0].Cells.at({2, 1}).Value, "short");
}

// The last row a sheet holds is filled; one more stops the dump with a message and leaves
// no file, since a spreadsheet program would refuse or cut it.
TEST_F(OfficeDestinationTest, AResultLargerThanASheetWritesNoFile) {
  // Each value is its own row number, so the number in the last row shows how many rows were
  // written.
  auto numbers = [](long long row, int) { return std::to_string(row); };
  Set(*properties_, "FieldNames", 0);
  // kMaxRows records without field names fill rows 1 to 1048576 exactly.
  GeneratedDataset full({{"N", "NUMBER", 8}}, kMaxRows, numbers);
  driver_->Dump(properties_.get(), Path("full.XLSX"), &full);
  EXPECT_TRUE(messages_.windows.empty() && messages_.errors.empty());
  EXPECT_EQ(LastRow(Path("full.XLSX")), kMaxRows);

  Set(*properties_, "FieldNames", 1);  // the row of names takes the place of the last record
  // The same count plus the names row needs 1048577 rows. The result is one report naming the
  // limit, and no large.XLSX.
  GeneratedDataset tooLarge({{"N", "NUMBER", 8}}, kMaxRows, numbers);
  driver_->Dump(properties_.get(), Path("large.XLSX"), &tooLarge);
  ASSERT_EQ(messages_.windows.size() + messages_.errors.size(), 1u);
  std::string shown = messages_.windows.empty() ? messages_.errors[0] : messages_.windows[0];
  EXPECT_NE(shown.find("1048576"), std::string::npos) << shown;
  // LastRow removed its helper files, so only full.XLSX remains.
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"full.XLSX"});
}

TEST_F(OfficeDestinationTest, DumpWithoutPropertiesOrDatasetReportsAndDoesNotRaise) {
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  // A null properties object and a null dataset each give one report and no file.
  EXPECT_NO_THROW(driver_->Dump(nullptr, Path("a.XLSX"), dataset.get()));
  EXPECT_NO_THROW(driver_->Dump(properties_.get(), Path("b.XLSX"), nullptr));
  EXPECT_EQ(messages_.windows.size() + messages_.errors.size(), 2u);
  EXPECT_TRUE(DirectoryEntries().empty());
}

// LibreOffice, as a user's spreadsheet program, opens the workbook and shows the values:
// numbers and dates as such (converted to CSV, a date shows in its format and a number
// without quotes). Skipped without LibreOffice.
TEST_F(OfficeDestinationTest, LibreOfficeOpensTheWorkbook) {
  if (FindInPath("soffice").empty())
    GTEST_SKIP() << "soffice (LibreOffice) is not in PATH: the spreadsheet check needs it";
  // The second record has no date, so its CSV line ends with an empty field.
  auto dataset = Rows({{"NOM", "ALPHA", 10}, {"QTE", "NUMBER", 5}, {"JOUR", "DATE", 10}},
                      {{"Cr\xC3\xA8me", "3.5", "15/03/2024"}, {"Caf\xC3\xA9", "12", ""}});
  driver_->Dump(properties_.get(), Path("ventes.XLSX"), dataset.get());
  EXPECT_EQ(ShownByLibreOffice("ventes"),
            "NOM,QTE,JOUR\nCr\xC3\xA8me,3.5,15/03/2024\nCaf\xC3\xA9,12,\n");
}

// ---------------------------------------------------------------- the Word merge

// A template as a word processor writes one: the first placeholder split over two runs
// (the second bold), a paragraph with two placeholders, a table cell with two more, and
// the section's settings at the end. The placeholders follow the format given after the
// file name, else the default one.
const char* const kMakeTemplate = R"py(import sys, zipfile
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
form = sys.argv[2] if len(sys.argv) > 2 else "_FIELD%d_"
f1, f2, f3 = (form.replace("%d", str(n)) for n in (1, 2, 3))
parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        '</Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
        '</Relationships>',
    "word/document.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<w:document ' + W + '><w:body>'
        '<w:p><w:r><w:t>Dear ' + f1[:4] + '</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>' + f1[4:] + ',</w:t></w:r></w:p>'
        '<w:p><w:r><w:t xml:space="preserve">You ordered ' + f2 + ' of ' + f3 + '.</w:t></w:r></w:p>'
        '<w:tbl><w:tblGrid><w:gridCol w:w="4000"/></w:tblGrid><w:tr><w:tc>'
        '<w:p><w:r><w:t>' + f1 + '</w:t></w:r><w:r><w:t>/' + f3 + '</w:t></w:r></w:p>'
        '</w:tc></w:tr></w:tbl>'
        '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>'
        '</w:body></w:document>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    for name, content in parts.items():
        package.writestr(name, content)
)py";

// Prints the document's paragraphs, one a line: its text ("[br]" for a line break, "[tab]"
// for a tab), "PAGE" for a page break, and "bold" after the text of a paragraph that has a
// bold run.
const char* const kReadDocument = R"py(import sys, zipfile
import xml.etree.ElementTree as ET
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
body = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("word/document.xml")).find(W + "body")
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for paragraph in body.iter(W + "p"):
        if paragraph.find(".//" + W + "br[@" + W + "type='page']") is not None:
            out.write("PAGE\n")
            continue
        marks = {W + "br": "[br]", W + "tab": "[tab]"}
        text = "".join((e.text or "") if e.tag == W + "t" else marks.get(e.tag, "")
                       for run in paragraph.iter(W + "r") for e in run)
        bold = paragraph.find(".//" + W + "b") is not None
        out.write(text + ("\tbold" if bold else "") + "\n")
    out.write("END\t%s\n" % ("sectPr" if body[-1].tag == W + "sectPr" else body[-1].tag))
)py";

// Adds the Word driver and its properties to the Excel fixture, and writes letters.DOCX before
// each test. template_ keeps the template's bytes so tests can show the template is not changed.
class WordMergeTest : public OfficeDestinationTest {
 protected:
  void SetUp() override {
    OfficeDestinationTest::SetUp();
    word_.reset(ResolveDestDriver("QD32MSOF", "Word"));
    ASSERT_NE(word_, nullptr);
    wordProperties_.reset(word_->CreateProperties());
    // With _FIELD%d_ the first placeholder _FIELD1_ is split after four characters: _FIE in a
    // plain run and LD1_, in a bold one. The merge has to join runs to find it.
    MakeTemplate("_FIELD%d_");
  }
  // letters.DOCX with the placeholders of the format.
  void MakeTemplate(const std::string& format) {
    // The format goes to the script as its second argument. For [F%d] the first placeholder [F1]
    // has four characters and so stays whole in the first run.
    ASSERT_TRUE(RunPython(kMakeTemplate, {Path("letters.DOCX"), format}));
    template_ = ReadFile(Path("letters.DOCX"));
  }
  void TearDown() override {
    // The Word properties are freed through the Word driver before the base TearDown releases the
    // Excel objects and removes the directory.
    if (word_ && wordProperties_) word_->FreeProperties(wordProperties_.release());
    word_.reset();
    OfficeDestinationTest::TearDown();
  }

  bool RunPython(const char* script, const std::vector<std::string>& arguments) {
    // The script goes to script.py, runs with the arguments after it, and is removed. A failure is
    // recorded here and also returned so the caller can stop.
    std::ofstream(Path("script.py")) << script;
    std::vector<std::string> command{Python(), Path("script.py")};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string error;
    bool ran = StartProgram(command, true, error);
    EXPECT_TRUE(ran) << error;
    fs::remove(Path("script.py"));
    return ran;
  }

  // The merged document's paragraphs as kReadDocument prints them.
  std::string Paragraphs(const std::string& document) {
    // Gives an empty string on failure. paragraphs.txt is removed so it does not show in the
    // directory listings.
    if (!RunPython(kReadDocument, {document, Path("paragraphs.txt")})) return {};
    std::string paragraphs = ReadFile(Path("paragraphs.txt"));
    fs::remove(Path("paragraphs.txt"));
    return paragraphs;
  }

  // The merged document as LibreOffice's word processor shows it, converted to text (line
  // feeds only, no byte order mark); empty, with a failure, when it refuses the document.
  std::string ShownByWriter() {
    std::string error;
    // Same timeout and profile of its own as the spreadsheet conversion; the text lands in
    // writer/letters-merged.txt.
    bool converted =
        StartProgram({"timeout", "--kill-after=10", "300", "soffice", "--headless", "--norestore",
                      "-env:UserInstallation=file://" + Path("profile"), "--convert-to", "txt:Text",
                      "--outdir", Path("writer"), Path("letters-merged.DOCX")},
                     true, error);
    EXPECT_TRUE(converted) << error;
    EXPECT_TRUE(fs::exists(Path("writer/letters-merged.txt")))
        << "LibreOffice converted nothing: is its word processor installed "
           "(libreoffice-writer-nogui), does it refuse the document?";
    std::string shown = ReadFile(Path("writer/letters-merged.txt"));
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    // A leading byte order mark is cut so the expected texts can start with their first word.
    if (shown.starts_with("\xEF\xBB\xBF")) shown.erase(0, 3);
    return shown;
  }

  std::unique_ptr<TIMxDestDriver> word_;
  std::unique_ptr<TIMxDestProperties> wordProperties_;
  std::string template_;
};

TEST_F(WordMergeTest, EachRecordFillsACopyOfTheTemplate) {
  // Placeholders 1, 2 and 3 take the values of the first, second and third column. The dump writes
  // letters-merged.DOCX beside the template.
  auto dataset = Rows({{"NAME", "ALPHA", 10}, {"QTY", "NUMBER", 5}, {"ITEM", "ALPHA", 10}},
                      {{"Smith", "3", "Cr\xC3\xA8me & <Co>"}, {"Jones", "12", "Caf\xC3\xA9"}});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_TRUE(messages_.windows.empty()) << messages_.windows.front();
  EXPECT_EQ(dataset->FirstCalls, 1);
  EXPECT_EQ(ReadFile(Path("letters.DOCX")), template_) << "the template is never changed";
  // Each record gives one copy of the template's three paragraphs, and a page break paragraph
  // separates the copies. The body still ends with the section settings.
  EXPECT_EQ(Paragraphs(Path("letters-merged.DOCX")),
            "Dear Smith,\tbold\n"
            "You ordered 3 of Cr\xC3\xA8me & <Co>.\n"
            "Smith/Cr\xC3\xA8me & <Co>\n"
            "PAGE\n"
            "Dear Jones,\tbold\n"
            "You ordered 12 of Caf\xC3\xA9.\n"
            "Jones/Caf\xC3\xA9\n"
            "END\tsectPr\n");
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"letters-merged.DOCX", "letters.DOCX"}));
}

// A value's line breaks and tabs become the word processor's breaks and tabs, in the run
// of the placeholder, so that an address keeps its lines.
TEST_F(WordMergeTest, LineBreaksAndTabsOfAValueBecomeBreaksAndTabs) {
  // \r\n counts as one break, so tea\tcake\r\nbox\n gives tea[tab]cake[br]box[br].
  auto dataset = Rows({{"NAME", "ALPHA", 20}, {"QTY", "NUMBER", 5}, {"ITEM", "ALPHA", 20}},
                      {{"Smith\nJunior", "3", "tea\tcake\r\nbox\n"}});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_EQ(Paragraphs(Path("letters-merged.DOCX")),
            "Dear Smith[br]Junior,\tbold\n"
            "You ordered 3 of tea[tab]cake[br]box[br].\n"
            "Smith[br]Junior/tea[tab]cake[br]box[br]\n"
            "END\tsectPr\n");
}

// The installation may give every user's templates another placeholder format; the
// default placeholders then stay as they are.
TEST_F(WordMergeTest, TheInstallationsPlaceholderFormatIsFollowed) {
  MakeTemplate("[F%d]");
  // An installation of the test's own, whose settings file gives the format.
  std::string root = Path("root");
  fs::create_directories(root);
  fs::copy_file(InstallDir() + "/OPER.MXF", root + "/OPER.MXF");
  std::ofstream(root + "/SORBELIN.INI") << "[MSWord]\nFormatString=[F%d]\n";
  EnvGuard userSettings("XDG_CONFIG_HOME", Path("config"));
  std::string savedCwd = fs::current_path();
  // CreateGlobal runs after SetProgramDir so that the globals read this root's settings.
  SetProgramDir(root);
  CreateGlobal();
  auto dataset = Rows({{"NAME", "ALPHA", 10}, {"QTY", "NUMBER", 5}, {"ITEM", "ALPHA", 10}},
                      {{"Smith", "3", "_FIELD1_"}});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  // The globals are destroyed and the program directory and working directory put back before the
  // checks.
  DestroyGlobal();
  SetProgramDir(InstallDir());
  fs::current_path(savedCwd);
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  EXPECT_EQ(Paragraphs(Path("letters-merged.DOCX")),
            "Dear Smith,\tbold\n"
            "You ordered 3 of _FIELD1_.\n"
            "Smith/_FIELD1_\n"
            "END\tsectPr\n");
}

TEST_F(WordMergeTest, AnEmptyResultWritesNothingAndSaysSo) {
  // An empty result: one warning naming the template, the template unchanged, and no merged
  // document.
  auto dataset = Rows({{"NAME", "ALPHA", 10}}, {});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("letters.DOCX"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("letters.DOCX")), template_);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"letters.DOCX"});
}

// An empty result after a full one: last run's letters must not stay to be mailed again.
// The merged document goes and the warning says so; the next full run writes it again.
TEST_F(WordMergeTest, AnEmptyResultRemovesTheLettersOfAnEarlierRun) {
  // A first run with two records makes the merged document that the empty run must then remove.
  auto full = Rows({{"NAME", "ALPHA", 10}}, {{"Smith"}, {"Jones"}});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), full.get());
  ASSERT_TRUE(fs::exists(Path("letters-merged.DOCX")));
  auto empty = Rows({{"NAME", "ALPHA", 10}}, {});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), empty.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  ASSERT_EQ(messages_.warnings.size(), 1u);
  // The warning is compared in full, so any change to its French text fails here.
  EXPECT_EQ(messages_.warnings[0], "Le résultat n'a aucune ligne : rien n'a été fusionné dans " +
                                       Path("letters.DOCX") + ", et le document fusionné " +
                                       Path("letters-merged.DOCX") +
                                       " d'une exécution précédente a été supprimé");
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"letters.DOCX"});
  EXPECT_EQ(ReadFile(Path("letters.DOCX")), template_);
}

TEST_F(WordMergeTest, AMissingTemplateOrOneThatIsNoDocumentIsReported) {
  auto dataset = Rows({{"NAME", "ALPHA", 10}}, {{"Smith"}});
  // none.DOCX does not exist and text.DOCX is plain text. Each gives one report, text.DOCX stays
  // unchanged, and no merged document appears beside either.
  word_->Dump(wordProperties_.get(), Path("none.DOCX"), dataset.get());
  std::ofstream(Path("text.DOCX")) << "no document";
  word_->Dump(wordProperties_.get(), Path("text.DOCX"), dataset.get());
  ASSERT_EQ(messages_.windows.size() + messages_.errors.size(), 2u);
  EXPECT_EQ(ReadFile(Path("text.DOCX")), "no document");
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"letters.DOCX", "text.DOCX"}));
}

// Prints the document's paragraphs as python-docx reads them, one a line (a line break
// inside a paragraph shown as "|"): a document python-docx refuses stops the script.
const char* const kReadWithPythonDocx = R"py(import sys, docx
document = docx.Document(sys.argv[1])
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for paragraph in document.paragraphs:
        out.write(paragraph.text.replace("\n", "|") + "\n")
    for table in document.tables:
        for cell in table._cells:
            out.write("cell:" + cell.text.replace("\n", "|") + "\n")
)py";

// A value pasted from a word processor holds its manual line break, a vertical tab, which
// XML cannot hold; so cannot other control characters, nor U+FFFE and U+FFFF. The
// vertical tab becomes a line break and the others are dropped, so that the merged
// document opens (python-docx here, LibreOffice below).
std::unique_ptr<GeneratedDataset> ValuesWithControlCharacters() {
  // In the first record NAME holds a vertical tab, and ITEM holds bytes 01 and 1F, two three-byte
  // sequences and 7F. The second record's ITEM holds a form feed.
  return Rows({{"NAME", "ALPHA", 20}, {"QTY", "NUMBER", 5}, {"ITEM", "ALPHA", 20}},
              {{"Smith\vJunior", "3", "tea\x01 pot\x1F\xEF\xBF\xBE\xEF\xBF\xBF\x7F"},
               {"Jones", "12", "caf\xC3\xA9\x0C au lait"}});
}

TEST_F(WordMergeTest, CharactersXmlCannotHoldNeverReachTheDocument) {
  auto dataset = ValuesWithControlCharacters();
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  // The vertical tab comes out as a break and 7F is kept. The other control bytes and both
  // sequences are gone.
  EXPECT_EQ(Paragraphs(Path("letters-merged.DOCX")),
            "Dear Smith[br]Junior,\tbold\n"
            "You ordered 3 of tea pot\x7F.\n"
            "Smith[br]Junior/tea pot\x7F\n"
            "PAGE\n"
            "Dear Jones,\tbold\n"
            "You ordered 12 of caf\xC3\xA9 au lait.\n"
            "Jones/caf\xC3\xA9 au lait\n"
            "END\tsectPr\n");
  // python-docx must read the document at all. Its paragraphs come first, then the cells of the
  // two tables, one table per copy.
  ASSERT_TRUE(RunPython(kReadWithPythonDocx, {Path("letters-merged.DOCX"), Path("docx.txt")}))
      << "python-docx (Debian python3-docx) refuses the merged document";
  EXPECT_EQ(ReadFile(Path("docx.txt")),
            "Dear Smith|Junior,\n"
            "You ordered 3 of tea pot\x7F.\n"
            "|\n"  // the page break between the copies, which python-docx reads as a break
            "Dear Jones,\n"
            "You ordered 12 of caf\xC3\xA9 au lait.\n"
            "cell:Smith|Junior/tea pot\x7F\n"
            "cell:Jones/caf\xC3\xA9 au lait\n");
}

TEST_F(WordMergeTest, LibreOfficeOpensADocumentMergedFromControlCharacters) {
  if (FindInPath("soffice").empty())
    GTEST_SKIP() << "soffice (LibreOffice) is not in PATH: the document check needs it";
  auto dataset = ValuesWithControlCharacters();
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  // Writer shows the vertical tab's break as a new line in the text.
  std::string shown = ShownByWriter();
  EXPECT_NE(shown.find("Dear Smith\nJunior,\nYou ordered 3 of tea pot"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Dear Jones,\nYou ordered 12 of caf\xC3\xA9 au lait.\n"), std::string::npos)
      << shown;
}

// LibreOffice, as a user's word processor, opens the merged document and shows the
// values. Skipped without LibreOffice.
TEST_F(WordMergeTest, LibreOfficeOpensTheMergedDocument) {
  if (FindInPath("soffice").empty())
    GTEST_SKIP() << "soffice (LibreOffice) is not in PATH: the document check needs it";
  auto dataset = Rows({{"NAME", "ALPHA", 10}, {"QTY", "NUMBER", 5}, {"ITEM", "ALPHA", 10}},
                      {{"Smith", "3", "tea"}, {"Jones", "12", "coffee"}});
  word_->Dump(wordProperties_.get(), Path("letters.DOCX"), dataset.get());
  // Each copy's three paragraphs, the table cell's included, appear in order in the text.
  std::string shown = ShownByWriter();
  EXPECT_NE(shown.find("Dear Smith,\nYou ordered 3 of tea.\nSmith/tea\n"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Dear Jones,\nYou ordered 12 of coffee.\nJones/coffee\n"), std::string::npos)
      << shown;
}

}  // namespace
}  // namespace sorbelin::testing
