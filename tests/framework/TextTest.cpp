// Code page 1252 at the file boundary, comparisons without regard to case, and Format.
#include <gtest/gtest.h>

#include "framework/MxExceptions.h"
#include "framework/MxText.h"

namespace sorbelin::testing {

// Each of the 256 byte values is converted to UTF-8 and back, and the round trip must give back
// the same bytes.
TEST(TextTest, EveryCodePageByteReadsAndWritesBackUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\x9C\xE9"), "€œé");
}

TEST(TextTest, TextsOutsideTheCodePageOrMalformedAreRefused) {
  std::string out;
  EXPECT_FALSE(Utf8ToCp1252("✓", out));
  // Each kind of malformed UTF-8 is refused on its own: a cut sequence, an encoded surrogate and
  // an overlong form.
  EXPECT_FALSE(Utf8ToCp1252("\xC3", out)) << "truncated sequence";
  EXPECT_FALSE(Utf8ToCp1252("\xED\xA0\x80", out)) << "surrogate";
  EXPECT_FALSE(Utf8ToCp1252("\xC0\xAF", out)) << "overlong";
  char32_t code = 0;
  // The result counts characters, not bytes: a, b and é are characters 0 to 2, so ✓ is character 3
  // even though it begins at byte 4. The result is -1 when every character fits the code page.
  EXPECT_EQ(FirstNonCp1252Char("abé✓", &code), 3);
  EXPECT_EQ(code, U'✓');
  EXPECT_EQ(FirstNonCp1252Char("abé"), -1);
}

TEST(TextTest, CaseFoldsTheLettersOfTheCodePage) {
  EXPECT_TRUE(SameText("Élève Œuvre Ÿ", "élève œuvre ÿ"));
  EXPECT_FALSE(SameText("e", "é"));
  EXPECT_EQ(AnsiUpperCase("société"), "SOCIÉTÉ");
  // Only AnsiUpperCase folds é; UpperCaseAscii changes ASCII letters alone.
  EXPECT_EQ(UpperCaseAscii("société"), "SOCIéTé");
  EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
  // When one text is a prefix of the other, the longer text compares greater.
  EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
}

TEST(TextTest, CapitalisedTakesTheWholeFirstCharacter) {
  EXPECT_EQ(Capitalised("ORDERS"), "Orders");
  EXPECT_EQ(Capitalised("état des ventes"), "État des ventes");
  EXPECT_EQ(Capitalised("œUVRE"), "Œuvre");
  EXPECT_EQ(Capitalised(""), "");
  EXPECT_EQ(Utf8CharLength("aé", 0), 1u);
  EXPECT_EQ(Utf8CharLength("aé", 1), 2u);
  EXPECT_EQ(Utf8CharLength("€", 0), 3u);
  // The lead byte 0xE2 announces three bytes but only one remains, so the length is 1 rather than
  // reading past the end.
  EXPECT_EQ(Utf8CharLength("x\xE2", 1), 1u);  // a character cut at the end of the text
}

// By default, controls other than tab, CR and LF are dropped; Keep keeps them, NUL included. Both
// modes drop U+FFFE, U+FFFF and malformed bytes, and both keep 0x7F and U+FFFD.
TEST(TextTest, WhatXmlCannotHoldIsDropped) {
  struct Case {
    std::string text, dropped, controlsKept;
  } cases[] = {
      {"plain é€ ✓\t\r\n", "plain é€ ✓\t\r\n", "plain é€ ✓\t\r\n"},
      {"a\vb\x01"
       "c\x1F"
       "d\x7F",
       "abcd\x7F",
       "a\vb\x01"
       "c\x1F"
       "d\x7F"},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD", "xyz\xEF\xBF\xBD", "xyz\xEF\xBF\xBD"},
      {"caf\xE9 \xC3 \xED\xA0\x80 \xC0\xAF!", "caf   !", "caf   !"},  // stray, surrogate, overlong
      {std::string("nul\0!", 5), "nul!", std::string("nul\0!", 5)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithoutNonXmlChars(c.text), c.dropped) << c.text;
    EXPECT_EQ(WithoutNonXmlChars(c.text, TXmlControls::Keep), c.controlsKept) << c.text;
    // HoldsNonXmlChars must be true exactly when filtering would change the text.
    EXPECT_EQ(HoldsNonXmlChars(c.text), c.text != c.dropped) << c.text;
    EXPECT_EQ(HoldsNonXmlChars(c.text, TXmlControls::Keep), c.text != c.controlsKept) << c.text;
  }
}

TEST(TextTest, FormatHandlesTheDirectivesMessagesUse) {
  struct Case {
    std::string result, expected;
  } cases[] = {
      {Format("%s%d-%s", "TMxTable", 12, "ORDERS"), "TMxTable12-ORDERS"},
      {Format("%.3s", "éèàù"), "éèà"},
      {Format("[%5s|%-5s]", "ab", "é"), "[   ab|é    ]"},
      {Format("%x %X %u %%", 255, 255, 7), "ff FF 7 %"},
      {Format("%.2f", 3.14159), "3.14"},
      {Format("%d", -32769), "-32769"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(TextTest, FormatRefusesMissingOrMismatchedArguments) {
  // Too few arguments, text given for %d, an unknown directive and a lone trailing % all throw
  // EConvertError.
  EXPECT_THROW(Format("%s %s", "one"), EConvertError);
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
  EXPECT_THROW(Format("100%"), EConvertError);
}

}  // namespace sorbelin::testing
