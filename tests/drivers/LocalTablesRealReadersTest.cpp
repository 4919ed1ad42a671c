// dBASE tables written by DumpTable, opened by readers of other programs: Python's
// dbfread and LibreOffice (converted to CSV). Both must see the rows the engine has:
// texts with accents, numbers, dates, logicals, NULLs and a memo.
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// Runs a command line built from quoted arguments, its output into `output`.
int RunCommand(const std::vector<std::string>& arguments, const std::string& output) {
  std::string command;
  for (const std::string& argument : arguments) {
    std::string quoted = "'";
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  command += "> '" + output + "' 2>&1";
  return std::system(command.c_str());
}

std::string FindProgram(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates)
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  return {};
}

class RealReadersTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string memo = "Première ligne\r\nseconde ligne, " + std::string(280, 'm');
    ExecFile(sales_,
             "CREATE TABLE SAMPLE(ID INTEGER, NAME VARCHAR(30), AMOUNT NUMERIC(10,2), BORN DATE,"
             " ACTIVE BOOLEAN, NOTE MEMO);"
             "INSERT INTO SAMPLE VALUES (1, 'Anna Müller', 12.5, '2020-03-15', 1, '" +
                 memo +
                 "'),"
                 " (2, 'Çà et là €', -3.25, '1999-12-31', 0, 'courte'),"
                 " (3, NULL, NULL, NULL, NULL, NULL)");
    file_ = root_ / "REAL.DBF";
    TDatasetHolder dataset(Driver(), Open("SALES", "SELECT * FROM SAMPLE ORDER BY ID"));
    ASSERT_TRUE(dataset);
    dataset->DumpTable(file_);
    ASSERT_TRUE(messages_.errors.empty()) << messages_.errors.front();
    memo_ = memo;
  }
  std::string file_, memo_;
};

TEST_F(RealReadersTest, DbfreadReadsTheRows) {
  std::string python = FindProgram({"/usr/bin/python3", "/usr/local/bin/python3"});
  ASSERT_FALSE(python.empty()) << "python3 is missing (scripts/install-deps.sh installs it)";
  std::string script = root_ / "read.py";
  WriteBytes(script,
             "import sys\n"
             "import dbfread\n"
             "table = dbfread.DBF(sys.argv[1])\n"
             "print(table.encoding)\n"
             "for record in table:\n"
             "    print('|'.join(repr(value) for value in record.values()))\n");
  std::string output = root_ / "dbfread.txt";
  int status = RunCommand({"env", "PYTHONIOENCODING=utf-8", python, script, file_}, output);
  ASSERT_EQ(status, 0) << "dbfread failed (package python3-dbfread): " << ReadBytes(output);
  std::string memo;
  for (char c : memo_)
    memo += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  EXPECT_EQ(ReadBytes(output),
            "cp1252\n"
            "1|'Anna Müller'|12.5|datetime.date(2020, 3, 15)|True|'" +
                memo +
                "'\n"
                "2|'Çà et là €'|-3.25|datetime.date(1999, 12, 31)|False|'courte'\n"
                "3|''|None|None|None|None\n");
}

TEST_F(RealReadersTest, LibreOfficeReadsTheRows) {
  std::string soffice = FindProgram({"/usr/bin/soffice", "/usr/local/bin/soffice"});
  ASSERT_FALSE(soffice.empty())
      << "LibreOffice (soffice) is missing: install libreoffice-calc-nogui "
         "(scripts/install-deps.sh does)";
  std::string profile = root_ / "profile";
  std::string out = root_ / "csv";
  std::string output = root_ / "soffice.txt";
  // Calc's dBASE import takes the character set from its options (the import dialog),
  // not from the file: ANSI is code page 1252. The CSV is UTF-8, comma separated, texts
  // quoted, cells as shown.
  int status =
      RunCommand({"env", "LC_ALL=C.UTF-8", soffice, "-env:UserInstallation=file://" + profile,
                  "--headless", "--infilter=dBase:ANSI", "--convert-to",
                  "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true", "--outdir", out, file_},
                 output);
  ASSERT_EQ(status, 0) << ReadBytes(output);
  ASSERT_TRUE(std::filesystem::exists(out + "/REAL.csv")) << ReadBytes(output);
  // Calc shows the field types in the header, the numbers with the field's decimals and
  // the dates in the format of the locale; cells keep line feeds only; a logical without
  // value ("?") shows FALSE.
  std::string memo = memo_;
  memo.erase(memo.find('\r'), 1);
  EXPECT_EQ(ReadBytes(out + "/REAL.csv"),
            "\"ID,N,1,0\",\"NAME,C,11\",\"AMOUNT,N,5,2\",\"BORN,D\",\"ACTIVE,L\",\"NOTE,M\"\n"
            "1,\"Anna Müller\",12.50,03/15/20,TRUE,\"" +
                memo +
                "\"\n"
                "2,\"Çà et là €\",-3.25,12/31/99,FALSE,\"courte\"\n"
                "3,,,,FALSE,\n");
}

}  // namespace
}  // namespace sorbelin::testing
