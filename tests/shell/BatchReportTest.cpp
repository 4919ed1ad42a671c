// Reports printed by the query program's batch run: "Sorb32 /EXE query.MQR -PDF DIR" in a
// process of its own writes each step's laid-out report as a PDF file and says where.
// The build's installation holds the dictionary: Sorb32 speaks English (Step 1).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "framework/MxProcess.h"
#include "query/MxQuery.h"
#include "query/MxReport.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"
#include "tests/shell/ShopQueries.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

class BatchReportTest : public ::testing::Test {
 protected:
  // SetUp builds a fresh world for each test: a config directory whose ALIASES.INI points the SHOP
  // alias at a new SQLite file, three customers (two of them in Paris), an empty ORDERS table, and
  // the shop model saved under queries/ where SaveQuery writes the query. TearDown destroys the
  // destination catalogue loaded here.
  void SetUp() override {
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    fs::create_directories(dir_ / "config/sorbelin");
    fs::create_directories(dir_ / "queries");
    ExecFile(dir_ / "shop.db",
             "CREATE TABLE CUSTOMER(CUSTNO INTEGER PRIMARY KEY, NAME TEXT, CITY TEXT);"
             "INSERT INTO CUSTOMER VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben Oakes', 'Paris'),"
             " (3, 'Carla Rossi', 'Paris');"
             "CREATE TABLE ORDERS(ORDERNO INTEGER PRIMARY KEY, CUSTNO INTEGER, AMOUNT REAL);");
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    BuildShopModel(model_);
    model_.SaveToFile(dir_ / "queries/shop.mdd");
    // The model is given the path it was saved to before any query is built on it, so the saved
    // query refers to queries/shop.mdd.
    model_.SetFileName(dir_ / "queries/shop.mdd");
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  // customers.mqr: the customers (name, city) sorted by name; the first step's report
  // lists them and counts them, the second step has none (neither has, `withReport`
  // false).
  void SaveQuery(bool withReport = true) {
    TMxQuery query;
    query.SetDataModel(&model_);
    query.SetDomId(model_.MainSet()->Id());
    // The first step takes fields 1 and 2 of the first table's first entity, the name and the
    // city, and the name gets SortRange 0 so the rows come in name order.
    TMxQueryStep* step = query.AddStep();
    TMxDataModel& copy = *step->DataModel();
    step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                    copy.Tables->Items(0)->Fields->Items(1));
    step->AllFields().Last()->SortRange = 0;
    step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                    copy.Tables->Items(0)->Fields->Items(2));
    // The report is designed with a fake text measure of 7 units per byte, so the layout does not
    // depend on installed fonts: "Anna Müller" is 12 bytes in UTF-8 and measures 84 out of the 700
    // available.
    auto report = std::make_unique<TQuickRep>();
    TFirstDesignContext design;
    design.StepId = 1;
    design.Fields = {{"Client", 20}, {"Ville", 10}};
    design.TextWidth = [](const std::string& text, const TMxFont&) {
      return static_cast<int>(text.size()) * 7;
    };
    design.AvailableWidth = 700;
    ApplyFirstDesign(*report, design);
    // A count of Client in the summary band gives 3 for the three customers, the figure the PDF
    // test looks for after the last name.
    auto count = std::make_unique<TQRExpr>();
    count->Expression = "Client";
    count->Summary = skCount;
    count->Width = 200;
    report->EnsureBand(rbSummary).AddChild(std::move(count));
    // Without a report the unique_ptr keeps it, and it is dropped at the end of the call, so the
    // saved step has none.
    if (withReport) step->QuickReport = std::move(report);
    // The second step, the city alone, never gets a report, so a run writes at most one PDF.
    TMxQueryStep* second = query.AddStep();
    TMxDataModel& secondCopy = *second->DataModel();
    second->AddToStep(secondCopy.Tables->Items(0)->Entities->Items(0),
                      secondCopy.Tables->Items(0)->Fields->Items(2));
    query.SaveToFile(dir_ / "queries/customers.mqr");
  }

  // Every run gets the program, /EXE, the query, user jd and -q, so Out holds only the report
  // lines and the closing message. The bare names DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
  // carry no value, so the run has no display to open.
  TRun Sorb32(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), {InstallDir() + "/Sorb32", "/EXE",
                                         dir_ / "queries/customers.mqr", "-USER", "jd", "-q"});
    environment.insert(environment.end(),
                       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SORBELIN_PASSWORD=secret",
                        "XDG_CONFIG_HOME=" + (dir_ / "config")});
    return Spawn(arguments, environment, dir_.Path());
  }

  // pdftotext with -layout keeps each report line on one text line, so the positions of names in
  // the text follow their order on the page. Each call overwrites report.txt.
  std::string PdfText(const fs::path& pdf) {
    std::string error;
    fs::path text = dir_ / "report.txt";
    EXPECT_TRUE(StartProgram({"pdftotext", "-layout", pdf.string(), text.string()}, true, error))
        << error;
    return ReadBytes(text.string());
  }

  TempDir dir_;
  TMxDataModel model_;
};

