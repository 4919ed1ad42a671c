// The text file destination as the programs see it: QD32LIST loaded from the installation
// directory, its properties reached through their published declarations, its files
// written from small datasets held in memory (and one generated row by row).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "destinations/MxDest.h"
#include "drivers/MxLoaders.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "plugins/textfile/TextFileWindow.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/DestinationTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The "BinProp" block of the default properties, as written before files could name their
// character set: queries that keep the default must stay byte for byte the same.
const std::string kDefaultPropertiesBlock(
    "\xFF\n\0TMXASCIIPROPERTIES\0\x30\x10Z\0\0\0TPF0\x12TMxAsciiProperties\0"
    "\vAsciiFormat\a\vafDelimited\tDelimitor\x06\x01\"\tSeparator\x06\x01;"
    "\vFieldsTitle\t\0\0",
    0x76);

const std::vector<Column> kNameQty = {{"NAME", "ALPHA", 5}, {"QTY", "NUMBER", 5}};

// Reads the whole file in binary mode, so CR LF pairs and NUL bytes come back exactly as written.
// A file that cannot be opened yields an empty string, which is how the tests tell that a dump
// wrote nothing.
std::string ReadFile(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Truncates on open, so a shorter content fully replaces a longer file left by an earlier step of
// the same test.
void WriteFile(const std::string& fileName, const std::string& bytes) {
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// Reads a delimited file back: lines end with CR LF, every value is enclosed in the
// delimiter, a doubled delimiter inside stands for one. Values come back as UTF-8.
std::vector<std::vector<std::string>> ReadDelimited(const std::string& bytes, char delimiter,
                                                    char separator) {
  // Walks the bytes with one cursor: each outer pass reads one line, each inner pass one value.
  // Every read goes through at(), so truncated input throws out_of_range instead of reading past
  // the end. An empty input gives no lines. For example, "a""b";"x" followed by CR LF gives the
  // values a"b and x.
  std::vector<std::vector<std::string>> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::vector<std::string> values;
    for (;;) {
      // A value must open with the delimiter. An unquoted value is a format error here, not an
      // empty value.
      if (bytes.at(pos) != delimiter) throw std::runtime_error("value without delimiter");
      ++pos;
      std::string value;
      for (;;) {
        char c = bytes.at(pos++);
        if (c != delimiter) {
          value += c;
        } else if (pos < bytes.size() && bytes[pos] == delimiter) {
          value += c;
          ++pos;
        } else {
          break;
        }
      }
      // The file holds code page 1252 by default, so each value is converted back before the tests
      // compare it with their UTF-8 source rows.
      values.push_back(Cp1252ToUtf8(value));
      // After a value comes either the separator, which starts the next value of the same line, or
      // CR LF, which ends the line.
      if (bytes.at(pos) == separator) {
        ++pos;
        continue;
      }
      // compare() gives a non-zero result when fewer than two bytes remain, so a missing final
      // line end is reported as a format error.
      if (bytes.compare(pos, 2, "\r\n") != 0) throw std::runtime_error("line without CR LF");
      pos += 2;
      break;
    }
    lines.push_back(std::move(values));
  }
  return lines;
}

// Looks up the enumeration's ordinal by name through the published property type, so tests need
// not hard-code 0 or 1. For example, afFixedSize gives 1, as the property test checks.
long long FormatValue(const TPersistent& object, const char* valueName) {
  return Prop(object, "AsciiFormat").Type->IndexOf(valueName);
}

// A stand-in for the properties window the programs register for the destination.
void RegisterTextFileWindow(
    TMxServices& services,
    std::function<bool(TTextFileChoice&, const TTextFilePreview&, bool sampleRows)> window) {
  // Adapts a plain callback to the window request the destination sends. The lambda takes
  // ownership of the callback by move, so it outlives this function. The callback's result is the
  // window's answer: true keeps the edited choice, false leaves the properties as they were.
  RegisterDestinationWindow<TTextFileWindowRequest>(
      services, kTextFileLibrary, kTextFileDestination,
      [window = std::move(window)](TTextFileWindowRequest& request) {
        return window(request.Choice, request.Preview, request.SampleRows);
      });
}

// Each test gets a freshly resolved driver, its own default properties and an empty temporary
// directory. Errors and warnings that the destination reports during the test are collected in
// messages_.
class AsciiDestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program directory must be set before the driver is resolved, so that the loader looks
    // for QD32LIST.so in the installation directory.
    SetProgramDir(InstallDir());
    ASSERT_TRUE(fs::exists(InstallDir() + "/QD32LIST.so")) << "build the target QD32LIST";
    // The resolved driver is owned by the fixture. Properties created by it are handed back to the
    // same driver when the test ends.
    driver_.reset(ResolveDestDriver("QD32LIST", "Ascii"));
    ASSERT_NE(driver_, nullptr);
    properties_.reset(driver_->CreateProperties());
    ASSERT_NE(properties_, nullptr);
    dir_ = MakeTempDirectory();
  }
  void TearDown() override {
    // Properties go back through the driver's FreeProperties rather than the smart pointer's
    // delete. This happens before the driver itself is released, since that call needs the driver.
    if (driver_ && properties_) driver_->FreeProperties(properties_.release());
    driver_.reset();
    fs::remove_all(dir_);
    // Resets the global open command and program directory, so the View test's opener and the
    // installation path do not reach later tests.
    SetOpenCommand("");
    SetProgramDir("");
  }

  // Switches the layout to fixed-size columns, looking the value up by its name.
  void UseFixed() { Set(*properties_, "AsciiFormat", FormatValue(*properties_, "afFixedSize")); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The dump's file, read back; empty when it was not written.
  std::string DumpToText(TIMxDataset& dataset, const std::string& name = "out.TXT") {
    driver_->Dump(properties_.get(), Path(name), &dataset);
    return ReadFile(Path(name));
  }
  // Lists the temporary directory sorted by name. The failure tests use it to show that no partial
  // or temporary file remains beside the destination.
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Records each error and warning the destination reports while the fixture lives. The tests
  // check their count and their text.
  TRecordingMessages messages_;
  std::unique_ptr<TIMxDestDriver> driver_;
  std::unique_ptr<TIMxDestProperties> properties_;
  std::string dir_;
};

