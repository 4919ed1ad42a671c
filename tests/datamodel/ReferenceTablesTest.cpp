// The reference tables: the installation's generated files load and say what the
// programs need of them, the lookups, LoadReferenceTables' order and failures, syntax
// records and the display names of operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "datamodel/MxDm.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxCommandLine.h"
#include "framework/MxPaths.h"
#include "framework/MxRawStream.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The build lays the generated reference files out beside the test programs.

const char* const kGeneratedFiles[] = {"OPER.MXF",     "FILCHECK.MXF", "FORCHECK.MXF",
                                       "FLDTYPES.MXF", "BDEDRIV.MXF",  "BDEDST32.MXF",
                                       "ODBCDRIV.MXF", "ODBCDS32.MXF", "PGDRIV.MXF"};
// These two destination catalogues are among the generated files. Each pairs with a datasource
// file in the first test of this file.
const char* const kCatalogueFiles[] = {"BDEDST32.MXF", "ODBCDS32.MXF"};

// Reads the whole file as bytes in binary mode, with no newline translation. A missing file throws
// with the build target's name in the message instead of giving an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error(path + " is missing: build the target reference_files");
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The file's object stream without its scrambling.
std::vector<uint8_t> PlainBytes(const std::string& path) {
  // Parsing and rewriting with the plain layout gives the bytes that StreamBytes should produce
  // for the same list once it is loaded.
  TRawDocument document = ParseRawStream(FileBytes(path));
  document.Layout = TStreamLayout::slPlain;
  return WriteRawStream(document);
}

// The nine comparisons and the four value kinds are crossed by NaturalFilters and reused for the
// palette's expected filter set.
const TOperator kComparisons[] = {foEqual,    foNotEqual, foInf,    foEqualInf,  foSup,
                                  foEqualSup, foStarting, foEnding, foContaining};
const TOperator kOperands[] = {foConst, foVar, foField, foSysVar};

// --- the filter check of the formula language, decided by the pair table alone ---

enum class Verdict { kAccepted, kBadStart, kBadPair, kMissingOperand };

std::ostream& operator<<(std::ostream& out, Verdict verdict) {
  // The names are indexed by the enum's value, so they must stay in Verdict's declaration order.
  static const char* const names[] = {"accepted", "bad start", "bad pair", "missing operand"};
  return out << names[static_cast<int>(verdict)];
}

// Operands and BLANK reach the pair table as foConst.
TOperator NormalCode(TOperator op) {
  // Every value kind and BLANK collapse to foConst, so the pair table needs one row per operator
  // and value order, not one per kind.
  bool value = op == foConst || op == foVar || op == foField || op == foSysVar || op == foBlank;
  return value ? foConst : op;
}

Verdict CheckFilter(const TFilterCheckList& pairs, const std::vector<TOperator>& items) {
  // The order of the checks decides the verdict. A value at the front is a bad start before any
  // pair is looked at, so {foField, foEqual, foConst} gives kBadStart. Example {foEqual, foConst,
  // foOr}: the start is fine, and (=, value) and (value, OR) are allowed pairs, but the last item
  // is not a value, so the verdict is kMissingOperand.
  if (items.empty()) return Verdict::kAccepted;
  if (NormalCode(items.front()) == foConst) return Verdict::kBadStart;
  for (size_t i = 0; i + 1 < items.size(); ++i)
    if (!pairs.PairAllowed(NormalCode(items[i]), NormalCode(items[i + 1])))
      return Verdict::kBadPair;
  if (NormalCode(items.back()) != foConst) return Verdict::kMissingOperand;
  return Verdict::kAccepted;
}

std::string Describe(const std::vector<TOperator>& items) {
  std::string text;
  // Each code is followed by a space, and the text is used only in failure messages.
  for (TOperator op : items) text += std::string(OperatorCode(op)) + " ";
  return text;
}

// Filters a user naturally writes: a comparison with a value of any kind, "= BLANK",
// chains of those with AND and OR, and OR followed by a value or BLANK.
std::vector<std::vector<TOperator>> NaturalFilters() {
  // The list holds 9×4 comparisons with a value, 1 "= BLANK", 2×9×9 AND/OR chains and 4
  // hand-written cases, 203 filters in all.
  std::vector<std::vector<TOperator>> filters;
  for (TOperator comparison : kComparisons)
    for (TOperator operand : kOperands) filters.push_back({comparison, operand});
  filters.push_back({foEqual, foBlank});
  for (TOperator link : {foAnd, foOr})
    for (TOperator first : kComparisons)
      for (TOperator second : kComparisons)
        filters.push_back({first, foConst, link, second, foVar});
  // OR followed directly by a value is allowed, unlike AND, which must be followed by a
  // comparison.
  filters.push_back({foEqual, foConst, foOr, foConst});
  filters.push_back({foEqual, foConst, foOr, foBlank});
  filters.push_back({foEqual, foBlank, foOr, foEqual, foConst});
  filters.push_back({foSup, foConst, foAnd, foInf, foConst, foOr, foEqual, foBlank});
  return filters;
}

class ReferenceTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data model classes are registered so that the files' streams can create their rows.
    // root_ becomes the program directory, so a holder looks for its files there.
    RegisterDataModelClasses();
    root_ = MakeTempDirectory();
    SetProgramDir(root_);
  }
  void TearDown() override {
    SetProgramDir("");
    fs::remove_all(root_);
  }
  // A root directory holding every generated file except those left out.
  void CopyInstallation(std::initializer_list<std::string> leftOut = {}) {
    // Files are copied from the build's InstallDir into root_. An ASSERT failure here leaves only
    // this helper, and the calling test goes on.
    for (const std::string name : kGeneratedFiles) {
      if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end()) continue;
      ASSERT_TRUE(fs::exists(InstallDir() + "/" + name))
          << name << " is missing: build the target reference_files";
      fs::copy_file(InstallDir() + "/" + name, root_ + "/" + name);
    }
  }
  std::unique_ptr<TMxQueryGlobal> EmbeddedEngineHolder() {
    // The holder takes the destination catalogue name first and the datasource file name second.
    return std::make_unique<TMxQueryGlobal>(nullptr, "BDEDST32.MXF", "BDEDRIV.MXF");
  }
  // Tests replace service callbacks such as the catalogue loader, the translator and ShortType
  // through this scope.
  TServicesScope services_;
  std::string root_;
};

