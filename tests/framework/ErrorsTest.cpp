// The exception family, the process-wide handler and the growing text lines.
#include <gtest/gtest.h>

#include "framework/F_Errors.h"
#include "framework/MxTypes.h"
#include "tests/framework/StreamTestSupport.h"

namespace sorbelin::testing {

// EMxAbort belongs to the EMxException family, so it is shown only as a warning holding its
// message, and no error window opens.
TEST(ErrorsTest, FamilyErrorsAreWarningsWithTheirMessageAlone) {
  TRecordingMessages messages;
  TStringList sender;
  HandleException(&sender, EMxAbort("Requête vide"));
  EXPECT_EQ(messages.warnings, std::vector<std::string>{"Requête vide"});
  EXPECT_TRUE(messages.windows.empty());
}

// Errors outside the family open the error window, whose text is title, "|", then body. With a
// sender, the body names the sender's class and the exception's class before the message.
TEST(ErrorsTest, OtherErrorsOpenTheErrorWindowNamingSenderAndErrorClasses) {
  TRecordingMessages messages;
  TStringList sender;
  HandleException(&sender, EListError("List index out of bounds (3)"));
  // With no sender and a standard exception, only the message follows the title.
  HandleException(nullptr, std::runtime_error("disk"));
  ASSERT_EQ(messages.windows.size(), 2u);
  EXPECT_EQ(messages.windows[0],
            "Erreur de l'application|Un objet de classe TStringList a déclenché l'erreur suivante "
            "(EListError): List index out of bounds (3)");
  EXPECT_EQ(messages.windows[1], "Erreur de l'application|disk");
  EXPECT_TRUE(messages.warnings.empty());
}

// RunHandled returns true when the action returns normally. When it throws, it returns false after
// routing the error through the handler, here as one warning because EMxInternal is in the family.
TEST(ErrorsTest, RunHandledAnswersWhetherTheActionRanThrough) {
  TRecordingMessages messages;
  EXPECT_TRUE(RunHandled(nullptr, [] {}));
  EXPECT_FALSE(RunHandled(nullptr, [] { throw EMxInternal("x"); }));
  EXPECT_EQ(messages.warnings.size(), 1u);
}

// Family membership is a dynamic_cast to EMxException. EReadError fails it, so read errors are not
// treated as family warnings.
TEST(ErrorsTest, CallersTellTheFamilyByClassMembership) {
  auto isFamily = [](const Exception& e) {
    return dynamic_cast<const EMxException*>(&e) != nullptr;
  };
  EXPECT_TRUE(isFamily(EMxBadDatamodel("x")));
  EXPECT_TRUE(isFamily(EMxFileNotFound("x")));
  EXPECT_FALSE(isFamily(EReadError("x")));
  EXPECT_STREQ(EMxInternal("x").ClassName(), "EMxInternal");
}

// The appended text joins the last line while the total stays within 255 characters, and otherwise
// starts a new line. So 250+5=255 gives one line and 250+6=256 gives two, while 0+255 gives one
// and 1+255 gives two.
TEST(ConcatStringListTest, AppendGrowsTheLastLineUpTo255Characters) {
  struct Case {
    size_t lastLine, text;
    int lines;
  } cases[] = {{250, 5, 1}, {250, 6, 2}, {0, 255, 1}, {1, 255, 2}};
  for (const Case& c : cases) {
    TConcatStringList list;
    list.AppendText(std::string(c.lastLine, 'a'));
    list.AppendText(std::string(c.text, 'b'));
    EXPECT_EQ(list.Count(), c.lines) << c.lastLine << "+" << c.text;
    // Text() ends each line with a two-character break, so its length is the characters plus 2 per
    // line. For example, 250+6 gives 256+4=260.
    EXPECT_EQ(list.Text().size(), c.lastLine + c.text + 2 * c.lines);
  }
  TConcatStringList accents;
  accents.AppendText(std::string(250, 'a'));
  // 250 characters plus 5 gives 255, so one line, even though the appended bytes would give 260.
  accents.AppendText("ééééé");  // five characters, ten bytes in memory
  EXPECT_EQ(accents.Count(), 1) << "lengths count characters, as files store them";
}

// InsertText on an empty list adds a line. Otherwise it prefixes the text to the line at the index
// when the result fits in 255 characters, and inserts a line of its own there when it does not.
TEST(ConcatStringListTest, InsertPutsTextInFrontOrOnALineOfItsOwn) {
  TConcatStringList list;
  list.InsertText(0, "SELECT");
  EXPECT_EQ(list.ToVector(), std::vector<std::string>{"SELECT"});
  list.Add(std::string(254, 'x'));
  list.InsertText(1, "((");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], "((");
  list.InsertText(0, "/*");
  EXPECT_EQ(list[0], "/*SELECT");
}

}  // namespace sorbelin::testing
