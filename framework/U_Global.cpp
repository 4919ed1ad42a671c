/*
 * Keeps the single settings object through its start and end. CreateGlobal makes it once and runs
 * Start on every call: Start binds the recent-file lists to the user's settings file, installs the
 * translation component as the services' Translator, applies the scramble mask and the formats,
 * and changes the working directory. DestroyGlobal takes the object out of reach, then runs End,
 * which writes back and releases the user file.
 */
#include "framework/U_Global.h"

#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>

#include "framework/F_Errors.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxProcess.h"
#include "framework/MxServices.h"
#include "framework/MxStreams.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/Tricks.h"

namespace sorbelin {
namespace {

std::unique_ptr<TGlobal>& Instance() {
  static std::unique_ptr<TGlobal> instance;
  return instance;
}

// First character of a setting, when it is a single character.
bool SingleChar(const std::string& text, char& c) {
  // The size is in bytes, so a multi-byte character is refused too, and the setting keeps its
  // previous value.
  if (text.size() != 1) return false;
  c = text[0];
  return true;
}

void ApplyFormatSettings(const TIniFile& file, TFormatSettings& settings) {
  const char* section = "Locale";
  std::string value = file.ReadString(section, "ShortDateFormat");
  // An empty date format keeps the current one.
  if (!value.empty()) settings.ShortDateFormat = value;
  SingleChar(file.ReadString(section, "DateSeparator"), settings.DateSeparator);
  SingleChar(file.ReadString(section, "TimeSeparator"), settings.TimeSeparator);
  SingleChar(file.ReadString(section, "DecimalSeparator"), settings.DecimalSeparator);
}

size_t FirstCharsLength(std::string_view text, int count) {
  size_t pos = 0;
  // Stops early when the text ends: "Français" with 2 gives 2, the bytes of "Fr".
  for (int i = 0; i < count && pos < text.size(); ++i) pos += Utf8CharLength(text, pos);
  return pos;
}

}  // namespace

bool ParseScrambleMask(std::string_view text, uint8_t& mask) {
  std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  int base = 10;
  // Only a prefix followed by digits switches to base 16; a bare "0x" is read in base 10 and
  // refused at the "x".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole rest must be digits: "0x1F" gives 31 and " 200 " gives 200, while "12a", "-1" and
  // "256" are refused, leaving `mask` as it was.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  // A zero mask would leave files plain while calling them scrambled.
  if (value < 1 || value > 255) return false;
  mask = static_cast<uint8_t>(value);
  return true;
}

TGlobal::TGlobal() = default;

TGlobal::~TGlobal() { ReleaseTranslation(); }

void TGlobal::ReleaseTranslation() {
  if (!translation_) return;
  // The Translator captures a raw pointer to the component, so it is cleared before the component
  // is destroyed.
  Services().Translator = nullptr;
  translation_.reset();
}

std::shared_ptr<TIniFile> TGlobal::IniFilePtr() {
  if (!iniFile_) iniFile_ = std::make_shared<TIniFile>(EnsureUserSettingsDir() + kSettingsFileName);
  return iniFile_;
}

TIniFile& TGlobal::IniFile() { return *IniFilePtr(); }

TIniFile& TGlobal::InstallIniFile() {
  if (!installIniFile_) {
    std::string root = RootDir();
    installIniFile_ = std::make_unique<TIniFile>(
        root.empty() ? std::string() : PathIgnoringCase(root, kSettingsFileName));
  }
  return *installIniFile_;
}

// The key is the enumerator's name without its first two characters: "csPrivateQueryPath" gives
// "PrivateQueryPath".
std::string TGlobal::FlagKey(TConfigFlag flag) { return EnumTypeOf(flag).NameOf(flag).substr(2); }

std::string TGlobal::StrKey(TConfigStr option) {
  return EnumTypeOf(option).NameOf(option).substr(2);
}

bool TGlobal::ReadFlag(TConfigFlag flag) {
  return IniFile().ReadBool(kOptionsSection, FlagKey(flag), false);
}

void TGlobal::WriteFlag(TConfigFlag flag, bool value) {
  IniFile().WriteBool(kOptionsSection, FlagKey(flag), value);
}

std::string TGlobal::ReadStr(TConfigStr option) {
  return IniFile().ReadString(kOptionsSection, StrKey(option));
}

void TGlobal::WriteStr(TConfigStr option, const std::string& value) {
  IniFile().WriteString(kOptionsSection, StrKey(option), value);
}

namespace {
// A directory named by a settings file, as its user means it: "~" for the home, and a
// relative path from the directory of the file that names it (not from wherever the
// program happens to run).
std::string SettingsDirectory(const TIniFile& file, std::string_view value) {
  std::string path = ExpandHomeDir(value);
  // An empty value, an absolute path or a file without a name returns the path as expanded;
  // otherwise "../q" named in "/etc/app/x.ini" gives "/etc/q".
  if (path.empty() || path[0] == '/' || file.FileName().empty()) return path;
  return (std::filesystem::path(file.FileName()).parent_path() / path).lexically_normal().string();
}
}  // namespace

std::string TGlobal::PrivateQueryPath() {
  const std::string key = StrKey(csPrivateQueryPath);
  std::string own = SettingsDirectory(IniFile(), IniFile().ReadString(kOptionsSection, key));
  if (!own.empty()) return own;
  return SettingsDirectory(InstallIniFile(), InstallIniFile().ReadString(kOptionsSection, key));
}

TMRU& TGlobal::History(int n) { return MRUs().Get("History_" + std::to_string(n)); }

std::string TGlobal::LanguageCode() const {
  // "English" gives "En"; FormatWithLanguage passes it through Capitalised.
  return language_.substr(0, FirstCharsLength(language_, 2));
}

bool TGlobal::EnglishInterface() const { return SameText(language_, "English"); }

std::string TGlobal::FormatWithLanguage(std::string_view format) const {
  return Format(format, Capitalised(LanguageCode()));
}

void TGlobal::ShowStatus(const std::string& text) { Messages().ShowStatus(text); }

void TGlobal::StartProgress(int max) { Messages().StartProgress(max); }

void TGlobal::StepProgress() { Messages().StepProgress(); }

void TGlobal::EndProgress() { Messages().EndProgress(); }

void TGlobal::OpenDocument(const std::string& fileName) { sorbelin::OpenDocument(fileName); }

void TGlobal::Start() {
  // Set first, so that End still runs its steps if Start throws further down.
  started_ = true;
  TIniFile& user = IniFile();
  // Binding saves the lists into any file they used before; a repeated Start with the same file
  // saves nothing.
  MRUs().SetIniFile(IniFilePtr());
  MRUs().SetMaxCount(user.ReadInteger(kOptionsSection, "MRUsize", 5));
  language_ = user.ReadString(kOptionsSection, "Lang", "English");
  // The module's translation component; the old one goes first (at most one per module).
  ReleaseTranslation();
  if (const auto& makeComponent = Services().MakeTranslationComponent)
    translation_ = makeComponent(language_);
  // End leaves the component in place; it goes at the next Start or in the destructor, and
  // ReleaseTranslation clears this lambda first.
  if (translation_) {
    TTranslationComponent* component = translation_.get();
    Services().Translator = [component](std::string_view key) {
      return component->TranslateText(key);
    };
  }

  TIniFile& installation = InstallIniFile();
  uint8_t mask;
  if (ParseScrambleMask(installation.ReadString("Config", "ScrambleMask"), mask))
    SetScrambleMask(mask);
  // Each field starts from its current value; the installation file, then the user's file,
  // override it.
  TFormatSettings settings = FormatSettings();
  ApplyFormatSettings(installation, settings);
  ApplyFormatSettings(user, settings);
  SetFormatSettings(settings);

  std::string directory = StartParams().Values("CurrentDir");
  if (directory.empty()) directory = WithoutTrailingSeparator(ProgramDir());
  if (::chdir(directory.c_str()) != 0)
    throw EInOutError(TranslateFormat("Impossible de se placer dans le répertoire \"%s\". %s",
                                      directory, std::strerror(errno)));
}

void TGlobal::End() {
  if (!started_) return;
  started_ = false;
  std::exception_ptr failure;
  // Each step runs even when an earlier one throws; the first failure is rethrown after the file
  // is released.
  auto step = [&failure](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  step([this] { IniFile().WriteInteger(kOptionsSection, "MRUsize", MRUs().MaxCount()); });
  // The lists belong in the user's file even when someone pointed them elsewhere.
  step([this] { MRUs().SetIniFile(IniFilePtr()); });
  // Releasing the file saves every list into the user's file, last list first.
  step([] { MRUs().SetIniFile(nullptr); });
  step([this] {
    if (iniFile_) iniFile_->UpdateFile();
  });
  iniFile_.reset();
  if (failure) std::rethrow_exception(failure);
}

TGlobal& Global() {
  if (!Instance()) throw EMxInternal(Translate("L'objet des réglages n'existe pas encore"));
  return *Instance();
}

bool GlobalCreated() { return Instance() != nullptr; }

TGlobal& CreateGlobal() {
  // A second call keeps the object but runs Start again.
  if (!Instance()) Instance() = std::make_unique<TGlobal>();
  Instance()->Start();
  return *Instance();
}

void DestroyGlobal() {
  // Taken out first, so during End GlobalCreated is false and Global() throws; the object is
  // destroyed on return, releasing the translation.
  std::unique_ptr<TGlobal> global = std::move(Instance());
  if (!global) return;
  try {
    global->End();
  } catch (const std::exception& error) {
    // A failure derived from std::exception is shown, not raised; End has already tried every
    // step.
    Messages().ShowError(ExceptionMessage(error));
  }
}

}  // namespace sorbelin