// ---------------------------------------------------------------- the generated files

TEST_F(ReferenceTablesTest, EveryGeneratedFileLoadsThroughLoadReferenceTables) {
  // The catalogue classes come with the destinations; until then its file is read raw.
  services_->LoadDestinationCatalogue = [](const std::string& path) {
    // The catalogue's file is only checked to parse and to hold at least one record.
    TRawDocument catalogue = ParseRawStream(FileBytes(path));
    EXPECT_FALSE(catalogue.Root.Children.empty()) << path;
  };
  // Reads the build's own files directly rather than a copy in root_.
  SetProgramDir(InstallDir());  // the build's own installation directory
  for (const auto& [destinations, datasources] :
       {std::pair{"BDEDST32.MXF", "BDEDRIV.MXF"}, std::pair{"ODBCDS32.MXF", "ODBCDRIV.MXF"}}) {
    // A fresh holder for each pair, with the second pair loading into the same global dialect
    // list; STANDARD must be found after each load.
    TMxQueryGlobal holder(nullptr, destinations, datasources);
    ASSERT_NO_THROW(holder.LoadReferenceTables()) << datasources;
    EXPECT_GT(holder.FilterCheck->Count(), 0);
    EXPECT_EQ(holder.FormulaCheck->Count(), 0) << "nothing consults the formula check rows";
    EXPECT_GT(holder.FormulaOperator->Count(), 0);
    EXPECT_GT(holder.FldTypes->Count(), 0);
    // The dialects do not live in the holder but in the global DbEngDatasources, which the load
    // fills from the datasource file.
    EXPECT_NE(DbEngDatasources().FindDatasource("STANDARD"), nullptr) << datasources;
  }
}

TEST_F(ReferenceTablesTest, GeneratedFilesAreScrambledAndHoldWhatTheSystemWouldWrite) {
  // Loading and writing back gives the same bytes: the sources name every property, in
  // the order of the declarations, with the values the classes store.
  auto check = [](TMxList& list, const std::string& name) {
    std::string path = InstallDir() + "/" + name;
    // Only the first byte is checked for the scrambled layout. The rest of the comparison works on
    // PlainBytes, which has that layer removed.
    std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0xFF ^ 0x5A) << name << " is scrambled with the default mask";
    list.LoadFromFile(path);
    // The bytes are equal only if writing the loaded list reproduces every property, in order,
    // with the same values.
    EXPECT_EQ(StreamBytes(list), PlainBytes(path)) << name;
  };
  TFormulaOperatorList operators(nullptr);
  check(operators, "OPER.MXF");
  TFilterCheckList pairs(nullptr);
  check(pairs, "FILCHECK.MXF");
  TFormulaCheckList formulaCheck(nullptr);
  check(formulaCheck, "FORCHECK.MXF");
  TFieldTypeList types(nullptr);
  check(types, "FLDTYPES.MXF");
  // Each datasource file gets its own list, so the files are checked independently.
  TDbEngDatasourceList engine(nullptr), odbc(nullptr), postgres(nullptr);
  check(engine, "BDEDRIV.MXF");
  check(odbc, "ODBCDRIV.MXF");
  check(postgres, "PGDRIV.MXF");
}

TEST_F(ReferenceTablesTest, CataloguesOfferTheSixDestinations) {
  struct Expected {
    const char* name;
    const char* output;
    const char* extension;
    const char* library;
  } expected[] = {
      {"Ascii", "doFile", "TXT", "QD32LIST"}, {"Excel", "doFile", "XLSX", "QD32MSOF"},
      {"Word", "doFile", "DOCX", "QD32MSOF"}, {"Paradox", "doTable", "DB", "QD32BDE"},
      {"dBASE", "doTable", "DBF", "QD32BDE"}, {"ReportSmith", "doReport", "RPT", "QD32BDE"}};
  // Both catalogue files must list the same six destinations in the same order.
  for (const char* file : kCatalogueFiles) {
    TRawDocument document = ParseRawStream(FileBytes(InstallDir() + "/" + file));
    EXPECT_EQ(document.Layout, TStreamLayout::slScrambled);
    EXPECT_EQ(document.Root.ClassName, "TDestinationList");
    EXPECT_EQ(document.HeaderName, "TDESTINATIONLIST");
    ASSERT_EQ(document.Root.Children.size(), std::size(expected)) << file;
    for (size_t i = 0; i < std::size(expected); ++i) {
      const TRawRecord& entry = document.Root.Children[i];
      EXPECT_EQ(entry.ClassName, "TDestinationItem");
      // The properties are indexed by path, so their order within a record does not matter here,
      // and a missing property reads as an empty string and fails its comparison.
      std::map<std::string, std::string> values;
      for (const TRawProperty& property : entry.Properties)
        values[property.Path] = property.Value.Bytes;
      EXPECT_EQ(values["Name"], expected[i].name) << file;
      EXPECT_EQ(values["Output"], expected[i].output) << file << " " << expected[i].name;
      EXPECT_EQ(values["Extension"], expected[i].extension) << file << " " << expected[i].name;
      EXPECT_EQ(values["DllName"], expected[i].library) << file << " " << expected[i].name;
    }
  }
}

// ---------------------------------------------------------------- operator palette