// ---------------------------------------------------------------- the library

TEST_F(AsciiDestinationTest, TheLibraryAnswersOnlyTheAsciiDestination) {
  // The loader is found among the libraries already loaded, because SetUp resolved the driver from
  // QD32LIST.
  auto* loader = dynamic_cast<TMxDllLoader*>(LoadedLibraries().FindLoader("QD32LIST"));
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->DllName(), "QD32LIST");
  EXPECT_EQ(loader->DllDescription(), "ASCII Export Interface");
  EXPECT_EQ(loader->DllVersion(), SORBELIN_VERSION);
  // The same library asked with a lower-case name must give no driver.
  std::unique_ptr<TIMxDestDriver> other(ResolveDestDriver("QD32LIST", "ascii"));
  EXPECT_EQ(other, nullptr) << "destination names are matched exactly";
  std::unique_ptr<TIMxDestDriver> none(ResolveDestDriver("QD32LIST", "Excel"));
  EXPECT_EQ(none, nullptr);
  EXPECT_STREQ(driver_->ClassName(), "TMxAsciiDestDriver");
}

TEST_F(AsciiDestinationTest, PropertiesArePublishedInOrderWithTheirDefaults) {
  EXPECT_STREQ(properties_->ClassName(), "TMxAsciiProperties");
  // Object streams look the class up by its registered name, so Find must return the same class
  // object that the instance reports.
  EXPECT_EQ(TMxClass::Find("TMxAsciiProperties"), &properties_->ClassType())
      << "object streams find the class by name";
  EXPECT_TRUE(properties_->InheritsFrom(TIMxDestProperties::StaticClass()));

  // Only the last five published properties are checked, because the base class may publish others
  // before them. The ASSERT_GE keeps the unsigned subtraction all.size() - 5 from wrapping on a
  // short list.
  const auto& all = properties_->ClassType().Properties();
  ASSERT_GE(all.size(), 5u);
  std::vector<std::string> lastFive;
  for (size_t i = all.size() - 5; i < all.size(); ++i) lastFive.push_back(all[i]->Name);
  EXPECT_EQ(lastFive, (std::vector<std::string>{"AsciiFormat", "Delimitor", "Separator",
                                                "FieldsTitle", "Encoding"}));
  EXPECT_EQ(Prop(*properties_, "Encoding").Type->TypeName(), "TTextEncoding");
  EXPECT_EQ(Prop(*properties_, "AsciiFormat").Type->TypeName(), "TAsciiFormat");
  EXPECT_EQ(Prop(*properties_, "AsciiFormat").Type->NameOf(0), "afDelimited");
  EXPECT_EQ(Prop(*properties_, "AsciiFormat").Type->NameOf(1), "afFixedSize");
  EXPECT_EQ(Prop(*properties_, "Delimitor").Kind, TPropKind::pkChar);
  EXPECT_EQ(Prop(*properties_, "Separator").Kind, TPropKind::pkChar);

  // The defaults: delimited layout, double-quote delimiter, semicolon separator, titles on.
  EXPECT_EQ(Get(*properties_, "AsciiFormat"), 0);
  EXPECT_EQ(Get(*properties_, "Delimitor"), '"');
  EXPECT_EQ(Get(*properties_, "Separator"), ';');
  EXPECT_EQ(Get(*properties_, "FieldsTitle"), 1);
  // Properties report data even when they hold nothing but defaults.
  EXPECT_TRUE(properties_->HasData());
}

TEST_F(AsciiDestinationTest, PropertiesSurviveTheirBufferAndTheirClone) {
  UseFixed();
  Set(*properties_, "Delimitor", '\'');
  Set(*properties_, "Separator", '\t');
  Set(*properties_, "FieldsTitle", 0);

  uint8_t* buffer = nullptr;
  size_t size = 0;
  // SaveToBuffer allocates the buffer itself. It is released with the same object's FreeBuffer
  // once the copy has been loaded from it, and the loaded values are checked only after that
  // release.
  properties_->SaveToBuffer(buffer, size);
  ASSERT_NE(buffer, nullptr);
  ASSERT_GT(size, 0u);
  std::unique_ptr<TIMxDestProperties> loaded(driver_->CreateProperties());
  loaded->LoadFromBuffer(buffer, size);
  properties_->FreeBuffer(buffer, size);

  std::unique_ptr<TIMxDestProperties> clone(properties_->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->ClassName(), "TMxAsciiProperties");
  EXPECT_TRUE(clone->HasData());
  // Both copies must carry all four changed settings: one made through the buffer, one through
  // Clone.
  for (TIMxDestProperties* copy : {loaded.get(), clone.get()}) {
    EXPECT_EQ(Get(*copy, "AsciiFormat"), 1);
    EXPECT_EQ(Get(*copy, "Delimitor"), '\'');
    EXPECT_EQ(Get(*copy, "Separator"), '\t');
    EXPECT_EQ(Get(*copy, "FieldsTitle"), 0);
  }
  // Changing the clone after the copy must leave the original's separator untouched.
  Set(*clone, "Separator", ',');
  EXPECT_EQ(Get(*properties_, "Separator"), '\t') << "the clone is independent";
  driver_->FreeProperties(loaded.release());
  driver_->FreeProperties(clone.release());
}

