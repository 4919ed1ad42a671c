// The helpers of the dialog tests: typing reaches a line edit with every character; a
// desktop opener that is never called fails the test instead of waiting. (The watches that
// answer modal dialogs are tested with them, in tests/windows.)
#include <gtest/gtest-spi.h>

#include <QLineEdit>

#include "tests/controls/DialogTestSupport.h"

namespace sorbelin::testing {
namespace {

using std::chrono::milliseconds;

TEST(DialogTyping, EveryCharacterReachesTheEdit) {
  QLineEdit edit;
  edit.show();
  TypeText(edit, "N° 12 é");
  EXPECT_EQ(edit.text(), "N° 12 é");
  Retype(edit, "/home/moi/modèles");
  EXPECT_EQ(edit.text(), "/home/moi/modèles") << "the old text is replaced";
}

TEST(DialogDesktopOpener, NothingOpenedFailsInsteadOfWaiting) {
  OpenedDocuments opened;
  std::string next;
  EXPECT_NONFATAL_FAILURE(next = opened.Next(milliseconds(50)), "nothing opened within 50 ms");
  EXPECT_EQ(next, "");
}

}  // namespace
}  // namespace sorbelin::testing
