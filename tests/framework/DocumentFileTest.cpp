// Loading and saving whole documents: scrambled, plain and mixed files, the backup
// rename, safe saving, and the relocation handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/MxFiler.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxServices.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/framework/TestClasses.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory as raw bytes. A file that cannot be opened gives an empty
// vector, because the iterator range starts at end-of-stream.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates or creates the file and writes exactly these bytes, so a test can plant hand-made or
// damaged files for the loader.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// XORs every byte from index `from` onward with `mask` and leaves the bytes before it plain.
// Applying the same mask twice gives the input back. For example, 0x41 with mask 0x5A becomes
// 0x1B.
std::vector<uint8_t> Scrambled(std::vector<uint8_t> bytes, uint8_t mask, size_t from = 0) {
  for (size_t i = from; i < bytes.size(); ++i) bytes[i] ^= mask;
  return bytes;
}

class DocumentFileTest : public ::testing::Test {
 protected:
  // Class registration lets loading build objects from their class names. Each test gets its own
  // temporary directory, so fixed names such as X.MDD never meet files from another test.
  void SetUp() override {
    RegisterTestClasses();
    dir_ = MakeTempDirectory();
  }
  // Removes the directory with everything a test left in it, backups included.
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace

// The saved file must equal the plain stream XORed with ScrambleMask() from byte 0, so the header
// is scrambled too. Saving clears Modified.
TEST_F(DocumentFileTest, SavedFilesAreScrambledWithTheConfiguredMaskAndLoadBack) {
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> plain = StreamBytes(*doc);
  doc->SaveToFile(Path("SALES.MQR"));
  EXPECT_EQ(ReadAll(Path("SALES.MQR")), Scrambled(plain, ScrambleMask()));
  EXPECT_FALSE(doc->Modified());

  TTestDoc back;
  back.LoadFromFile(Path("SALES.MQR"));
  // The byte comparison below only matches once the original also has no reference.
  doc->Leaves->Items(1)->Target = nullptr;  // references are not read back
  EXPECT_EQ(StreamBytes(back), StreamBytes(*doc));
  EXPECT_EQ(back.FileName(), Path("SALES.MQR"));
  EXPECT_FALSE(back.Modified());
}

TEST_F(DocumentFileTest, PlainMixedAndOtherMaskFilesLoad) {
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> plain = StreamBytes(*doc);
  // The stream is header, four signature bytes, then the record, so this is the offset of the
  // first signature byte. The cases scrambled from here keep the header readable.
  size_t signatureAt = plain.size() - RecordBytes(*doc).size() - 4;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"plain", plain},
      {"plain header, scrambled body", Scrambled(plain, 0x5A, signatureAt)},
      {"another installation's mask", Scrambled(plain, 0x33)},
      {"plain header, body with another mask", Scrambled(plain, 0xC4, signatureAt)},
  };
  // Each case overwrites the same file. Every layout listed, whether plain, partly scrambled or
  // scrambled with another mask, must load to the same title and two leaves.
  for (const Case& c : cases) {
    WriteAll(Path("X.MDD"), c.bytes);
    TTestDoc back;
    back.LoadFromFile(Path("X.MDD"));
    EXPECT_EQ(back.Title, doc->Title) << c.name;
    EXPECT_EQ(back.Leaves->Count(), 2) << c.name;
  }
}

TEST_F(DocumentFileTest, DamagedFirstByteFailsWithInvalidStreamFormat) {
  auto doc = MakeSampleDoc();
  for (bool scramble : {false, true}) {
    std::vector<uint8_t> bytes = StreamBytes(*doc);
    // 0x12 replaces the first header byte. Both the plain form and the scrambled form must be
    // rejected.
    bytes[0] = 0x12;
    WriteAll(Path("BAD.MDD"), scramble ? Scrambled(bytes, 0x5A) : bytes);
    TTestDoc back;
    try {
      back.LoadFromFile(Path("BAD.MDD"));
      FAIL() << "loaded a damaged file";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(),
                "Le fichier " + Path("BAD.MDD") + " est illisible : Invalid stream format");
    }
  }
}

// A scrambled file cut short gives the error of its own reading, naming the file: it used
// to be read again as a plain file, whose "Invalid stream format" hid the real cause and
// left the user unable to tell a damaged query from a damaged model.
TEST_F(DocumentFileTest, ACutFileGivesItsOwnErrorNamingTheFile) {
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> bytes = StreamBytes(*doc);
  // Cutting three bytes off the end damages the record but leaves the header intact.
  bytes.resize(bytes.size() - 3);
  for (bool scramble : {false, true}) {
    WriteAll(Path("CUT.MQR"), scramble ? Scrambled(bytes, 0x5A) : bytes);
    std::string message;
    TTestDoc back;
    try {
      back.LoadFromFile(Path("CUT.MQR"));
      FAIL() << "loaded a file cut short";
    } catch (const EReadError& error) {
      message = error.Message();
    }
    const std::string start = "Le fichier " + Path("CUT.MQR") + " est illisible : ";
    // rfind from position 0 can only match at the start, so this is a starts-with test on the
    // message.
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    EXPECT_NE(message, start + "Invalid stream format") << "the cause is hidden";
    EXPECT_GT(message.size(), start.size()) << message;
  }
}