TEST_F(BatchReportTest, PdfOptionWritesTheReportOfEachStepThatHasOne) {
  SaveQuery();
  fs::create_directories(dir_ / "pdf");
  TRun run = Sorb32({"-PDF", dir_ / "pdf"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The PDF is named after the query file's base name and the step: "customers" plus "-Step 1".
  fs::path pdf = fs::path(dir_ / "pdf") / "customers-Step 1.pdf";
  EXPECT_EQ(run.Out, "Report written to " + pdf.string() + "\nPrinting complete.\n");
  ASSERT_TRUE(fs::exists(pdf));
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "pdf"))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"customers-Step 1.pdf"})
      << "the second step has no report";

  std::string text = PdfText(pdf);
  // the column titles, every customer in name order with the city, the count
  size_t titles = text.find("Client");
  size_t anna = text.find("Anna Müller");
  size_t ben = text.find("Ben Oakes");
  size_t carla = text.find("Carla Rossi");
  ASSERT_NE(titles, std::string::npos) << text;
  ASSERT_NE(anna, std::string::npos) << text;
  ASSERT_NE(ben, std::string::npos) << text;
  ASSERT_NE(carla, std::string::npos) << text;
  EXPECT_LT(titles, anna);
  EXPECT_LT(anna, ben);
  EXPECT_LT(ben, carla);
  EXPECT_NE(text.find("Köln"), std::string::npos);
  EXPECT_NE(text.find("Paris", ben), std::string::npos);
  // The search starts 11 bytes past "Carla Rossi", which is 11 bytes long, so the 3 found is the
  // count after the last row and not a figure before it.
  EXPECT_NE(text.find("3", carla + 11), std::string::npos) << "the count of customers";
}

// The window toolkit is loaded by a batch run only to print a report: what the process
// mapped, read from /proc/PID/maps at its end, holds the windows library and Qt's GUI
// library after a run that printed one, and no Qt library after the same query without
// a report.
TEST_F(BatchReportTest, OnlyARunThatPrintsAReportMapsTheWindowToolkit) {
  // The same query is saved and run twice, with and without a report, each run into its own PDF
  // directory with its own maps file.
  for (bool withReport : {true, false}) {
    SaveQuery(withReport);
    std::string name = withReport ? "report" : "plain", pdf = dir_ / name;
    fs::create_directories(pdf);
    std::string maps = dir_ / (name + ".maps");
    TRun run = Sorb32({"-PDF", pdf}, MapsAtExitEnvironment(MAPS_AT_EXIT, maps));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(fs::exists(pdf + "/customers-Step 1.pdf"), withReport);
    std::set<std::string> mapped = MappedFileNames(ReadBytes(maps));
    // An empty set would mean no maps were copied at exit, and every check below would pass
    // without proving anything.
    ASSERT_FALSE(mapped.empty()) << "no copy of the maps";
    EXPECT_EQ(mapped.count("libsorbwindows.so"), withReport ? 1u : 0u);
    // NamesStartingWith answers an empty string when no mapped name has the prefix.
    EXPECT_EQ(NamesStartingWith(mapped, "libQt6Gui.so").empty(), !withReport);
    if (!withReport) {
      EXPECT_EQ(NamesStartingWith(mapped, "libQt"), "");
    }
  }
}

TEST_F(BatchReportTest, WithoutPrinterTheReportGoesToTheUsersQueryDirectory) {
  // With a print server present, a run without -PDF could go to a real printer instead of writing
  // a file.
  if (fs::exists("/run/cups/cups.sock") || fs::exists("/var/run/cups/cups.sock"))
    GTEST_SKIP() << "a print server may have a printer: the run would print on it";
  SaveQuery();
  fs::create_directories(dir_ / "mine");
  // PrivateQueryPath names the user's query directory; with no -PDF and no printer, the report is
  // written there.
  WriteBytes(dir_ / "config/sorbelin/SORBELIN.INI",
             "[Options]\nPrivateQueryPath=" + (dir_ / "mine") + "\n");
  TRun run = Sorb32({});
  ASSERT_EQ(run.Status, 0) << run.Err;
  fs::path pdf = fs::path(dir_ / "mine") / "customers-Step 1.pdf";
  EXPECT_TRUE(fs::exists(pdf)) << run.Out;
  EXPECT_NE(run.Out.find("Report written to " + pdf.string()), std::string::npos) << run.Out;
}

TEST_F(BatchReportTest, DirectoryThatCannotBeWrittenFailsTheRunWithTheFileName) {
  SaveQuery();
  // The missing directory is not created: the run fails with status 1, names the full path of the
  // PDF it could not write, and does not report completion.
  TRun run = Sorb32({"-PDF", dir_ / "missing"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find(dir_ / "missing/customers-Step 1.pdf"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Printing complete."), std::string::npos);
}

}  // namespace
}  // namespace sorbelin::testing