TEST_F(ReferenceTablesTest, PaletteOffersEachKindOfFormulaItsOperators) {
  TFormulaOperatorList palette(nullptr);
  // The palette is read from the build's OPER.MXF, the same file the holder loads.
  palette.LoadFromFile(InstallDir() + "/OPER.MXF");
  std::map<TFormulaType, std::set<TOperator>> offered;
  for (TFormulaOperator* row : palette) {
    EXPECT_FALSE(row->StoredName().empty()) << OperatorCode(row->Operator);
    // insert reports false for a second row of the same kind and operator, which would make
    // FindOperator's first-row rule hide the second.
    EXPECT_TRUE(offered[row->OpType].insert(row->Operator).second)
        << "offered twice: " << OperatorCode(row->Operator);
  }
  std::set<TOperator> arithmetic = {foPlus, foMinus, foMult, foDiv, foOpenPar, foClosePar};
  std::set<TOperator> filter(std::begin(kComparisons), std::end(kComparisons));
  filter.insert({foBlank, foAnd, foOr});
  // The sets are compared whole, so an extra operator fails the test as surely as a missing one.
  EXPECT_EQ(offered[ftFormula], arithmetic);
  EXPECT_EQ(offered[ftFilter], filter);
  // criteria are offered the filter rows too; they add the parentheses
  EXPECT_EQ(offered[ftEntityFilter], (std::set<TOperator>{foOpenPar, foClosePar}));

  EXPECT_EQ(palette.FindOperator(ftFilter, foContaining)->StoredName(), "contient");
  EXPECT_EQ(palette.FindOperator(ftFormula, foPlus)->StoredName(), "+");
  // FindOperator needs kind and operator to match together. = is offered only to filters, and the
  // parentheses only to entity filters.
  EXPECT_EQ(palette.FindOperator(ftFormula, foEqual), nullptr);
  EXPECT_EQ(palette.FindOperator(ftFilter, foOpenPar), nullptr);
  EXPECT_EQ(palette.FindOperator(ftEntityFilter, foOpenPar)->OpType, ftEntityFilter);
}

TEST_F(ReferenceTablesTest, FindOperatorAnswersTheFirstRowOfThatKindAndOperator) {
  TFormulaOperatorList palette(nullptr);
  auto add = [&](const char* name, TFormulaType type, TOperator op) {
    TFormulaOperator* row = palette.Add();
    row->SetName(name);
    row->OpType = type;
    row->Operator = op;
    return row;
  };
  add("plus", ftFilter, foPlus);
  TFormulaOperator* first = add("+", ftFormula, foPlus);
  add("encore plus", ftFormula, foPlus);
  // The first ftFormula row with foPlus wins, and the later "encore plus" is never answered. The
  // ftFilter row with the same operator does not count for another kind.
  EXPECT_EQ(palette.FindOperator(ftFormula, foPlus), first);
  EXPECT_EQ(palette.FindOperator(ftEntityFilter, foPlus), nullptr);
  EXPECT_EQ(palette.FindOperator(ftFormula, foMinus), nullptr);
}

TEST_F(ReferenceTablesTest, OperatorNamesStartingWithALetterAreTranslated) {
  services_->Translator = [](std::string_view key) {
    if (key == "et") return std::string("and");
    if (key == "+") return std::string("plus");
    if (key == "été") return std::string("summer");
    return std::string(key);
  };
  TFormulaOperatorList palette(nullptr);
  // GetName sends a stored name through the translator only when its first character is a letter A
  // to Z or a to z. "+" and "été" come back unchanged even though the translator knows them.
  TFormulaOperator* word = palette.Add();
  word->SetName("et");
  TFormulaOperator* sign = palette.Add();
  sign->SetName("+");
  TFormulaOperator* accented = palette.Add();
  accented->SetName("été");  // a letter, but not one of A to Z
  TFormulaOperator* capital = palette.Add();
  // "Zéro" starts with Z, so it goes through the translator, whose fallback returns the key as it
  // is.
  capital->SetName("Zéro");
  EXPECT_EQ(word->GetName(), "and");
  EXPECT_EQ(word->Name(), "and");
  EXPECT_EQ(sign->GetName(), "+");
  EXPECT_EQ(accented->GetName(), "été");
  EXPECT_EQ(capital->GetName(), "Zéro");  // translated: the identity for an unknown key
  std::vector<uint8_t> bytes = StreamBytes(palette);
  std::string written(bytes.begin(), bytes.end());
  // The written bytes hold the stored name "et" and never the translated "and".
  EXPECT_NE(written.find("\x02"
                         "et"),
            std::string::npos)
      << "files keep the stored name";
  EXPECT_EQ(written.find("and"), std::string::npos);
  services_->Translator = nullptr;
  // With no translator set, GetName returns the stored name.
  EXPECT_EQ(word->GetName(), "et");
}

// ---------------------------------------------------------------- filter pairs

TEST_F(ReferenceTablesTest, PairAllowedNeedsARowWithBothOperatorsInThatOrder) {
  TFilterCheckList pairs(nullptr);
  TFilterCheckItem* row = pairs.Add();
  row->Op1 = foEqual;
  row->Op2 = foConst;
  // Pairs are directional: a row (=, value) allows only that order. The reverse, a pair absent
  // from the table and an empty table are all refused.
  EXPECT_TRUE(pairs.PairAllowed(foEqual, foConst));
  EXPECT_FALSE(pairs.PairAllowed(foConst, foEqual));
  EXPECT_FALSE(pairs.PairAllowed(foEqual, foEqual));
  EXPECT_FALSE(TFilterCheckList(nullptr).PairAllowed(foEqual, foConst));
}

TEST_F(ReferenceTablesTest, EveryNaturalFilterPassesTheCheck) {
  TFilterCheckList pairs(nullptr);
  pairs.LoadFromFile(InstallDir() + "/FILCHECK.MXF");
  std::set<std::pair<TOperator, TOperator>> used;
  for (const auto& filter : NaturalFilters()) {
    // Every filter must pass, and each adjacent pair it uses is recorded in normalized form.
    EXPECT_EQ(CheckFilter(pairs, filter), Verdict::kAccepted) << Describe(filter);
    for (size_t i = 0; i + 1 < filter.size(); ++i)
      used.insert({NormalCode(filter[i]), NormalCode(filter[i + 1])});
  }
  // and the table holds no pair that a natural filter does not need
  for (TFilterCheckItem* row : pairs)
    EXPECT_TRUE(used.count({row->Op1, row->Op2}))
        << "unneeded pair " << OperatorCode(row->Op1) << " " << OperatorCode(row->Op2);
}

