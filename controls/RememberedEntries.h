// The entries a control remembers from one session to the next (the texts typed into a
// combo box), kept in a section of a settings file under KEY0, KEY1..., most recent
// first, at most a given number of them. Plain data, so that tests need no window.
#pragma once

#include <string>
#include <vector>

namespace sorbelin {

class TIniFile;

class TRememberedEntries {
 public:
  // `maxCount` below 1 keeps nothing.
  TRememberedEntries(std::string section, std::string key, int maxCount);

  const std::string& Section() const { return section_; }
  const std::string& Key() const { return key_; }
  int MaxCount() const { return maxCount_; }
  const std::vector<std::string>& Entries() const { return entries_; }

  // Replaces the entries with those of the file (KEY0, KEY1... up to the first missing
  // key; empty values are skipped), at most MaxCount.
  void Load(const TIniFile& file);
  // Writes the entries under KEY0, KEY1... and removes the keys of older entries that
  // no longer fit; one write of the file.
  void Save(TIniFile& file) const;
  // Puts the text at the top; an equal entry (compared exactly: "Paris" and "PARIS" may be
  // different values) moves there instead of appearing twice. Empty texts are ignored.
  void Add(const std::string& text);

 private:
  std::string EntryKey(int index) const { return key_ + std::to_string(index); }
  std::string section_, key_;
  int maxCount_;
  std::vector<std::string> entries_;
};

}  // namespace sorbelin
