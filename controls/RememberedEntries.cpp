/*
 * Holds a capped, most-recent-first list of texts and moves it to and from numbered keys of one
 * settings section.
 */
#include "controls/RememberedEntries.h"

#include <algorithm>

#include "framework/MxIniFile.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

TRememberedEntries::TRememberedEntries(std::string section, std::string key, int maxCount)
    : section_(std::move(section)), key_(std::move(key)), maxCount_(std::max(0, maxCount)) {}

void TRememberedEntries::Load(const TIniFile& file) {
  entries_.clear();
  for (int index = 0; file.ValueExists(section_, EntryKey(index)); ++index) {
    std::string text = file.ReadString(section_, EntryKey(index));
    // An empty value is skipped but does not end reading; only a missing key does.
    if (text.empty()) continue;
    if (static_cast<int>(entries_.size()) >= maxCount_) break;
    entries_.push_back(std::move(text));
  }
}

void TRememberedEntries::Save(TIniFile& file) const {
  file.BeginUpdate();
  // The scope guard closes the update even when a write throws.
  TScopeExit write([&file] { file.EndUpdate(); });
  int count = static_cast<int>(entries_.size());
  for (int index = 0; index < count; ++index)
    file.WriteString(section_, EntryKey(index), entries_[index]);
  // With 3 entries and keys KEY0 to KEY4 left from before, KEY3 and KEY4 go, and the loop stops at
  // the missing KEY5.
  for (int index = count; file.ValueExists(section_, EntryKey(index)); ++index)
    file.DeleteKey(section_, EntryKey(index));
}

void TRememberedEntries::Add(const std::string& text) {
  if (text.empty()) return;
  std::erase(entries_, text);
  entries_.insert(entries_.begin(), text);
  if (static_cast<int>(entries_.size()) > maxCount_)
    entries_.resize(static_cast<size_t>(maxCount_));
}

}  // namespace sorbelin