TEST_F(ReferenceTablesTest, MalformedFiltersAreRefused) {
  TFilterCheckList pairs(nullptr);
  pairs.LoadFromFile(InstallDir() + "/FILCHECK.MXF");
  struct Case {
    std::vector<TOperator> items;
    Verdict verdict;
  } cases[] = {
      {{foConst}, Verdict::kBadStart},
      {{foBlank}, Verdict::kBadStart},  // written "= vide"
      {{foField, foEqual, foConst}, Verdict::kBadStart},
      {{foEqual}, Verdict::kMissingOperand},
      {{foEqual, foConst, foOr}, Verdict::kMissingOperand},
      {{foEqual, foEqual, foConst}, Verdict::kBadPair},
      {{foStarting, foContaining, foConst}, Verdict::kBadPair},
      {{foEqual, foConst, foConst}, Verdict::kBadPair},
      {{foEqual, foAnd, foConst}, Verdict::kBadPair},
      {{foEqual, foConst, foAnd, foConst}, Verdict::kBadPair},  // "= Paris et Lyon"
      {{foEqual, foConst, foNotEqual, foConst}, Verdict::kBadPair},
      {{foEqual, foConst, foAnd, foOr, foEqual, foConst}, Verdict::kBadPair},
      {{foOpenPar, foEqual, foConst, foClosePar}, Verdict::kBadPair},
      {{foEqual, foOpenPar, foConst, foClosePar}, Verdict::kBadPair},
      {{foEqual, foConst, foPlus, foConst}, Verdict::kBadPair},
      {{foMinus, foConst}, Verdict::kBadPair},
      {{foSum, foConst}, Verdict::kBadPair},
      {{foCount, foConst}, Verdict::kBadPair},
      {{foAverage, foConst}, Verdict::kBadPair},
  };
  // Each case's operators are printed when its verdict differs.
  for (const Case& c : cases)
    EXPECT_EQ(CheckFilter(pairs, c.items), c.verdict) << Describe(c.items);
}

TEST_F(ReferenceTablesTest, EveryOperatorOfTheFilterPairsIsOfferedToFilters) {
  TFilterCheckList pairs(nullptr);
  pairs.LoadFromFile(InstallDir() + "/FILCHECK.MXF");
  TFormulaOperatorList palette(nullptr);
  palette.LoadFromFile(InstallDir() + "/OPER.MXF");
  for (TFilterCheckItem* row : pairs)
    for (TOperator op : {row->Op1, row->Op2}) {
      // The pair table stores operands already normalized, so foConst stands for every value kind
      // and BLANK.
      if (op == foConst) continue;  // values are no operators
      EXPECT_NE(palette.FindOperator(ftFilter, op), nullptr) << OperatorCode(op);
    }
}

// ---------------------------------------------------------------- field types

TEST_F(ReferenceTablesTest, EveryTypeNameOfTheDriversHasALetter) {
  TFieldTypeList types(nullptr);
  // These are the generated field types that the holder loads.
  types.LoadFromFile(InstallDir() + "/FLDTYPES.MXF");
  const std::string languageLetters = "ANDT@L";
  // The loop runs through ftCursor + 1 inclusive. Each driver type name must get a short letter,
  // and that letter's long type must be one of the language letters.
  for (int code = ftUnknown; code <= ftCursor + 1; ++code) {
    std::string name = FieldTypeNameOf(code);
    char shortType = types.ShortTypeFor(name);
    EXPECT_NE(shortType, '\0') << name;
    EXPECT_NE(languageLetters.find(types.LongTypeFor(shortType)), std::string::npos) << name;
  }
  // every letter has one language letter, whichever row names it
  for (TFieldTypeItem* row : types) {
    EXPECT_NE(languageLetters.find(row->LongType), std::string::npos) << row->FullType;
    EXPECT_EQ(types.LongTypeFor(row->ShortType), row->LongType) << row->FullType;
  }
  struct Case {
    const char* typeName;
    char shortType, longType;
  } cases[] = {{"ALPHA", 'A', 'A'},      {"NUMBER", 'N', 'N'},    {"MONEY", 'N', 'N'},
               {"BCD", 'N', 'N'},        {"LOGICAL", 'L', 'L'},   {"DATE", 'D', 'D'},
               {"TIME", 'T', 'T'},       {"TIMESTAMP", '@', '@'}, {"MEMO", 'M', 'A'},
               {"BLOB", 'B', 'A'},       {"GRAPHIC", 'G', 'A'},   {"FMTMEMO", 'F', 'A'},
               {"INTEGER", 'N', 'N'},    {"text", 'A', 'A'},      {"timestamptz", '@', '@'},
               {"LONGVARCHAR", 'M', 'A'}};
  for (const Case& c : cases) {
    EXPECT_EQ(types.ShortTypeFor(c.typeName), c.shortType) << c.typeName;
    EXPECT_EQ(types.LongTypeFor(c.shortType), c.longType) << c.typeName;
  }
  // the four large letters are the ones query fields never group on
  TMxQueryField field(nullptr);
  // The letters the table gives to the four large names are exactly the ones IsLargeType accepts.
  for (const char* name : {"MEMO", "BLOB", "GRAPHIC", "FMTMEMO"}) {
    field.FieldType = types.ShortTypeFor(name);
    EXPECT_TRUE(field.IsLargeType()) << name;
  }
  field.FieldType = types.ShortTypeFor("ALPHA");
  EXPECT_FALSE(field.IsLargeType());
}

TEST_F(ReferenceTablesTest, FieldTypeLookupsTakeTheFirstRowAndCompareNamesExactly) {
  TFieldTypeList types(nullptr);
  auto add = [&](const char* fullType, char shortType, char longType) {
    TFieldTypeItem* row = types.Add();
    row->FullType = fullType;
    row->ShortType = shortType;
    row->LongType = longType;
  };
  // The later rows reuse a name (ALPHA) and a letter (M) with other values.
  add("ALPHA", 'A', 'A');
  add("MEMO", 'M', 'A');
  add("NUMBER", 'N', 'N');
  add("ALPHA", 'X', 'N');  // a later row of the same name or letter is not consulted
  add("OTHER", 'M', 'N');
  EXPECT_EQ(types.ShortTypeFor("ALPHA"), 'A');
  // Names are compared exactly, with no case folding and no trimming, and the empty name matches
  // no row.
  EXPECT_EQ(types.ShortTypeFor("alpha"), '\0');
  EXPECT_EQ(types.ShortTypeFor("ALPHA "), '\0');
  EXPECT_EQ(types.ShortTypeFor(""), '\0');
  // 'M' answers from the MEMO row, not the later OTHER row.
  EXPECT_EQ(types.LongTypeFor('M'), 'A');
  EXPECT_EQ(types.LongTypeFor('Z'), '\0');
  // SameLongType behaves as a comparison of the two long types, with '\0' for an unknown letter.
  // Two unknown letters are therefore the same, and an unknown letter never equals A.
  EXPECT_TRUE(types.SameLongType('A', 'M'));
  EXPECT_FALSE(types.SameLongType('A', 'N'));
  EXPECT_TRUE(types.SameLongType('Z', 'Y'));  // both unknown
  EXPECT_FALSE(types.SameLongType('Z', 'A'));
}