TEST_F(AsciiDestinationTest, StepItemsStoreTheSettingsInTheirBinProp) {
  // Registers a catalogue entry for the text destination: file output, extension TXT, library
  // QD32LIST. The step's destination item reaches the driver through this entry.
  TDestinationItem* entry = DestinationCatalogue().Add();
  entry->SetName("Ascii");
  entry->Output = doFile;
  entry->Extension = "TXT";
  entry->DllName = "QD32LIST";
  TMxItem step(nullptr);
  std::unique_ptr<TQueryDestinationList> list(
      DestinationCatalogue().CreateQueryDestinations(&step));
  TQueryDestinationItem* item = list->FindByName("Ascii");
  ASSERT_NE(item, nullptr);
  // The file name is given without extension. The dump below writes sales.TXT, with the extension
  // taken from the catalogue entry.
  item->FileName = Path("sales");
  item->GetDestination();
  Set(*item->Properties(), "Separator", ',');
  Set(*item->Properties(), "FieldsTitle", 0);

  // The destination list goes through a stream in memory and is read back into a new list. The
  // position is reset first, so that loading starts at the first byte.
  std::vector<uint8_t> stream = StreamBytes(*list);
  std::unique_ptr<TQueryDestinationList> read(new TQueryDestinationList(&step));
  TMemoryStream memory(stream);
  memory.SetPosition(0);
  read->LoadFromStream(memory);
  TQueryDestinationItem* back = read->FindByName("Ascii");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Properties(), nullptr);
  EXPECT_EQ(Get(*back->Properties(), "Separator"), ',');
  EXPECT_EQ(Get(*back->Properties(), "FieldsTitle"), 0);

  // The step's own run reaches the library's dump with the catalogue's extension.
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  // Separator ',' and titles off give a single line with no title line, which shows that the
  // settings read back are the ones used.
  back->Dump(dataset.get());
  EXPECT_EQ(ReadFile(Path("sales.TXT")), "\"Smith\",\"3\"\r\n");
  // Both lists are released before the global catalogue is destroyed, and the catalogue is
  // destroyed so later tests do not see the entry.
  read.reset();
  list.reset();
  DestroyDestinationCatalogue();
}

// ---------------------------------------------------------------- delimited and fixed files

TEST_F(AsciiDestinationTest, DelimitedFileWithTitles) {
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  EXPECT_EQ(DumpToText(*dataset), "\"NAME\";\"QTY\"\r\n\"Smith\";\"3\"\r\n");
  // The dump positions the dataset on its first row exactly once.
  EXPECT_EQ(dataset->FirstCalls, 1);
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(AsciiDestinationTest, OtherDelimiterAndSeparatorWithoutTitles) {
  Set(*properties_, "Delimitor", '\'');
  Set(*properties_, "Separator", '|');
  Set(*properties_, "FieldsTitle", 0);
  auto dataset = Rows(kNameQty, {{"Smith", "3"}, {"Jones", "12"}});
  // Both the changed delimiter and the changed separator show up, and no title line is written.
  EXPECT_EQ(DumpToText(*dataset), "'Smith'|'3'\r\n'Jones'|'12'\r\n");
}

// With no rows, only a delimited file with titles holds anything: its title line. A fixed-size
// file never has titles, so it stays empty. In every case the file is still created.
TEST_F(AsciiDestinationTest, AResultWithoutRows) {
  struct Case {
    const char* Format;
    bool Titles;
    std::string Expected;
  };
  const Case cases[] = {
      {"afDelimited", true, "\"NAME\";\"QTY\"\r\n"},
      {"afDelimited", false, ""},
      {"afFixedSize", true, ""},
      {"afFixedSize", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + (c.Titles ? " with titles" : " without titles"));
    Set(*properties_, "AsciiFormat", FormatValue(*properties_, c.Format));
    Set(*properties_, "FieldsTitle", c.Titles);
    auto dataset = Rows(kNameQty, {});
    // The file is removed before each case, so the existence check proves this case created it.
    fs::remove(Path("empty.TXT"));
    driver_->Dump(properties_.get(), Path("empty.TXT"), dataset.get());
    EXPECT_TRUE(fs::exists(Path("empty.TXT"))) << "the file exists even when empty";
    EXPECT_EQ(ReadFile(Path("empty.TXT")), c.Expected);
  }
  EXPECT_TRUE(messages_.errors.empty());
}

// In fixed-size layout, ALPHA values are padded on the right and every other type on the left, up
// to the column's width. Longer values are written whole, and the width counts characters of the
// file's character set. For example, ALPHA width 5 with "ab" gives "ab" and three spaces.
TEST_F(AsciiDestinationTest, FixedSizeValuesArePaddedToTheirWidth) {
  struct Case {
    std::string TypeName;
    int Width;
    std::string Value, Expected;
  };
  const Case cases[] = {
      {"ALPHA", 5, "ab", "ab   "},   // text: on the left
      {"NUMBER", 5, "42", "   42"},  // anything else: on the right
      {"DATE", 10, "2024-01-31", "2024-01-31"},
      {"ALPHA", 5, "abcdefg", "abcdefg"},  // longer than the width: written whole
      {"NUMBER", 5, "1234567", "1234567"},
      {"ALPHA", 0, "x", "x"},
      {"ALPHA", 3, "", "   "},
      {"alpha", 5, "ab", "   ab"},                      // the type name is matched exactly
      {"ALPHA", 4, "\xC3\xA9t\xC3\xA9", "\xE9t\xE9 "},  // width counts characters of the file
  };
  // Fixed layout is set once, since every case below uses it.
  UseFixed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.TypeName + " " + std::to_string(c.Width) + " " + c.Value);
    // Each case builds a one-column dataset, so a line holds exactly that padded value.
    auto dataset = Rows({{"F", c.TypeName, c.Width}}, {{c.Value}});
    EXPECT_EQ(DumpToText(*dataset), c.Expected + "\r\n");
  }
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(AsciiDestinationTest, FixedSizeLinesJoinValuesAndNeverHaveTitles) {
  UseFixed();
  for (bool titles : {true, false}) {
    Set(*properties_, "FieldsTitle", titles);
    auto dataset = Rows(kNameQty, {{"ab", "42"}, {"Smithers", "3"}});
    // Values are joined with no separator. For example, "ab" padded to 5 plus "42" right-aligned
    // in 5 gives "ab", six spaces, "42". "Smithers" is longer than 5, so it is written whole
    // before "    3". The same bytes come out whether or not titles are asked for.
    EXPECT_EQ(DumpToText(*dataset), "ab      42\r\nSmithers    3\r\n");
  }
}

