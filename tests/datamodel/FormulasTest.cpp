// Formula tokens, operator codes, parameter types and the process-wide SQL functions.
#include <gtest/gtest.h>

#include <filesystem>

#include "datamodel/MxDm.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {

// Each operator in the table is checked against the short code OperatorCode returns for it. The
// table is a sample, since foAverage alone sits at ordinal 24 and only thirteen operators are
// listed.
TEST(FormulasTest, OperatorCodesFollowTheEnumeration) {
  struct Case {
    TOperator op;
    const char* code;
  } cases[] = {{foConst, "CONST"},    {foVar, "VAR"},         {foSysVar, "SYSV"},
               {foField, "FIELD"},    {foNotEqual, "NOT"},    {foStarting, "START"},
               {foEnding, "END"},     {foContaining, "CONT"}, {foBlank, "BLANK"},
               {foOpenPar, "("},      {foEqualInf, "<="},     {foEqualSup, ">="},
               {foAverage, "AVERAGE"}};
  for (const Case& c : cases) EXPECT_STREQ(OperatorCode(c.op), c.code);
  // The ordinal of foAverage and the name stored at ordinal 22 pin the order of the enumeration,
  // so inserting or moving an operator fails here.
  EXPECT_EQ(static_cast<int>(foAverage), 24);
  EXPECT_EQ(EnumTypeOf(foAverage).NameOf(22), "foCount");
}

// Each parameter type maps to a one-character letter and to a display name, and both are looked up
// from the type value alone.
TEST(FormulasTest, ParamTypesHaveTheirLettersAndNames) {
  EXPECT_EQ(ParamTypeLetter(ptDateTime), '@');
  EXPECT_EQ(ParamTypeLetter(ptString), 'A');
  EXPECT_EQ(ParamTypeLetter(ptTime), 'T');
  EXPECT_STREQ(ParamTypeName(ptNumeric), "Numérique");
}

// Assign must copy the formula's text and rebuild its token list in the target list.
TEST(FormulasTest, FormulaListAssignCopiesLineAndTokens) {
  TMxFormulaList source(nullptr);
  source.Line = "[Ville] = 'Paris' ";
  TMxFormula* token = source.Add();
  token->Operator = foField;
  token->FieldTblId = 5;
  token->FieldName = "CITY";
  token->FieldFullName = "Ville";
  token->LongTypeId = 'A';
  TMxFormulaList copy(nullptr);
  copy.Assign(&source);
  EXPECT_EQ(copy.Line, source.Line);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->FieldFullName, "Ville");
  EXPECT_EQ(copy.Items(0)->Operator, foField);
  // Equal stream bytes show that Assign carries every stored property of the token, not only the
  // fields checked just above.
  EXPECT_EQ(StreamBytes(copy), StreamBytes(source));
}

TEST(FormulasTest, SqlFunctionsComeFromTheirReferenceFile) {
  std::string dir = MakeTempDirectory();
  std::string file = dir + "/SQLFUNC.MXF";
  // The fresh directory holds no such file yet, so loading leaves the process-wide function list
  // empty instead of failing.
  LoadSQLFunctions(file);
  EXPECT_EQ(SQLFunctions().Count(), 0) << "no file: no function";

  TMxSQLFunctionList list(nullptr);
  TMxSQLFunction* upper = list.Add();
  upper->SetName("UPPER");
  upper->SQLCode = "UPPER";
  upper->Display = "Majuscules";
  upper->ReturnType = ptString;
  TMxSQLFunctionParam* argument = upper->Params->Add();
  argument->ParamType = ptString;
  // The list is written to the same path that the next LoadSQLFunctions call reads.
  list.SaveToFile(file);

  LoadSQLFunctions(file);
  ASSERT_EQ(SQLFunctions().Count(), 1);
  TMxSQLFunction* loaded = SQLFunctions().FindByName("UPPER");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Display, "Majuscules");
  ASSERT_EQ(loaded->Params->Count(), 1);
  EXPECT_EQ(loaded->Params->Items(0)->ParamType, ptString);
  // SQLFunctions is shared by the whole process, so it is cleared here to keep UPPER out of later
  // tests before the temporary directory is removed.
  SQLFunctions().Clear();
  std::filesystem::remove_all(dir);
}

}  // namespace sorbelin::testing