TEST_F(ReferenceTablesTest, LoadingSetsTheShortTypeOfTableAnalysis) {
  CopyInstallation();
  // ShortType is cleared first, so its presence afterwards can only come from the load.
  services_->ShortType = nullptr;
  {
    std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
    EXPECT_FALSE(Services().ShortType);
    holder->LoadReferenceTables();
    ASSERT_TRUE(Services().ShortType);
    EXPECT_EQ(Services().ShortType("nonsense"), '\0');

    // a table added to a model takes its field letters from the loaded table
    FakeDriverScope engine;
    // The fake engine serves the ITEMS.DB table with four column kinds. AddTable maps each to a
    // letter through the lookup the load installed: string A, currency N, memo M, date-time @.
    FakeTable table;
    table.Columns = {{"NAME", ftString, 20},
                     {"PRICE", ftCurrency, 0},
                     {"NOTES", ftMemo, 0},
                     {"SHIPPED", ftDateTime, 0}};
    engine.Driver().Databases["SALES"]["ITEMS.DB"] = table;
    TMxDataModel model;
    model.AddTable("SALES", "ITEMS.DB");
    ASSERT_EQ(model.Tables->Count(), 1);
    std::string letters;
    for (TDmField* field : *model.Tables->Items(0)->Fields) letters += field->ShortType;
    EXPECT_EQ(letters, "ANM@");
  }
  // The holder was destroyed at the block's closing brace.
  EXPECT_FALSE(Services().ShortType) << "a destroyed holder leaves no lookup behind";
}

// ---------------------------------------------------------------- dialects

TEST_F(ReferenceTablesTest, FindDatasourceIgnoresCaseDefaultsToStandardAndHasNoFallback) {
  TDbEngDatasourceList list(nullptr);
  list.LoadFromFile(InstallDir() + "/BDEDRIV.MXF");
  // Read from the build's datasource file.
  TDbEngDatasource* standard = list.FindDatasource("STANDARD");
  ASSERT_NE(standard, nullptr);
  // The empty name gives STANDARD, and names match in any case. An unknown name gives nullptr and
  // does not fall back to STANDARD.
  EXPECT_EQ(list.FindDatasource(""), standard);
  EXPECT_EQ(list.FindDatasource("standard"), standard);
  ASSERT_NE(list.FindDatasource("sqlite"), nullptr);
  EXPECT_EQ(list.FindDatasource("sqlite")->StoredName(), "SQLITE");
  EXPECT_EQ(list.FindDatasource("ORACLE"), nullptr);
  // The lookup switches the global NameLookupCaseSensitive off while it compares, and turns it
  // back on after.
  EXPECT_TRUE(NameLookupCaseSensitive) << "the switch is restored";

  TDbEngDatasourceList odbc(nullptr);
  odbc.LoadFromFile(InstallDir() + "/ODBCDRIV.MXF");
  for (const char* name : {"", "postgresql", "PostgreSQL Unicode", "POSTGRESQL ANSI", "sqlite3",
                           "SQLite", "mariadb unicode"})
    EXPECT_NE(odbc.FindDatasource(name), nullptr) << name;
  EXPECT_EQ(odbc.FindDatasource("PostgreSQL Unicode")->FieldQuoter, "\"");
  // The whole name must match, so a prefix finds nothing.
  EXPECT_EQ(odbc.FindDatasource("PostgreSQL Unicod"), nullptr);
}

TEST_F(ReferenceTablesTest, FindDatasourceRestoresTheCaseSwitchWhenTheLookupFails) {
  struct FailingDatasource : TDbEngDatasource {
    using TDbEngDatasource::TDbEngDatasource;
    // GetName throws mid-lookup, so the exception passes through FindDatasource, and the case
    // switch must still be restored.
    std::string GetName() const override { throw EMxException("name unavailable"); }
  };
  TDbEngDatasourceList list(nullptr);
  // The constructor registers the new object in the list, and the list deletes it when the list is
  // destroyed.
  new FailingDatasource(&list);  // owned by the list
  EXPECT_THROW(list.FindDatasource("STANDARD"), EMxException);
  EXPECT_TRUE(NameLookupCaseSensitive);
}