TEST_F(AsciiDestinationTest, TheDelimiterInsideAValueIsDoubledAndReadsBack) {
  // The column name itself holds the delimiter, so the title line must escape it too.
  const std::vector<Column> columns = {{"SAY \"HI\"", "ALPHA", 10}, {"B", "ALPHA", 10}};
  const std::vector<std::vector<std::string>> rows = {
      {"a\"b", "\"\""}, {"plain", "x;y"}, {"", "caf\xC3\xA9 \"chez moi\""}};
  auto dataset = Rows(columns, rows);
  std::string text = DumpToText(*dataset);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "\"SAY \"\"HI\"\"\";\"B\"");
  // A value made only of two delimiters becomes six: the opening one, each inner one doubled, the
  // closing one.
  EXPECT_NE(text.find("\"a\"\"b\";\"\"\"\"\"\"\r\n"), std::string::npos) << text;

  // Four lines come back: the title line and the three rows. Reading back through code page 1252
  // restores the accented row to its UTF-8 source bytes.
  auto lines = ReadDelimited(text, '"', ';');
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"SAY \"HI\"", "B"}));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(lines[i + 1], rows[i]);

  // Another delimiter is doubled the same way; the usual one then stays single.
  Set(*properties_, "Delimitor", '\'');
  // Titles are turned off so the second file holds only the one row.
  Set(*properties_, "FieldsTitle", 0);
  auto again = Rows({{"A", "ALPHA", 10}}, {{"it's \"so\""}});
  std::string other = DumpToText(*again, "other.TXT");
  // With a single quote as delimiter, only single quotes are doubled. The double quotes inside the
  // value stay as they are.
  EXPECT_EQ(other, "'it''s \"so\"'\r\n");
  EXPECT_EQ(ReadDelimited(other, '\'', ';').at(0).at(0), "it's \"so\"");
}

TEST_F(AsciiDestinationTest, ANulInsideAValueKeepsWhatFollows) {
  Set(*properties_, "FieldsTitle", 0);
  // The value holds a NUL byte in the middle, five bytes in all. Its length is given explicitly,
  // since a C string would stop at the NUL.
  std::string value("ab\0cd", 5);
  auto dataset = Rows({{"A", "ALPHA", 10}}, {{value}});
  // The whole value is kept in the delimited file. In the fixed file below, the same five bytes
  // are padded with five spaces to width 10.
  EXPECT_EQ(DumpToText(*dataset), std::string("\"ab\0cd\"\r\n", 9));
  UseFixed();
  EXPECT_EQ(DumpToText(*dataset, "fixed.TXT"), std::string("ab\0cd     \r\n", 12));
}

TEST_F(AsciiDestinationTest, TextsAreWrittenInCodePage1252) {
  auto dataset = Rows({{"PR\xC3\x89NOM", "ALPHA", 10}}, {{"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"}});
  // UTF-8 input, in both the title and the value, is written as single code page 1252 bytes.
  EXPECT_EQ(DumpToText(*dataset), "\"PR\xC9NOM\"\r\n\"\xE9t\xE9 \x80\"\r\n");
}

// ---------------------------------------------------------------- failures

TEST_F(AsciiDestinationTest, AValueOutsideCodePage1252RefusesTheDump) {
  // The second row holds a value code page 1252 cannot represent. The whole dump is refused: no
  // file, no temporary file, and a single error naming the column, the code point, the row ("ligne
  // 2", the second row of data) and the Dump operation.
  auto dataset = Rows(kNameQty, {{"Smith", "3"}, {"\xE6\xBC\xA2", "4"}});
  EXPECT_EQ(DumpToText(*dataset), "");
  EXPECT_FALSE(fs::exists(Path("out.TXT")));
  EXPECT_TRUE(DirectoryEntries().empty()) << "no temporary file is left either";
  ASSERT_EQ(messages_.errors.size(), 1u);
  const std::string& message = messages_.errors[0];
  EXPECT_NE(message.find("NAME"), std::string::npos) << message;
  EXPECT_NE(message.find("U+6F22"), std::string::npos) << message;
  EXPECT_NE(message.find("ligne 2"), std::string::npos) << message;
  EXPECT_NE(message.find("Dump"), std::string::npos) << message;
}

TEST_F(AsciiDestinationTest, AColumnNameOutsideCodePage1252RefusesTheDump) {
  // The same refusal applies to a column name that cannot be represented, because a delimited file
  // writes the names as titles.
  auto dataset = Rows({{"\xE6\xBC\xA2", "ALPHA", 5}}, {{"x"}});
  EXPECT_EQ(DumpToText(*dataset), "");
  EXPECT_TRUE(DirectoryEntries().empty());
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("\xE6\xBC\xA2"), std::string::npos) << messages_.errors[0];
  // A fixed-size file has no titles, so the same column name does no harm there.
  UseFixed();
  // The fixed layout writes no titles, so the one value comes out as "x" padded to width 5.
  EXPECT_EQ(DumpToText(*dataset), "x    \r\n");
}

TEST_F(AsciiDestinationTest, AnExistingFileIsReplacedWithItsPermissions) {
  // The existing file is 1000 bytes with mode 0640. After the dump it holds only the new content,
  // keeps mode 0640, and is the only entry in the directory.
  WriteFile(Path("out.TXT"), std::string(1000, 'z'));
  ::chmod(Path("out.TXT").c_str(), 0640);
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  EXPECT_EQ(DumpToText(*dataset), "\"NAME\";\"QTY\"\r\n\"Smith\";\"3\"\r\n");
  EXPECT_EQ(fs::status(Path("out.TXT")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"out.TXT"});
}

