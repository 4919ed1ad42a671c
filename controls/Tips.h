// The tips of the day: a text file of the installation per language (TipsFr.txt,
// TipsEn.txt), one tip per paragraph, and which tip the next showing starts with.
#pragma once

#include <string>
#include <vector>

namespace sorbelin {

// The tips file of the installation for the language of the user settings: TipsEn.txt
// for "English" (without regard to case), TipsFr.txt for any other, as the dictionary
// chooses its language; matched without regard to case. Empty without installation.
std::string TipsFileName();

// The paragraphs of the file, each a tip: paragraphs are separated by empty lines (or
// lines of blanks), the lines of one paragraph are joined with a space, lines starting
// with "#" are comments. UTF-8, or code page 1252 when the bytes are not UTF-8. A missing
// file has no tip.
std::vector<std::string> ReadTips(const std::string& fileName);

// The settings of the tips in section "Options": the flag ShowTips (shown at start) and
// NextTip, the position of the tip the next showing starts with.
int NextTipIndex(int tipCount);
void SaveNextTipIndex(int index);

}  // namespace sorbelin
