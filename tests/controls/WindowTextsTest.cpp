// Window texts: the "|" marker asks for the dictionary's text, other texts stay.
#include <gtest/gtest.h>

#include "controls/WindowTexts.h"
#include "framework/MxServices.h"

namespace sorbelin {
namespace {

TEST(WindowTexts, MarkedTextsAreLookedUpAndOthersStay) {
  TServicesScope services;
  std::vector<std::string> asked;
  services->Translator = [&asked](std::string_view key) {
    asked.emplace_back(key);
    return key == "Annuler" ? std::string("Cancel") : "<" + std::string(key) + ">";
  };
  EXPECT_EQ(WindowText("|Annuler"), "Cancel");
  EXPECT_EQ(WindowText("||"), "<|>") << "\"||\" looks up the key \"|\"";
  EXPECT_EQ(WindowText("|"), "") << "the marker alone is an empty text";
  EXPECT_EQ(WindowText("MS-Word"), "MS-Word");
  EXPECT_EQ(WindowText(""), "");
  EXPECT_EQ(asked, (std::vector<std::string>{"Annuler", "|"}));
}

TEST(WindowTexts, Utf8TextsCrossToQtAndBack) {
  std::string text = "Répertoire des modèles — Ž";
  EXPECT_EQ(ToStdString(ToQString(text)), text);
  EXPECT_EQ(ToQString(text).size(), 26);
}

}  // namespace
}  // namespace sorbelin