TEST_F(ReferenceTablesTest, DialectsMakeValidSqlOnTheirDatabases) {
  for (const char* file : {"BDEDRIV.MXF", "ODBCDRIV.MXF"}) {
    TDbEngDatasourceList list(nullptr);
    list.LoadFromFile(InstallDir() + "/" + file);
    // Each dialect file must contain STANDARD before its dialects are checked one by one.
    ASSERT_NE(list.FindDatasource("STANDARD"), nullptr) << file;
    for (TDbEngDatasource* dialect : list) {
      std::string where = std::string(file) + " " + dialect->StoredName();
      TSQLSyntaxProperties syntax;
      // SyntaxFromDatasource copies the dialect's description into a syntax record, which is what
      // these checks inspect.
      SyntaxFromDatasource(*dialect, syntax);
      // friendly result names keep spaces, accents, apostrophes and case: names between
      // double quotes, or backquotes on MariaDB, which reads double quotes as texts
      EXPECT_EQ(syntax.FieldQuoter, dialect->StoredName() == "MariaDB Unicode" ? "`" : "\"")
          << where;
      EXPECT_TRUE(syntax.SQLCapabilities.Contains(scQuoteAsField)) << where;
      EXPECT_FALSE(syntax.SQLCapabilities.Contains(scPrefixAsField)) << where;
      EXPECT_TRUE(syntax.SQLCapabilities.Contains(scPrefixSourceField)) << where;
      EXPECT_EQ(syntax.ConstantQuoter, "'") << where;
      EXPECT_EQ(syntax.SQLStringConcatOperator, "||") << where;
      // dates: every part the user types has its place in the literal's pattern
      for (const char* part : {"d", "m", "y"}) {
        EXPECT_NE(syntax.SQLDateEditor.find(part), std::string::npos) << where;
        std::string placeholder = std::string("%") + part;
        size_t at = syntax.SQLDateFormater.find(placeholder);
        EXPECT_NE(at, std::string::npos) << where;
        // Searching again from after the first match must fail, so each placeholder appears
        // exactly once in the date pattern.
        EXPECT_EQ(syntax.SQLDateFormater.find(placeholder, at + 1), std::string::npos) << where;
      }
      EXPECT_TRUE(syntax.SQLCapabilities.Contains(scQuoteDates)) << where;
      // the row limit formats with its one integer, and stays off
      EXPECT_EQ(Format(syntax.SQLLimitRowsSyntax, syntax.SQLLimitRowCount),
                "LIMIT " + std::to_string(syntax.SQLLimitRowCount))
          << where;
      EXPECT_GT(syntax.SQLLimitRowCount, 0) << where;
      // Every dialect has a positive row count and a pattern, but scLimitRows stays out of its
      // capabilities.
      EXPECT_FALSE(syntax.SQLCapabilities.Contains(scLimitRows)) << where;
    }
  }
}

TEST_F(ReferenceTablesTest, SyntaxRecordsCarryTheDescriptionAndCutTheOperatorToFive) {
  TDbEngDatasource dialect(nullptr);
  dialect.SetId(4);
  dialect.SetName("PG");
  dialect.ConstantQuoter = "'";
  dialect.FieldQuoter = "\"";
  dialect.SQLCapabilities = {scLimitRows, scQuoteAsField};
  dialect.SQLStringConcatOperator = "CONCAT";
  dialect.SQLDateEditor = "m-d-y";
  dialect.SQLDateFormater = "%m/%d/%y";
  dialect.SQLLimitRows = true;
  dialect.SQLLimitRowsSyntax = "LIMIT %d";
  dialect.SQLLimitRowCount = 50;
  TSQLSyntaxProperties syntax;
  SyntaxFromDatasource(dialect, syntax);
  // The concat operator is cut to five characters: "CONCAT" has six, so its last letter goes.
  EXPECT_EQ(syntax.SQLStringConcatOperator, "CONCA");
  EXPECT_EQ(syntax.ConstantQuoter, "'");
  EXPECT_EQ(syntax.FieldQuoter, "\"");
  EXPECT_EQ(syntax.SQLCapabilities, (TSetSQLCapabilities{scLimitRows, scQuoteAsField}));
  EXPECT_EQ(syntax.SQLDateEditor, "m-d-y");
  EXPECT_EQ(syntax.SQLDateFormater, "%m/%d/%y");
  EXPECT_EQ(syntax.SQLLimitRowsSyntax, "LIMIT %d");
  EXPECT_EQ(syntax.SQLLimitRowCount, 50);
  dialect.SQLStringConcatOperator = "ééééééé";  // characters, not bytes
  SyntaxFromDatasource(dialect, syntax);
  // Seven é are cut to five é. Each é takes two bytes in UTF-8, so a byte cut would give a
  // different result.
  EXPECT_EQ(syntax.SQLStringConcatOperator, "ééééé");
  dialect.SQLStringConcatOperator = "||";
  SyntaxFromDatasource(dialect, syntax);
  EXPECT_EQ(syntax.SQLStringConcatOperator, "||");

  // back into a description: Id, Name and SQLLimitRows stay
  TDbEngDatasource target(nullptr);
  // The target's Id, name and SQLLimitRows are set beforehand to show that SyntaxToDatasource
  // leaves them alone.
  target.SetId(9);
  target.SetName("KEEP");
  target.SQLLimitRows = false;
  syntax.SQLLimitRowCount = 75;
  // The other properties come from the syntax record: a row count of 75, the "||" left by the last
  // conversion, and the capabilities, date pattern and quoter.
  SyntaxToDatasource(target, syntax);
  EXPECT_EQ(target.Id(), 9);
  EXPECT_EQ(target.StoredName(), "KEEP");
  EXPECT_FALSE(target.SQLLimitRows);
  EXPECT_EQ(target.SQLLimitRowCount, 75);
  EXPECT_EQ(target.SQLStringConcatOperator, "||");
  EXPECT_EQ(target.SQLCapabilities, syntax.SQLCapabilities);
  EXPECT_EQ(target.SQLDateFormater, "%m/%d/%y");
  EXPECT_EQ(target.FieldQuoter, "\"");
}

TEST_F(ReferenceTablesTest, DatasourceAssignCopiesIdNameAndTheNineProperties) {
  TDbEngDatasource source(nullptr);
  source.SetId(3);
  source.SetName("SQLITE");
  source.ConstantQuoter = "'";
  source.FieldQuoter = "\"";
  source.SQLCapabilities = {scCreateViews};
  source.SQLStringConcatOperator = "||";
  source.SQLDateEditor = "d/m/y";
  source.SQLDateFormater = "%y-%m-%d";
  source.SQLLimitRows = true;
  source.SQLLimitRowsSyntax = "LIMIT %d";
  source.SQLLimitRowCount = 10;
  TDbEngDatasource copy(nullptr);
  copy.Assign(&source);
  // Equal streamed bytes show the copy matches the source on every stored property.
  EXPECT_EQ(StreamBytes(copy), StreamBytes(source));
  EXPECT_EQ(copy.Id(), 3);
  EXPECT_TRUE(copy.SQLLimitRows);
  TDbEngDatasource fresh(nullptr);
  // A new description starts with no capabilities, no row limit and a count of 0.
  EXPECT_TRUE(fresh.SQLCapabilities.Empty());
  EXPECT_FALSE(fresh.SQLLimitRows);
  EXPECT_EQ(fresh.SQLLimitRowCount, 0);
}

