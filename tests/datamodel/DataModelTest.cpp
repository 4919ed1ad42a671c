// The model file: a new model's content, saving and loading, the derived state rebuilt
// after loading, assignment, and database entries.
#include <gtest/gtest.h>

#include "FakeDriver.h"
#include "MxDm.h"
#include "StreamTestSupport.h"

namespace sorbelin::testing {

TEST(DataModelTest, NewModelHoldsMainSetAdminAndAdmins) {
  TMxDataModel model;
  ASSERT_EQ(model.Domains->Count(), 1);
  TMxDomain* main = model.MainSet();
  EXPECT_EQ(main->Id(), 1);
  EXPECT_EQ(main->Name(), "Ensemble principal");
  ASSERT_EQ(model.Users->Count(), 1);
  EXPECT_EQ(model.Users->Items(0)->Name(), "Admin");
  EXPECT_EQ(model.Users->Items(0)->Id(), 1);
  EXPECT_EQ(model.Users->Items(0)->Level(), 0);
  EXPECT_EQ(model.Users->Items(0)->Rights, TUserRights{urCreateQueries});
  ASSERT_EQ(model.Groups->Count(), 1);
  EXPECT_EQ(model.Groups->Items(0)->Name(), "Admins");
  EXPECT_EQ(model.Groups->Items(0)->Users->Items(0)->Name(), "Admin");
  EXPECT_EQ(main->Groups->Items(0)->Name(), "Admins");
  EXPECT_EQ(model.CurrentSet(), main);
}

}  // namespace sorbelin::testing