TEST_F(AsciiDestinationTest, ANewFileGetsTheUsualPermissions) {
  // umask can only be read by setting it, so it is set to 0 and immediately restored to the value
  // returned.
  mode_t mask = ::umask(0);
  ::umask(mask);
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  DumpToText(*dataset);
  struct stat status;
  ASSERT_EQ(::stat(Path("out.TXT").c_str(), &status), 0);
  // A new file gets 0666 minus the umask. For example, a mask of 022 gives 0644.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(AsciiDestinationTest, AFileThatCannotBeCreatedIsReported) {
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  // The parent directory does not exist. The dump must report this and must not create the
  // directory.
  std::string fileName = Path("missing/out.TXT");
  driver_->Dump(properties_.get(), fileName, dataset.get());
  EXPECT_FALSE(fs::exists(Path("missing")));
  EXPECT_TRUE(DirectoryEntries().empty());
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("Impossible de créer le fichier \"" + fileName + "\""),
            std::string::npos)
      << messages_.errors[0];
}

TEST_F(AsciiDestinationTest, AFailedDumpLeavesTheExistingFileAsItWas) {
  const std::string previous = "\"OLD\"\r\n\"kept\"\r\n";
  // Far past the buffer, so that part of the file has been written when it fails.
  const long long rows = 20000;
  // Two ways to fail on the last row are tried: text code page 1252 cannot hold, or a dataset
  // error. Each time, the earlier file must stay byte for byte and no second file may remain.
  for (bool badText : {false, true}) {
    SCOPED_TRACE(badText ? "unstorable text" : "dataset error");
    WriteFile(Path("out.TXT"), previous);
    messages_.errors.clear();
    // At 20000 rows, each line is at least a dozen bytes, so the output is well past any small
    // write buffer before the last row is reached.
    GeneratedDataset dataset(kNameQty, rows, [&](long long row, int column) {
      if (badText && row == rows - 1) return std::string("\xE6\xBC\xA2");
      return column == 0 ? "name " + std::to_string(row) : std::to_string(row * 7);
    });
    // In the dataset-error case the generated dataset fails when it reaches the last row. Its
    // failure text is the one expected in the error below.
    if (!badText) dataset.FailAtRow = rows - 1;
    driver_->Dump(properties_.get(), Path("out.TXT"), &dataset);
    EXPECT_EQ(ReadFile(Path("out.TXT")), previous);
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"out.TXT"});
    ASSERT_EQ(messages_.errors.size(), 1u);
    // Each failure must be reported once, with its own cause in the message.
    const char* cause = badText ? "page de code 1252" : "The engine lost the connection";
    EXPECT_NE(messages_.errors[0].find(cause), std::string::npos) << messages_.errors[0];
  }
}

TEST_F(AsciiDestinationTest, AWriteFailureLeavesTheExistingFileAsItWas) {
  // A file size limit stands in for a full disk: writes past it fail.
  const std::string previous = "\"OLD\"\r\n";
  WriteFile(Path("out.TXT"), previous);
  // The current file size limit is saved so it can be put back after the dump.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored, so exceeding the limit makes the write fail with an error instead of
  // killing the test process.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // The limit is 100 KiB, while 50000 rows of about a dozen bytes each run to several hundred
  // kilobytes. The write therefore fails partway through the file.
  limited.rlim_cur = 100 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  GeneratedDataset dataset(kNameQty, 50000, [](long long row, int column) {
    return column == 0 ? "name " + std::to_string(row) : std::to_string(row);
  });
  driver_->Dump(properties_.get(), Path("out.TXT"), &dataset);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ReadFile(Path("out.TXT")), previous);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"out.TXT"});
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("Impossible d'écrire le fichier"), std::string::npos)
      << messages_.errors[0];
}

TEST_F(AsciiDestinationTest, MissingParametersAreReported) {
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  // One null argument at a time: each call must report its own error, in this order, and write
  // nothing.
  driver_->Dump(nullptr, Path("out.TXT"), dataset.get());
  driver_->Dump(properties_.get(), Path("out.TXT"), nullptr);
  EXPECT_TRUE(DirectoryEntries().empty());
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors[0].find("Bad parameter (Properties)"), std::string::npos)
      << messages_.errors[0];
  EXPECT_NE(messages_.errors[1].find("Bad parameter (Dataset)"), std::string::npos)
      << messages_.errors[1];
}

// ---------------------------------------------------------------- a large result

TEST_F(AsciiDestinationTest, ALargeResultStreamsToTheFile) {
  // 200000 rows are generated on demand, so the test exercises a dump that streams rows rather
  // than one held in memory.
  const long long rows = 200000;
  GeneratedDataset dataset(kNameQty, rows, [](long long row, int column) {
    return column == 0 ? "n" + std::to_string(row) : std::to_string(row % 1000);
  });
  driver_->Dump(properties_.get(), Path("big.TXT"), &dataset);
  EXPECT_TRUE(messages_.errors.empty());

  std::string expectedTail;
  // The expected size is summed line by line, starting with the title line. Only the last line is
  // kept, for the tail comparison.
  size_t expectedSize = std::string("\"NAME\";\"QTY\"\r\n").size();
  for (long long row = 0; row < rows; ++row) {
    std::string line =
        "\"n" + std::to_string(row) + "\";\"" + std::to_string(row % 1000) + "\"\r\n";
    expectedSize += line.size();
    if (row == rows - 1) expectedTail = line;
  }
  std::string text = ReadFile(Path("big.TXT"));
  EXPECT_EQ(text.size(), expectedSize);
  // One line end per row plus one for the title line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), rows + 1);
  ASSERT_GE(text.size(), expectedTail.size());
  EXPECT_EQ(text.substr(text.size() - expectedTail.size()), expectedTail);
}

// ---------------------------------------------------------------- the other operations