// ---------------------------------------------------------------- LoadReferenceTables

TEST_F(ReferenceTablesTest, LoadFillsTheTotalsAndLoadsInOrder) {
  CopyInstallation();
  std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
  std::string cataloguePath;
  // The callback runs when the catalogue is read. By then the field types and operators are
  // already loaded, and the global dialects are still empty, because they are read after the
  // catalogue.
  services_->LoadDestinationCatalogue = [&](const std::string& path) {
    cataloguePath = path;
    // the four tables are there, the dialects come after the catalogue
    EXPECT_GT(holder->FldTypes->Count(), 0);
    EXPECT_GT(holder->FormulaOperator->Count(), 0);
    EXPECT_EQ(DbEngDatasources().Count(), 0);
  };
  holder->LoadReferenceTables();
  // The catalogue's path is built from the program directory, which here is root_.
  EXPECT_EQ(cataloguePath, root_ + "/BDEDST32.MXF");
  std::vector<std::string> totals;
  for (int i = 0; i < holder->TotalList.Count(); ++i) totals.push_back(holder->TotalList[i]);
  // The six totals are filled in this fixed order by the load itself, since none of the copied
  // files was consulted for them.
  EXPECT_EQ(totals,
            (std::vector<std::string>{"count", "count all", "average", "sum", "min", "max"}));
  EXPECT_NE(DbEngDatasources().FindDatasource("SQLITE"), nullptr);

  // A second load replaces the tables rather than adding to them: still six totals, and as many
  // filter pairs as the file holds.
  holder->LoadReferenceTables();  // again: the same content, not twice
  EXPECT_EQ(holder->TotalList.Count(), 6);
  TFilterCheckList pairs(nullptr);
  pairs.LoadFromFile(root_ + "/FILCHECK.MXF");
  EXPECT_EQ(holder->FilterCheck->Count(), pairs.Count());
}

// Which tables hold rows after a load, in load order. The root's FORCHECK.MXF is given
// one row so that its loading shows.
std::vector<bool> LoadedTables(const TMxQueryGlobal& holder) {
  // The order follows the load: FILCHECK, FORCHECK, OPER, FLDTYPES, then the datasources.
  return {holder.FilterCheck->Count() > 0, holder.FormulaCheck->Count() > 0,
          holder.FormulaOperator->Count() > 0, holder.FldTypes->Count() > 0,
          DbEngDatasources().Count() > 0};
}

void WriteFormulaCheckWithOneRow(const std::string& path) {
  // The generated FORCHECK.MXF has no rows, so this one-row file makes the formula check's loading
  // visible in LoadedTables.
  TFormulaCheckList rows(nullptr);
  TFormulaCheckItem* row = rows.Add();
  row->Test = "A";
  row->Result = "B";
  rows.SaveToFile(path);
}

TEST_F(ReferenceTablesTest, AFailingFileStopsTheLoadAndLeavesTheLaterTablesEmpty) {
  const char* const order[] = {"FILCHECK.MXF", "FORCHECK.MXF", "OPER.MXF", "FLDTYPES.MXF",
                               "BDEDRIV.MXF"};
  // Each stage of the load is failed in turn, either with its file removed or with its file
  // overwritten by text that is not an object stream.
  for (size_t failing = 0; failing < std::size(order); ++failing) {
    for (bool missing : {true, false}) {
      // without OPER.MXF there is no installation (WithoutInstallation tests that)
      if (missing && std::string(order[failing]) == "OPER.MXF") continue;
      SCOPED_TRACE(std::string(order[failing]) + (missing ? " missing" : " damaged"));
      // Each case starts from a fresh root so that the previous case's broken file cannot carry
      // over.
      fs::remove_all(root_);
      fs::create_directory(root_);
      CopyInstallation({"FORCHECK.MXF"});
      WriteFormulaCheckWithOneRow(root_ + "/FORCHECK.MXF");
      std::string path = root_ + "/" + order[failing];
      if (missing)
        fs::remove(path);
      else
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "not an object stream";
      std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
      // The dialect list is global, so it is emptied before each case. Otherwise an earlier case's
      // load would look like a loaded fifth table.
      DbEngDatasources().Clear();
      bool catalogueAsked = false;
      services_->LoadDestinationCatalogue = [&](const std::string&) { catalogueAsked = true; };
      std::string message;
      try {
        holder->LoadReferenceTables();
        ADD_FAILURE() << "the load went through";
      } catch (const std::exception& error) {
        message = ExceptionMessage(error);
      }
      // A missing file's message names its full path, while a damaged file need only raise some
      // message.
      if (missing) {
        EXPECT_NE(message.find("Impossible d'ouvrir le fichier \"" + path + "\""),
                  std::string::npos)
            << message;
      } else {
        EXPECT_FALSE(message.empty());
      }
      std::vector<bool> expected;
      // Only the tables before the failing one hold rows. Example: with OPER.MXF damaged (failing
      // = 2) the result is {true, true, false, false, false}.
      for (size_t i = 0; i < std::size(order); ++i) expected.push_back(i < failing);
      EXPECT_EQ(LoadedTables(*holder), expected);
      // The catalogue is asked only when the datasource file fails, so it is read after FLDTYPES
      // and before the dialects.
      EXPECT_EQ(catalogueAsked, failing == 4);
      // The totals are in place even when the very first file fails.
      EXPECT_EQ(holder->TotalList.Count(), 6);
    }
  }
}

TEST_F(ReferenceTablesTest, AFailingCatalogueLeavesTheDialectsEmpty) {
  CopyInstallation();
  std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
  // A leftover dialect is planted to show that the failed load still empties the global list.
  DbEngDatasources().Add()->SetName("LEFT OVER");
  services_->LoadDestinationCatalogue = [](const std::string& path) {
    throw EFOpenError("Impossible d'ouvrir le fichier \"" + path + "\"");
  };
  // The catalogue's exception reaches the caller with its own type. The four tables are loaded by
  // then, as FldTypes shows.
  EXPECT_THROW(holder->LoadReferenceTables(), EFOpenError);
  EXPECT_GT(holder->FldTypes->Count(), 0);
  EXPECT_EQ(DbEngDatasources().Count(), 0);
}

