/*
 * Parses the command line into the start parameters and keeps the recent-file lists. Parse carries
 * a pending "-NAME" until a value arrives and stores everything through SetValue, so a repeated
 * name keeps its last value. Each TMRU reads and writes its own section of the TIniFile its TMRUs
 * owner holds; Add, SetMaxCount and Save end in OnMRUChange, while Load does not notify.
 */
#include "framework/Tricks.h"

#include <sys/stat.h>
#include <cctype>
#include <exception>

#include "framework/MxCommandLine.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

// --- start parameters ---

namespace {
// Paths begin with "/" here too, so only "/" and a plain name is a switch ("/NOSPLASH");
// "/home/u/q.mqr" is a value. A plain name that exists in the root directory is the
// value of a pending name ("-CurrentDir /srv").
bool IsSwitch(const std::string& argument, bool namePending) {
  if (argument.size() < 2 || argument[0] != '/') return false;
  for (size_t i = 1; i < argument.size(); ++i) {
    auto c = static_cast<unsigned char>(argument[i]);
    if (!std::isalnum(c) && c != '_') return false;
  }
  // If the path does not exist, the argument is still a switch and the pending name keeps waiting
  // for a value.
  struct stat info;
  return !(namePending && ::stat(argument.c_str(), &info) == 0);
}
}  // namespace

void TStartParams::Parse(const std::vector<std::string>& arguments) {
  BeginUpdate();
  Clear();
  std::string pending;  // an empty name is no name
  int counter = 0;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    // A lone "-" leaves the name empty, which counts as none; a second "-NAME" before any value
    // replaces the first, and a name still pending at the end is dropped.
    if (argument[0] == '-') {
      pending = AnsiUpperCase(std::string_view(argument).substr(1));
      // a quiet batch run: "-q" takes no value, the query file may follow it
      if (pending == "Q") {
        SetValue(pending, "TRUE");
        pending.clear();
      }
    } else if (IsSwitch(argument, !pending.empty())) {
      SetValue(argument.substr(1), "TRUE");
    } else if (!pending.empty()) {
      SetValue(pending, argument);
      pending.clear();
    } else {
      // Only positional arguments are counted: "a -X v b" gives Param0=a, X=v, Param1=b.
      SetValue("Param" + std::to_string(counter++), argument);
    }
  }
  EndUpdate();
}

TStartParams& StartParams() {
  static TStartParams params;
  static bool parsed = false;
  if (!parsed) {
    parsed = true;
    params.Parse(CommandLineArgs());
  }
  return params;
}

// --- recent-file lists ---

std::string MRUDisplayName(std::string_view path) {
  return Capitalised(SplitFilePath(path).BaseName);
}

std::string MRUCaptionNumber(int position) {
  // Positions 1 to 9 get their digit and 10 gets "&0", so ten entries have distinct keys; 0,
  // negatives and 11 on get the plain number.
  if (position >= 1 && position <= 9) return Format("&%d", position);
  if (position == 10) return "&0";
  return std::to_string(position);
}

TMRU::TMRU(TMRUs* owner, std::string section) : owner_(owner), section_(std::move(section)) {}

int TMRU::MaxCount() const { return owner_ ? owner_->MaxCount() : 5; }

void TMRU::Add(const std::string& text) {
  if (text.empty()) return;
  BeginUpdate();
  // IndexOf ignores case, so every spelling is removed before the new one goes to the top: adding
  // "a" to ["b", "A"] gives ["a", "b"].
  for (int index = IndexOf(text); index >= 0; index = IndexOf(text)) Delete(index);
  Insert(0, text);
  EndUpdate();
  Trim();
}

void TMRU::TrimEntries() {
  int maximum = std::max(0, MaxCount());
  if (Count() <= maximum) return;
  BeginUpdate();
  while (Count() > maximum) Delete(Count() - 1);
  EndUpdate();
}

void TMRU::Trim() {
  TrimEntries();
  if (OnMRUChange) OnMRUChange(*this);
}

