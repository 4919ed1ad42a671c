// The start parameters of the process and the recent-file lists. Both are plain data:
// windows bind menus to the lists later through the change callback and the computed
// menu entries.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/MxTypes.h"

namespace sorbelin {

class TIniFile;
class TMRUs;

// Name=Value lines parsed from the command line; lookup by name is without regard to case
// and an absent name gives an empty value.
class TStartParams : public TStringList {
 public:
  TStartParams() = default;
  // Replaces the content with the parameters of `arguments` (program name excluded):
  // "-NAME" makes NAME (upper case) pending ("-q" alone stores Q=TRUE: it takes no
  // value), "/NAME" stores NAME=TRUE, any other argument is the value of the pending
  // name, else of Param0, Param1...; empty arguments are skipped. "-FILE query.mqr /NOSPLASH
  // report.mqr" gives FILE=query.mqr, NOSPLASH=TRUE and Param0=report.mqr. Since paths begin with
  // "/" here, "/NAME" is a switch only when NAME is made of letters, digits and "_" and, while a
  // name is pending, "/NAME" does not exist: "/home/u/q.mqr" and "-CurrentDir /srv" give values.
  void Parse(const std::vector<std::string>& arguments);
};

// The process's start parameters, parsed from CommandLineArgs() on first use.
TStartParams& StartParams();

// One generated menu entry of a recent-file list.
struct TMRUMenuEntry {
  int Index = 0;        // position in the list, from 0
  std::string Caption;  // "&1. Orders"
  std::string Hint;     // the full path
};

// What a menu bound to a recent-file list shows: the generated entries in list order,
// placed before the menu's own fixed items.
struct TMRUMenu {
  bool Enabled = false;
  std::vector<TMRUMenuEntry> Entries;
};

// The name a recent file shows: its file name without directory and extension, in lower
// case with the first letter in upper case ("/data/ORDERS.MQR" gives "Orders").
std::string MRUDisplayName(std::string_view path);
// The accelerator of the entry at `position` (from 1): "&1".."&9", "&0" for the tenth,
// the bare number from the eleventh on.
std::string MRUCaptionNumber(int position);

// One recent-file list, most recent first, stored in section Section() of its owner's
// settings file under the keys "0", "1"...
class TMRU : public TStringList {
 public:
  TMRU(TMRUs* owner, std::string section);
  const std::string& Section() const { return section_; }
  TMRUs* Owner() const { return owner_; }
  // The owner's maximum (5 without owner).
  int MaxCount() const;

  // Moves the text (compared without regard to case) or inserts it at the top, then Trim.
  // Empty texts are ignored.
  void Add(const std::string& text);
  // Drops entries beyond the maximum from the end, then calls OnMRUChange.
  void Trim();
  // Replaces the content with the section's keys "0", "1"... up to the number of keys the
  // section holds (empty values are skipped), then trims without notice.
  void Load();
  // Erases the section, trims, and writes every entry under its position. Raises before
  // changing anything when an entry cannot be stored in the settings file.
  void Save();

  // The menu of the list; `fixedEntries` is the number of the menu's own items.
  TMRUMenu MenuEntries(int fixedEntries = 0) const;

  // Called after every Trim, so that a bound menu is rebuilt.
  std::function<void(TMRU&)> OnMRUChange;

 private:
  void TrimEntries();
  TMRUs* owner_;
  std::string section_;
};

// The recent-file lists of the module and the settings file they are stored in.
class TMRUs {
 public:
  TMRUs() = default;
  TMRUs(const TMRUs&) = delete;
  TMRUs& operator=(const TMRUs&) = delete;

  // Saves every list into the previous file (last list first), lets that file go, then
  // uses the new one (nullptr: none). The previous file is released even when saving fails.
  void SetIniFile(std::shared_ptr<TIniFile> file);
  void SetIniFileName(const std::string& fileName);
  const std::shared_ptr<TIniFile>& IniFile() const { return iniFile_; }

  // The list of the section (compared without regard to case), created and loaded when
  // missing.
  TMRU& Get(std::string_view section);
  int Count() const { return static_cast<int>(lists_.size()); }
  TMRU& Items(int index);

  int MaxCount() const { return maxCount_; }
  // Negative counts become 0; every list is trimmed at once.
  void SetMaxCount(int count);

  // Saves every list into the current file (nothing without file).
  void SaveAll();
  // Forgets every list and the file without saving.
  void Clear();

 private:
  std::vector<std::unique_ptr<TMRU>> lists_;
  std::shared_ptr<TIniFile> iniFile_;
  int maxCount_ = 5;
};

// The module's recent-file lists.
TMRUs& MRUs();

}  // namespace sorbelin