TEST_F(AsciiDestinationTest, EditWithoutWindowsSaysSo) {
  TServicesScope services;
  // With no destination window registered, Edit can only warn that it needs a program with
  // windows. It reports no error.
  services->DestinationWindows.clear();
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Edit(properties_.get(), Path("out.TXT"), dataset.get());
  ASSERT_EQ(messages_.warnings.size(), 1u);
  EXPECT_NE(messages_.warnings[0].find("demande un programme avec fenêtres"), std::string::npos);
  EXPECT_TRUE(messages_.errors.empty());

  // A null properties argument is an error naming the Edit operation and the null parameter, and
  // editing writes no file.
  driver_->Edit(nullptr, Path("out.TXT"), dataset.get());
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("Edit"), std::string::npos) << messages_.errors[0];
  EXPECT_NE(messages_.errors[0].find("AProperties=NIL"), std::string::npos) << messages_.errors[0];
  EXPECT_TRUE(DirectoryEntries().empty()) << "editing writes nothing";
}

TEST_F(AsciiDestinationTest, EditHandsTheSettingsAndAPreviewOfTheStepsRowsToTheWindow) {
  TServicesScope services;
  std::vector<TTextFilePreviewRows> previews;
  // sampleSeen starts true so the check below proves the window was told false.
  bool sampleSeen = true;
  RegisterTextFileWindow(
      *services, [&](TTextFileChoice& choice, const TTextFilePreview& preview, bool sampleRows) {
        sampleSeen = sampleRows;
        EXPECT_FALSE(choice.FixedWidth);
        EXPECT_EQ(choice.Delimiter, "\"");
        EXPECT_EQ(choice.Separator, ";");
        EXPECT_TRUE(choice.FieldNames);
        EXPECT_EQ(choice.Encoding, teCp1252);
        // The preview's second argument caps the number of lines shown. Seven here covers the
        // title line and all three rows. The preview lines are UTF-8 whatever the file's character
        // set.
        previews.push_back(preview(choice, 7));
        choice.Separator = "|";
        // Asking for two lines with titles off gives just two rows. The empty delimiter shows as a
        // space around each value.
        choice.Delimiter = "";  // an empty box shows as a space
        choice.FieldNames = false;
        previews.push_back(preview(choice, 2));
        // The fixed layout previews as widths and values instead of lines. The widths 5 and 5 come
        // from the columns.
        choice.FixedWidth = true;
        choice.Encoding = teUtf8Bom;
        previews.push_back(preview(choice, 7));
        // The last changes are made after the previews, and returning true keeps them. The checks
        // after Edit find exactly this final choice in the properties, encoding included.
        choice.Delimiter = "'";
        return true;
      });
  auto dataset = Rows(kNameQty, {{"Smith", "3"}, {"Agn\xC3\xA8s", "12"}, {"Beno\xC3\xAEt", "7"}});
  driver_->Edit(properties_.get(), Path("out.TXT"), dataset.get());
  // A dataset was given, so the window is told the preview rows are the step's own, not made up.
  EXPECT_FALSE(sampleSeen) << "the step has a result";
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_EQ(previews[0].Lines,
            (std::vector<std::string>{"\"NAME\";\"QTY\"", "\"Smith\";\"3\"",
                                      "\"Agn\xC3\xA8s\";\"12\"", "\"Beno\xC3\xAEt\";\"7\""}));
  EXPECT_TRUE(previews[0].Widths.empty());
  EXPECT_EQ(previews[1].Lines, (std::vector<std::string>{" Smith | 3 ", " Agn\xC3\xA8s | 12 "}));
  // The fixed layout: the fields' widths and their values, the widths taking a line.
  EXPECT_TRUE(previews[2].Lines.empty());
  EXPECT_EQ(previews[2].Widths, (std::vector<int>{5, 5}));
  EXPECT_EQ(previews[2].Values,
            (std::vector<std::vector<std::string>>{
                {"Smith", "3"}, {"Agn\xC3\xA8s", "12"}, {"Beno\xC3\xAEt", "7"}}));
  EXPECT_TRUE(messages_.errors.empty());
  // Neither the window nor the previews write the destination file.
  EXPECT_TRUE(DirectoryEntries().empty()) << "the preview writes nothing";

  EXPECT_EQ(Get(*properties_, "AsciiFormat"), 1);
  EXPECT_EQ(Get(*properties_, "Separator"), '|');
  EXPECT_EQ(Get(*properties_, "Delimitor"), '\'');
  EXPECT_EQ(Get(*properties_, "FieldsTitle"), 0);
  EXPECT_EQ(Get(*properties_, "Encoding"), teUtf8Bom);
}

TEST_F(AsciiDestinationTest, APreviewOfRowsCodePage1252CannotHoldGivesTheReason) {
  TServicesScope services;
  std::string reason;
  std::vector<std::string> utf8Lines;
  RegisterTextFileWindow(*services,
                         [&](TTextFileChoice& choice, const TTextFilePreview& preview, bool) {
                           // The delimited preview of a row outside code page 1252 throws, and the
                           // exception's text names the code point.
                           try {
                             preview(choice, 7);
                           } catch (const EMxException& error) {
                             reason = error.what();
                           }
                           // the fixed layout's values are refused alike, though shown apart
                           choice.FixedWidth = true;
                           EXPECT_THROW(preview(choice, 7), EMxException);
                           choice.FixedWidth = false;
                           // With UTF-8 chosen, the same row previews without error.
                           choice.Encoding = teUtf8;
                           utf8Lines = preview(choice, 7).Lines;
                           // The window returns false, so the encoding chosen inside it is not
                           // kept.
                           return false;
                         });
  auto dataset = Rows(kNameQty, {{"\xE6\xBC\xA2", "4"}});
  driver_->Edit(properties_.get(), Path("out.TXT"), dataset.get());
  EXPECT_NE(reason.find("U+6F22"), std::string::npos) << reason;
  EXPECT_EQ(utf8Lines, (std::vector<std::string>{"\"NAME\";\"QTY\"", "\"\xE6\xBC\xA2\";\"4\""}));
  EXPECT_EQ(Get(*properties_, "Encoding"), teCp1252) << "cancelled: nothing changes";
}