void TMRU::Load() {
  BeginUpdate();
  Clear();
  if (owner_ && owner_->IniFile()) {
    TIniFile& file = *owner_->IniFile();
    TStringList keys;
    file.ReadSection(section_, keys);
    // Keys are read by position, "0" to count-1, whatever names the section's keys have; an empty
    // value is skipped, so later entries move up one place.
    for (int i = 0; i < keys.Count(); ++i) {
      std::string entry = file.ReadString(section_, std::to_string(i));
      // The base Add is named because TMRU::Add hides it; the unqualified call would insert at the
      // top, reversing the stored order, and would notify.
      if (!entry.empty()) TStrings::Add(entry);
    }
  }
  TrimEntries();
  EndUpdate();
}

void TMRU::Save() {
  if (!owner_ || !owner_->IniFile()) return;
  TIniFile& file = *owner_->IniFile();
  TrimEntries();
  for (int i = 0; i < Count(); ++i) {
    std::string bytes;
    if (!Utf8ToCp1252(Strings(i), bytes))
      throw EMxException(
          TranslateFormat("Impossible d'enregistrer le réglage [%s] %d dans \"%s\" : le texte "
                          "\"%s\" ne peut pas être enregistré en page de code 1252",
                          section_, i, file.FileName(), Strings(i)));
    if (Strings(i).find_first_of("\r\n") != std::string::npos)
      throw EMxException(TranslateFormat(
          "Impossible d'enregistrer le réglage [%s] %d dans \"%s\" : %s", section_, i,
          file.FileName(), Translate("une valeur ne peut pas contenir de saut de ligne")));
  }
  {
    file.BeginUpdate();
    // The guard ends the file's update even when a WriteString throws after the section was
    // erased.
    TScopeExit endUpdate([&file] { file.EndUpdate(); });
    file.EraseSection(section_);
    for (int i = 0; i < Count(); ++i) file.WriteString(section_, std::to_string(i), Strings(i));
  }
  if (OnMRUChange) OnMRUChange(*this);
}

TMRUMenu TMRU::MenuEntries(int fixedEntries) const {
  TMRUMenu menu;
  menu.Enabled = Count() > 0 || fixedEntries > 0;
  for (int i = 0; i < Count(); ++i) {
    std::string name = MRUDisplayName(Strings(i));
    // A skipped entry leaves a gap in the caption numbers, since numbering follows list position.
    if (name.empty()) continue;
    menu.Entries.push_back(
        TMRUMenuEntry{i, Format("%s. %s", MRUCaptionNumber(i + 1), name), Strings(i)});
  }
  return menu;
}

void TMRUs::SetIniFile(std::shared_ptr<TIniFile> file) {
  if (file == iniFile_) return;
  std::exception_ptr failure;
  if (iniFile_) {
    // Lists are saved last to first. Each failure is caught so that every list and the flush still
    // run, and only the first failure is rethrown, after the new file is in place.
    for (size_t i = lists_.size(); i-- > 0;) {
      try {
        lists_[i]->Save();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    try {
      iniFile_->UpdateFile();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  iniFile_ = std::move(file);
  if (failure) std::rethrow_exception(failure);
}

void TMRUs::SetIniFileName(const std::string& fileName) {
  SetIniFile(std::make_shared<TIniFile>(fileName));
}

TMRU& TMRUs::Get(std::string_view section) {
  for (const auto& list : lists_)
    if (SameText(list->Section(), section)) return *list;
  // Lists are held through unique_ptr, so a returned reference stays valid as the vector grows; a
  // new list loads at once and is empty without a file.
  lists_.push_back(std::make_unique<TMRU>(this, std::string(section)));
  lists_.back()->Load();
  return *lists_.back();
}

TMRU& TMRUs::Items(int index) {
  if (index < 0 || index >= Count())
    throw EListError(TranslateFormat("Indice de liste hors limites (%d)", index));
  return *lists_[static_cast<size_t>(index)];
}

void TMRUs::SetMaxCount(int count) {
  maxCount_ = std::max(0, count);
  for (const auto& list : lists_) list->Trim();
}

void TMRUs::SaveAll() {
  if (!iniFile_) return;
  // One file update spans all the lists; the first failure is rethrown only after EndUpdate has
  // run.
  iniFile_->BeginUpdate();
  std::exception_ptr failure;
  for (const auto& list : lists_) {
    try {
      list->Save();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  try {
    iniFile_->EndUpdate();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void TMRUs::Clear() {
  lists_.clear();
  iniFile_.reset();
}

TMRUs& MRUs() {
  static TMRUs lists;
  return lists;
}

}  // namespace sorbelin
