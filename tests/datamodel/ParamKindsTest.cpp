// The kinds of prompt controls: names, value types and flags, one row per kind.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/MxParamKinds.h"

namespace sorbelin::testing {
namespace {

// One expected row per control kind: the display name, the value type and the five flags that the
// KindHas functions report.
struct KindRow {
  TDlgControlKind Kind;
  std::string Name;
  TParamValueType ValueType;
  bool Parameter, Caption, OwnCaption, Font, Picture;
};

const KindRow kExpected[] = {
    {ckNone, "", vtNone, false, false, true, false, false},
    {ckLabel, "Texte", vtNone, false, true, true, true, false},
    {ckEdit, "Saisie", vtOne, true, true, false, true, false},
    {ckListBox, "Liste", vtAll, true, true, false, true, false},
    {ckCombo, "Combo", vtAll, true, true, false, false, false},
    {ckCheck, "Choix", vtTwo, true, true, true, true, false},
    {ckRadio, "Option", vtOne, true, true, true, true, false},
    {ckBevel, "Cadre", vtNone, false, false, true, false, false},
    {ckImage, "Image", vtNone, false, false, true, false, true},
};

}  // namespace

// SCOPED_TRACE labels each failure with the row's name. The ckNone row has an empty name.
TEST(ParamKindsTest, EveryKindHasItsNameValueTypeAndFlags) {
  for (const KindRow& row : kExpected) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(ControlKindName(row.Kind), row.Name);
    EXPECT_EQ(KindValueType(row.Kind), row.ValueType);
    EXPECT_EQ(KindHasParameter(row.Kind), row.Parameter);
    EXPECT_EQ(KindHasCaption(row.Kind), row.Caption);
    EXPECT_EQ(KindHasOwnCaption(row.Kind), row.OwnCaption);
    EXPECT_EQ(KindHasFont(row.Kind), row.Font);
    EXPECT_EQ(KindHasPicture(row.Kind), row.Picture);
  }
}

// The rows above fix the bits: Parameter is 1, Caption 2, OwnCaption 4, Font 8 and Picture 16. So
// ckEdit (parameter, caption, font) gives 11, ckCheck adds own caption for 15, and ckImage (own
// caption, picture) gives 20.
TEST(ParamKindsTest, FlagsAreTheStoredBits) {
  EXPECT_EQ(KindFlags(ckEdit), 1 + 2 + 8);
  EXPECT_EQ(KindFlags(ckCheck), 1 + 2 + 4 + 8);
  EXPECT_EQ(KindFlags(ckImage), 4 + 16);
}

// A value past the last kind is described like the ckNone row: an empty name, no value type, and
// the own-caption flag alone.
TEST(ParamKindsTest, AKindOutsideTheTableIsDescribedAsNone) {
  auto unknown = static_cast<TDlgControlKind>(42);
  EXPECT_STREQ(ControlKindName(unknown), "");
  EXPECT_EQ(KindValueType(unknown), vtNone);
  EXPECT_EQ(KindFlags(unknown), kfOwnCaption);
}

}  // namespace sorbelin::testing