TEST_F(AsciiDestinationTest, WithoutAResultThePreviewShowsMadeUpRows) {
  TServicesScope services;
  bool sampleSeen = false;
  std::vector<std::string> lines;
  TTextFilePreviewRows fixed;
  RegisterTextFileWindow(
      *services, [&](TTextFileChoice& choice, const TTextFilePreview& preview, bool sampleRows) {
        sampleSeen = sampleRows;
        lines = preview(choice, 7).Lines;
        choice.FixedWidth = true;
        fixed = preview(choice, 3);
        choice.Separator = ",";
        return false;
      });
  // With no dataset the window is told the rows are made up. Those rows have three columns, NOM,
  // QUANTITE and DATE.
  driver_->Edit(properties_.get(), Path("out.TXT"), nullptr);
  EXPECT_TRUE(sampleSeen);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "\"NOM\";\"QUANTITE\";\"DATE\"");
  EXPECT_EQ(fixed.Widths, (std::vector<int>{12, 8, 10}));
  // With a limit of three lines, the fixed preview spends one line on the widths, leaving two rows
  // of values.
  ASSERT_EQ(fixed.Values.size(), 2u) << "three lines: the widths and two rows";
  EXPECT_EQ(fixed.Values[1], (std::vector<std::string>{"Caf\xC3\xA9", "12", "01/10/1998"}));
  // The separator changed in the window is dropped because the window returned false.
  EXPECT_EQ(Get(*properties_, "Separator"), ';') << "cancelled: nothing changes";
}

// ---------------------------------------------------------------- character sets

// Names of the demo data, in each character set the user may choose.
TEST_F(AsciiDestinationTest, EachCharacterSetGivesItsBytes) {
  // Both the column name and the values hold accented letters, so each character set gives
  // different bytes.
  const std::vector<Column> columns = {{"PR\xC3\x89NOM", "ALPHA", 8}, {"VILLE", "ALPHA", 8}};
  const std::vector<std::vector<std::string>> rows = {{"Agn\xC3\xA8s", "B\xC3\xA9ziers"},
                                                      {"Beno\xC3\xAEt", "Besan\xC3\xA7on"}};
  struct Case {
    TTextEncoding Encoding;
    std::string Bytes;
  };
  const std::string utf8 =
      "\"PR\xC3\x89NOM\";\"VILLE\"\r\n\"Agn\xC3\xA8s\";\"B\xC3\xA9ziers\"\r\n"
      "\"Beno\xC3\xAEt\";\"Besan\xC3\xA7on\"\r\n";
  // Code page 1252 gives one byte per letter. UTF-8 keeps the source bytes. UTF-8 with a byte
  // order mark puts the three mark bytes before the same text.
  for (const Case& c : {Case{teCp1252,
                             "\"PR\xC9NOM\";\"VILLE\"\r\n\"Agn\xE8s\";\"B\xE9ziers\"\r\n"
                             "\"Beno\xEEt\";\"Besan\xE7on\"\r\n"},
                        Case{teUtf8, utf8}, Case{teUtf8Bom, "\xEF\xBB\xBF" + utf8}}) {
    Set(*properties_, "Encoding", c.Encoding);
    auto dataset = Rows(columns, rows);
    EXPECT_EQ(DumpToText(*dataset), c.Bytes) << "encoding " << c.Encoding;
  }
  EXPECT_TRUE(messages_.errors.empty());
}

// ---------------------------------------------------------------- a spreadsheet program

// The demo's customers, names and cities full of accented letters, as the database holds
// them (UTF-8).
std::vector<std::vector<std::string>> DemoCustomers() {
  // Reads names and cities from the installation's demo database, opened read-only. When it cannot
  // be opened, the result is empty and the caller's size check reports it.
  std::vector<std::vector<std::string>> rows;
  sqlite3* db = nullptr;
  std::string file = InstallDir() + "/data/DEMO.DB";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT NAME, CITY FROM CUSTOMER ORDER BY CUSTNO", -1, &statement,
                       nullptr);
    // The statement check covers a failed prepare. In that case there are no rows, and finalizing
    // a null statement does nothing.
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
      rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))});
    sqlite3_finalize(statement);
  }
  // The handle is closed even when the open failed, since sqlite3_open_v2 may still return one.
  sqlite3_close(db);
  return rows;
}