class WithoutInstallation : public ReferenceTablesTest {
 protected:
  // With the program directory empty, the root configuration file missing and the environment
  // variable unset, no installation can be found. The current directory is saved so TearDown can
  // restore it.
  void SetUp() override {
    ReferenceTablesTest::SetUp();
    empty_ = MakeTempDirectory();
    SetProgramDir(empty_);  // no OPER.MXF there, nor anywhere else
    SetRootDirConfFile(empty_ + "/missing.conf");
    ::unsetenv("SORBELIN_ROOTDIR");
    previousDir_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(previousDir_);
    // The variable is set back only if it had a value before, so an unset variable stays unset.
    if (previousRootEnv_) ::setenv("SORBELIN_ROOTDIR", previousRootEnv_->c_str(), 1);
    SetRootDirConfFile("");
    fs::remove_all(empty_);
    ReferenceTablesTest::TearDown();
  }
  std::string empty_;
  fs::path previousDir_;
  // This initializer runs when the fixture is constructed, before SetUp unsets the variable.
  std::optional<std::string> previousRootEnv_ = [] {
    const char* value = std::getenv("SORBELIN_ROOTDIR");
    return value ? std::optional<std::string>(value) : std::nullopt;
  }();
};

TEST_F(WithoutInstallation, NamesAreTakenFromTheCurrentDirectoryAfterAWarningForEachFile) {
  // With no installation found, the bare file names resolve against the current directory, so
  // root_ is made current.
  CopyInstallation();  // into root_, which is made the current directory
  fs::current_path(root_);
  TRecordingMessages messages;
  std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
  std::string cataloguePath;
  services_->LoadDestinationCatalogue = [&](const std::string& path) { cataloguePath = path; };
  holder->LoadReferenceTables();
  EXPECT_EQ(cataloguePath, "BDEDST32.MXF");
  // FORCHECK.MXF is the generated, empty file here, so its table stays empty.
  EXPECT_EQ(LoadedTables(*holder), (std::vector<bool>{true, false, true, true, true}));
  // said once, not once for every file looked for
  ASSERT_EQ(messages.warnings.size(), 1u);
  EXPECT_EQ(messages.warnings[0].rfind("Aucune installation de Sorbelin n'a été trouvée", 0), 0u)
      << messages.warnings[0];
}

TEST_F(WithoutInstallation, AMissingFileIsNamedWithoutDirectory) {
  // The current directory is empty, so the first file, FILCHECK.MXF, fails and is named without a
  // directory.
  fs::current_path(empty_);
  TRecordingMessages messages;
  std::unique_ptr<TMxQueryGlobal> holder = EmbeddedEngineHolder();
  try {
    holder->LoadReferenceTables();
    ADD_FAILURE() << "the load went through";
  } catch (const std::exception& error) {
    std::string message = ExceptionMessage(error);
    EXPECT_NE(message.find("Impossible d'ouvrir le fichier \"FILCHECK.MXF\""), std::string::npos)
        << message;
  }
  EXPECT_EQ(messages.warnings.size(), 1u);
}

// ---------------------------------------------------------------- the holder

TEST_F(ReferenceTablesTest, TheHolderAsksTheEngineForItsTwoFileNames) {
  // The fake driver class accepts only the engine name QD32REFTEST and supplies the two file
  // names. Finding them in the holder shows that "-dbeng REFTEST" reached the driver classes in
  // that form.
  services_->DriverClasses.push_back(
      {"TReferenceTestDriver", [](const std::string& engine) { return engine == "QD32REFTEST"; },
       nullptr, [] { return std::string("REFDRIV.MXF"); },
       [] { return std::string("REFDST.MXF"); }});
  std::vector<std::string> previousArguments = CommandLineArgs();
  SetCommandLine(std::vector<std::string>{"-dbeng", "REFTEST"});
  EXPECT_EQ(QueryGlobal(), nullptr) << "none until the start creates it";
  TMxQueryGlobal& holder = CreateQueryGlobal();
  // The command line is restored as soon as the holder exists, because the names have already been
  // taken.
  SetCommandLine(previousArguments);
  EXPECT_EQ(QueryGlobal(), &holder);
  EXPECT_EQ(holder.Owner(), nullptr);
  const TReferenceFileNames& names = holder.FileNames();
  EXPECT_EQ(names.Datasources, "REFDRIV.MXF");
  EXPECT_EQ(names.Destinations, "REFDST.MXF");
  // The other four names are fixed, whatever the engine.
  EXPECT_EQ(names.FieldTypes, "FLDTYPES.MXF");
  EXPECT_EQ(names.Operators, "OPER.MXF");
  EXPECT_EQ(names.FormulaCheck, "FORCHECK.MXF");
  EXPECT_EQ(names.FilterCheck, "FILCHECK.MXF");
  EXPECT_EQ(holder.TotalList.Count(), 0) << "filled by LoadReferenceTables";
  DestroyQueryGlobal();
  EXPECT_EQ(QueryGlobal(), nullptr);
}

TEST_F(ReferenceTablesTest, TheHolderPublishesItsTablesForTheTools) {
  // The published properties, in this order, are what the tools see of the holder.
  const TMxClass& cls = TMxQueryGlobal::StaticClass();
  std::vector<std::string> names;
  for (const TPropInfo* property : cls.Properties()) names.push_back(property->Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Id", "Name", "TotalList", "FormulaCheck", "FilterCheck",
                                      "FormulaOperator", "FldTypes", "PrivateQueryPath"}));
  for (const char* list : {"TFormulaCheckList", "TFilterCheckList", "TFormulaOperatorList",
                           "TFieldTypeList", "TDbEngDatasourceList"}) {
    // Each list class must be registered and able to create its rows, so that loading a file can
    // build them.
    const TMxClass* found = TMxClass::Find(list);
    ASSERT_NE(found, nullptr) << list;
    EXPECT_TRUE(found->IsList());
    ASSERT_NE(found->ItemClass(), nullptr);
    EXPECT_TRUE(found->ItemClass()->CanCreate()) << list;
  }
}

}  // namespace
}  // namespace sorbelin::testing