// Only the first save over an existing file makes the backup. Later saves leave it alone, so it
// keeps the oldest content.
TEST_F(DocumentFileTest, SavingKeepsThePreviousFileAsBackupOnlyOnce) {
  TTestDoc doc;
  doc.Title = "v1";
  doc.SaveToFile(Path("X.MDD"));
  // The first save has no earlier file to keep.
  EXPECT_FALSE(fs::exists(Path("X.~MD")));
  doc.Title = "v2";
  doc.SaveToFile(Path("X.MDD"));
  ASSERT_TRUE(fs::exists(Path("X.~MD")));
  doc.Title = "v3";
  doc.SaveToFile(Path("X.MDD"));

  TTestDoc backup, current;
  backup.LoadFromFile(Path("X.~MD"));
  current.LoadFromFile(Path("X.MDD"));
  EXPECT_EQ(backup.Title, "v1") << "an existing backup stays";
  EXPECT_EQ(current.Title, "v3");
  // The backup keeps "~" plus the first two characters of the extension: ".MQR" becomes ".~MQ". A
  // name with no extension just gets "~" appended.
  EXPECT_EQ(BackupFileName("a/b.MQR"), "a/b.~MQ");
  EXPECT_EQ(BackupFileName("a/noext"), "a/noext~");
}

// The title holds a character that code page 1252 cannot encode, so writing fails part way through
// the save.
TEST_F(DocumentFileTest, AFailedSaveLeavesThePreviousFileAndNoLeftovers) {
  TTestDoc doc;
  doc.Title = "bon";
  doc.SaveToFile(Path("X.MDD"));
  std::vector<uint8_t> before = ReadAll(Path("X.MDD"));
  doc.Title = "mauvais ✓";  // not in code page 1252
  // The failed save must leave the earlier file byte for byte unchanged.
  EXPECT_THROW(doc.SaveToFile(Path("X.MDD")), EMxException);
  EXPECT_EQ(ReadAll(Path("X.MDD")), before);
  // Exactly one entry in the directory means the earlier X.MDD alone remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no backup, no temporary file";
  EXPECT_FALSE(doc.IsSaving()) << "the saving mark is cleared after the failure";
}

// The folders in the path do not exist, so the file cannot be created. The error must still name
// the file.
TEST_F(DocumentFileTest, SavingWhereNoFileCanBeCreatedFailsWithAClearMessage) {
  TTestDoc doc;
  try {
    doc.SaveToFile(Path("no/such/folder/X.MDD"));
    FAIL();
  } catch (const EFCreateError& error) {
    EXPECT_NE(error.Message().find("X.MDD"), std::string::npos) << error.Message();
  }
  EXPECT_FALSE(doc.IsSaving());
}

// The handler is called once for the missing file. It rewrites the path and returns true, the
// loader reads the new path, and FileName reports that new path.
TEST_F(DocumentFileTest, MissingFileAsksTheHandlerUntilItDeclines) {
  TTestDoc saved;
  saved.Title = "trouvé";
  saved.SaveToFile(Path("moved.MQR"));

  int asked = 0;
  TServicesScope services;
  services->RelocateFile = [&](TMxFile&, std::string& path) {
    ++asked;
    path = Path("moved.MQR");
    return true;
  };
  TTestDoc doc;
  doc.LoadFromFile(Path("gone.MQR"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(doc.Title, "trouvé");
  EXPECT_EQ(doc.FileName(), Path("moved.MQR"));

  // A handler that returns false leaves the load failing with EMxFileNotFound, which names the
  // path first asked for.
  services->RelocateFile = [&](TMxFile&, std::string&) { return false; };
  try {
    doc.LoadFromFile(Path("gone.MQR"));
    FAIL();
  } catch (const EMxFileNotFound& error) {
    EXPECT_EQ(error.Message(), "File not found " + Path("gone.MQR"));
  }
  // With no handler, the open error of the stream itself comes through instead of EMxFileNotFound.
  services->RelocateFile = nullptr;
  EXPECT_THROW(doc.LoadFromFile(Path("gone.MQR")), EFOpenError)
      << "without a handler no test is made";
}

}  // namespace sorbelin::testing