// A UTF-8 export with a byte order mark, as a spreadsheet user chooses it, read by
// LibreOffice's text import and written again as UTF-8 text: the accents come through and
// the mark stays out of the first cell. LibreOffice starts with a profile of the test's
// own and is stopped if it runs too long. Without LibreOffice the test is skipped (the
// continuous build does not install it).
TEST_F(AsciiDestinationTest, LibreOfficeReadsTheAccentsOfAUtf8ExportWithAByteOrderMark) {
  if (FindInPath("soffice").empty())
    GTEST_SKIP() << "soffice (LibreOffice) is not in PATH: the spreadsheet check needs it";
  std::vector<std::vector<std::string>> customers = DemoCustomers();
  ASSERT_GT(customers.size(), 10u) << "build the demo installation (data/DEMO.DB)";
  // The expected spreadsheet text: the title row, then each customer as name;city, with LF line
  // ends once CR is removed.
  std::string expected = "NOM;VILLE\n";
  bool accents = false;
  for (const std::vector<std::string>& row : customers) {
    expected += row[0] + ";" + row[1] + "\n";
    for (const std::string& text : row)
      for (char c : text) accents = accents || static_cast<unsigned char>(c) >= 0x80;
  }
  ASSERT_TRUE(accents) << "the demo names are meant to hold accented letters";

  Set(*properties_, "Encoding", teUtf8Bom);
  auto dataset = Rows({{"NOM", "ALPHA", 30}, {"VILLE", "ALPHA", 20}}, customers);
  std::string exported = DumpToText(*dataset, "clients.TXT");
  // The byte order mark is checked directly on the bytes, since the conversion below does not
  // reveal it.
  ASSERT_EQ(exported.compare(0, 3, "\xEF\xBB\xBF"), 0) << "the file opens with the mark";

  // Without its window, LibreOffice's text import takes the character set from the filter
  // options and does not look at the mark (7.4: a code page 1252 import keeps it as three
  // letters of the first cell, a UTF-8 import reads a file without it just as well), so
  // the mark itself is checked on the bytes above. The import here is UTF-8, as the user
  // opening the file chooses: the letters must come through whole and the mark must stay
  // out of the first cell. The export writes UTF-8, so that the letters are compared.
  std::string error;
  // The converter runs headless under timeout, which sends a kill 10 seconds after the 300-second
  // limit. It uses a profile directory inside the test's temporary directory and writes the CSV
  // into calc.
  bool converted = StartProgram(
      {"timeout", "--kill-after=10", "300", "soffice", "--headless", "--norestore",
       "-env:UserInstallation=file://" + Path("profile"),
       "--infilter=Text - txt - csv (StarCalc):59,34,76", "--convert-to",
       "csv:Text - txt - csv (StarCalc):59,34,76", "--outdir", Path("calc"), Path("clients.TXT")},
      true, error);
  ASSERT_TRUE(converted) << error;
  std::string shown = ReadFile(Path("calc/clients.csv"));
  // Carriage returns are dropped, so the comparison does not depend on the line ends the converter
  // writes.
  shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
  EXPECT_EQ(shown, expected);
}

TEST_F(AsciiDestinationTest, UTF8FixedWidthCountsCharactersNotBytes) {
  UseFixed();
  Set(*properties_, "Encoding", teUtf8);
  auto dataset = Rows({{"VILLE", "ALPHA", 8}, {"N", "NUMBER", 3}},
                      {{"B\xC3\xA9ziers", "7"}, {"\xE6\xBC\xA2", "12"}});
  // With UTF-8, width counts characters, not bytes. A seven-letter name with one two-byte letter
  // gets one space to reach 8. A one-character value of three bytes gets seven spaces before "
  // 12", which is padded to width 3.
  EXPECT_EQ(DumpToText(*dataset), "B\xC3\xA9ziers   7\r\n\xE6\xBC\xA2        12\r\n")
      << "UTF-8 also takes what code page 1252 cannot hold";
}

// Default properties must save without any Encoding entry, identical to the block files held
// before the character set could be chosen.
TEST_F(AsciiDestinationTest, TheDefaultCharacterSetIsNotStored) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  properties_->SaveToBuffer(buffer, size);
  ASSERT_NE(buffer, nullptr);
  std::string defaults(reinterpret_cast<const char*>(buffer), size);
  properties_->FreeBuffer(buffer, size);
  // The block of the default properties as versions without the character set choice wrote
  // it: the class name, the four properties, the end markers.
  EXPECT_EQ(defaults, kDefaultPropertiesBlock);
  EXPECT_EQ(defaults.find("Encoding"), std::string::npos);
}

TEST_F(AsciiDestinationTest, AnotherCharacterSetIsStoredAndReadBack) {
  // Each non-default encoding must appear in the saved block, come back through the buffer and
  // through Clone, and leave the other settings at their defaults.
  for (TTextEncoding encoding : {teUtf8, teUtf8Bom}) {
    Set(*properties_, "Encoding", encoding);
    uint8_t* buffer = nullptr;
    size_t size = 0;
    properties_->SaveToBuffer(buffer, size);
    ASSERT_NE(buffer, nullptr);
    std::string block(reinterpret_cast<const char*>(buffer), size);
    std::unique_ptr<TIMxDestProperties> loaded(driver_->CreateProperties());
    loaded->LoadFromBuffer(buffer, size);
    properties_->FreeBuffer(buffer, size);
    EXPECT_NE(block.find("Encoding"), std::string::npos);
    EXPECT_EQ(Get(*loaded, "Encoding"), encoding);
    EXPECT_EQ(Get(*loaded, "Separator"), ';');
    std::unique_ptr<TIMxDestProperties> clone(properties_->Clone());
    EXPECT_EQ(Get(*clone, "Encoding"), encoding);
    driver_->FreeProperties(loaded.release());
    driver_->FreeProperties(clone.release());
  }
}

// Print writes no file and reports neither an error nor a warning.
TEST_F(AsciiDestinationTest, PrintDoesNothing) {
  auto dataset = Rows(kNameQty, {{"Smith", "3"}});
  driver_->Print(properties_.get(), Path("out.TXT"), dataset.get());
  EXPECT_TRUE(DirectoryEntries().empty());
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_TRUE(messages_.warnings.empty());
}

TEST_F(AsciiDestinationTest, ViewHandsTheFileToTheDesktop) {
  // An opener that notes the file it was given.
  std::string opener = Path("opener.sh");
  std::string noted = Path("opened.log");
  // The opener script writes its first argument to a log file, so the test can see exactly which
  // path it received.
  WriteFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + noted + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  SetOpenCommand(opener);
  // The file name contains a space, to check that it reaches the opener as one argument.
  std::string fileName = Path("my file.TXT");
  driver_->View(properties_.get(), fileName, nullptr);
  // The opener runs on its own, so the test polls for its log for up to 200 times 10 ms, two
  // seconds in all.
  for (int i = 0; i < 200 && !fs::exists(noted); ++i) ::usleep(10000);
  EXPECT_EQ(ReadFile(noted), fileName);

  // An opener that cannot start is no error of the destination.
  SetOpenCommand(Path("no-such-opener"));
  // An opener that cannot be started must not be reported as an error by the destination.
  driver_->View(properties_.get(), fileName, nullptr);
  EXPECT_TRUE(messages_.errors.empty());
}

}  // namespace
}  // namespace sorbelin::testing
