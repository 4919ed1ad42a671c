// The module's settings object: where the installation lives, the user and installation
// settings files, the recent-file lists, the language, status texts, progress and opening
// documents. One per module, created by the module's start and destroyed at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/MxPersistent.h"

namespace sorbelin {

class TIniFile;
class TMRU;
class TTranslationComponent;

// The settings' recent-file lists (sections "History_10" and "History_11").
inline constexpr int kRecentQueries = 10;
inline constexpr int kRecentDataModels = 11;

// Boolean and text options of the user settings file, section "Options"; the key is the
// value's name without its two-letter prefix ("ShowTips").
MX_ENUM(TConfigFlag, cfShowWelcomeForm, cfShowTips);
MX_ENUM(TConfigStr, csPrivateQueryPath, csDMPath);

inline constexpr const char* kOptionsSection = "Options";

class TGlobal {
 public:
  TGlobal();
  TGlobal(const TGlobal&) = delete;
  TGlobal& operator=(const TGlobal&) = delete;
  ~TGlobal();

  // The start sequence: the recent-file lists use the user settings file with the maximum
  // "Options"/"MRUsize" (5); the language becomes "Options"/"Lang" ("English") and the
  // module's translation component is made for it (by the services' maker, when there is
  // one; it then serves Translate until the object is destroyed); the
  // installation's [Config] ScrambleMask (decimal or 0x hex, 1 to 255) sets the mask of
  // written files; [Locale] ShortDateFormat, DateSeparator, TimeSeparator and
  // DecimalSeparator of the installation then the user file fix the format settings; the
  // current directory becomes the start parameter CurrentDir, else the program's
  // directory (EInOutError when it cannot be set).
  void Start();
  // Writes "Options"/"MRUsize", saves every recent-file list into the user settings file
  // and closes it. Every step runs; the first failure is raised at the end.
  void End();

  // The user settings file (SORBELIN.INI of UserSettingsDir, which is created then),
  // opened on first use.
  TIniFile& IniFile();
  std::shared_ptr<TIniFile> IniFilePtr();
  // The installation settings file (SORBELIN.INI of RootDir), opened on first use; kept
  // in memory only when there is no installation.
  TIniFile& InstallIniFile();

  bool ReadFlag(TConfigFlag flag);
  void WriteFlag(TConfigFlag flag, bool value);
  std::string ReadStr(TConfigStr option);
  void WriteStr(TConfigStr option, const std::string& value);
  // The user's query directory: their own "Options"/"PrivateQueryPath", else the one the
  // installation settings file gives everyone under the same key, so that an installation
  // nobody may write into is never where a run writes files named without a directory.
  // In either file "~" stands for the user's home and a relative path starts from the
  // file's own directory.
  std::string PrivateQueryPath();
  static std::string FlagKey(TConfigFlag flag);
  static std::string StrKey(TConfigStr option);

  // The recent-file list of section "History_" + n (kRecentQueries, kRecentDataModels).
  TMRU& History(int n);

  // The language for the translation module ("English", "Français").
  const std::string& Language() const { return language_; }
  void SetLanguage(std::string language) { language_ = std::move(language); }
  // The first two characters of the language name.
  std::string LanguageCode() const;
  // Whether the interface is English: the language is "English" (without regard to case),
  // as the dictionary decides; any other language is French.
  bool EnglishInterface() const;
  // The format given LanguageCode in lower case with its first letter in upper case
  // ("manual%s.html" gives "manualEn.html").
  std::string FormatWithLanguage(std::string_view format) const;

  // Status text and progress gauge of the active window, through the message interface
  // (nothing in a batch run): shown with `max` steps at position 0, advanced, hidden.
  void ShowStatus(const std::string& text);
  void StartProgress(int max);
  void StepProgress();
  void EndProgress();

  // Opens the document with the desktop's program; no result.
  void OpenDocument(const std::string& fileName);

 private:
  std::shared_ptr<TIniFile> iniFile_;
  std::unique_ptr<TIniFile> installIniFile_;
  std::string language_ = "English";
  std::unique_ptr<TTranslationComponent> translation_;
  bool started_ = false;

  void ReleaseTranslation();
};

// The module's settings object; raises EMxInternal before CreateGlobal.
TGlobal& Global();
bool GlobalCreated();
// Creates the settings object and runs its start; the object stays even when the start
// fails (the error is raised). The error window's Abort destroys it before the process
// ends.
TGlobal& CreateGlobal();
// Runs the end of the settings object and destroys it; failures are shown as errors.
void DestroyGlobal();

// Parses a scramble mask setting: decimal or 0x hexadecimal, 1 to 255; false otherwise.
bool ParseScrambleMask(std::string_view text, uint8_t& mask);

}  // namespace sorbelin
