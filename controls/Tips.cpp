/*
 * Reads the installation's tips file into paragraphs, and keeps the next tip's position under
 * NextTip in the Options section of the settings file.
 */
#include "controls/Tips.h"

#include <QStringDecoder>
#include <fstream>
#include <sstream>

#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/U_Global.h"

namespace sorbelin {
namespace {

constexpr const char* kNextTipKey = "NextTip";

bool IsUtf8(const std::string& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString ignored = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Any invalid byte sequence sets the decoder's error flag; the decoded text itself is discarded.
  return !decoder.hasError();
}

}  // namespace

std::string TipsFileName() {
  std::string root = RootDir();
  if (root.empty()) return {};
  const char* name = Global().EnglishInterface() ? "TipsEn.txt" : "TipsFr.txt";
  return PathIgnoringCase(root, name);
}

std::vector<std::string> ReadTips(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return {};
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  if (!IsUtf8(text)) text = Cp1252ToUtf8(text);

  std::vector<std::string> tips;
  std::string paragraph;
  auto endParagraph = [&] {
    // Cleared after the move, since a moved-from string's contents are unspecified; an empty
    // paragraph is never kept.
    if (!paragraph.empty()) tips.push_back(std::move(paragraph));
    paragraph.clear();
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);  // also the CR of CR LF lines
    if (line.empty()) {
      endParagraph();
      continue;
    }
    // A comment line neither adds text nor ends the paragraph: "A", "#x", "B" give the single tip
    // "A B".
    if (line.front() == '#') continue;
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += line;
  }
  endParagraph();
  return tips;
}

int NextTipIndex(int tipCount) {
  if (tipCount <= 0) return 0;
  int index = Global().IniFile().ReadInteger(kOptionsSection, kNextTipKey, 0);
  // A stored position out of range, such as 7 with 5 tips, restarts at tip 0.
  return index >= 0 && index < tipCount ? index : 0;
}

void SaveNextTipIndex(int index) {
  Global().IniFile().WriteInteger(kOptionsSection, kNextTipKey, index);
}

}  // namespace sorbelin
