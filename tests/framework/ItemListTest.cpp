#include <gtest/gtest.h>
#include "MxClass.h"
TEST(Smoke, Compiles) { sorbelin::TMxList list(nullptr); EXPECT_EQ(list.Count(), 0); }
