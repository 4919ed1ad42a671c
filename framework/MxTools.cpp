/*
 * Gathers process-wide helpers for a Linux desktop program: finding the program, root and settings
 * directories, reading the command line, parsing integers, floats, dates and times, typed entry
 * masks, a length-prefixed code page 1252 string-list buffer, error reports and starting outside
 * programs. One function-local TToolState holds the overrides (program dir, conf file, arguments,
 * open command) and the pids of openers still running. The readers fall back to the system value
 * when an override is empty or unset. Date and number parsing reads FormatSettings(), which is
 * built once from the locale on first use unless SetFormatSettings replaces it. TDateTime values
 * count days from 30 December 1899, with the time of day as the fraction.
 */
#include "framework/MxTools.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "framework/Tricks.h"

// Passed to posix_spawnp so that started programs inherit the current environment.
extern char** environ;

namespace sorbelin {
namespace {

// Overrides and bookkeeping shared by the path, command-line and program-start functions; reached
// only through State().
struct TToolState {
  std::string programDir;  // override; empty: the real one
  std::string confFile;    // override; empty: the system one
  // Unset means CommandLineArgs reads /proc/self/cmdline; once SetCommandLine has run, even an
  // empty list is used as given.
  std::optional<std::vector<std::string>> arguments;
  // The program ShellOpen starts with the file name as its only argument.
  std::string openCommand = "xdg-open";
  std::vector<pid_t> openers;  // openers still running when ShellOpen returned
};

// A function-local static is built on first use, so callers in other translation units never see
// it unconstructed.
TToolState& State() {
  static TToolState state;
  return state;
}

// Length in bytes of the UTF-8 character starting at `pos` (1 for stray bytes).
size_t CharLength(std::string_view text, size_t pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  // Lead bytes below 0xC0 (ASCII or a stray continuation byte) count 1; 0xC3 counts 2. The clamp
  // keeps a sequence cut off at the end inside the text.
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

// Scans an INI-like file: blank lines, lines starting with '#' or ';' and section headers are
// skipped. The first RootDir key, in any case and in any section, wins, and surrounding double
// quotes are removed. For example, `RootDir = "/opt/x"` gives /opt/x. A missing file or key gives
// an empty string.
std::string ReadRootDirFromConf(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return {};
  std::string line;
  while (std::getline(file, line)) {
    std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';' || trimmed[0] == '[') continue;
    size_t equal = trimmed.find('=');
    if (equal == std::string::npos) continue;
    if (!SameText(Trim(trimmed.substr(0, equal)), "RootDir")) continue;
    std::string value = Trim(trimmed.substr(equal + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// Uses HOME when it is set and not empty, then the passwd entry of the real user id. If the entry
// does not fit the 4096-byte buffer or there is none, "/tmp" is returned.
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd entry;
  struct passwd* result = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result &&
      result->pw_dir)
    return result->pw_dir;
  return "/tmp";
}

// /proc/self/cmdline holds each argument ended by a NUL. The first is the program itself and is
// dropped, so the list matches argv[1..]. An unreadable file gives an empty list.
std::vector<std::string> ReadProcCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  bool first = true;
  while (std::getline(file, argument, '\0')) {
    if (!first) arguments.push_back(argument);
    first = false;
  }
  return arguments;
}

// --- dates ---

enum class TDateOrder { doDMY, doMDY, doYMD };

// The first d, m or y letter decides: "dd.MM.yyyy" gives DMY, "MM/dd/yy" gives MDY and
// "yyyy-MM-dd" gives YMD. A format with none of them gives DMY.
TDateOrder DateOrder(const std::string& format) {
  for (char c : format) {
    switch (c) {
      case 'd':
      case 'D':
        return TDateOrder::doDMY;
      case 'm':
      case 'M':
        return TDateOrder::doMDY;
      case 'y':
      case 'Y':
        return TDateOrder::doYMD;
      default:
        break;
    }
  }
  return TDateOrder::doDMY;
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Two-digit years map into the hundred years that start this many years before the current one.
constexpr int kTwoDigitYearWindow = 50;

// Reads dates and times the way users type them, in the process-wide format settings.
class TScanner {
 public:
  // Only a view is kept, so the text must outlive the scanner.
  explicit TScanner(std::string_view text) : text_(text) {}
  // Trailing spaces are skipped first, so "1.2.2020  " still counts as fully read.
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Reads unsigned decimal digits after any spaces. `digits` reports how many were read, which
  // tells two-digit years apart and scales milliseconds. It fails when no digit is found.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // At most nine digits keep the value below 10^9, which is inside int range.
      if (digits >= 9) return false;
      value = value * 10 + (text_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Case-insensitive ASCII match with no word-boundary check; text left after the word is caught
  // by AtEnd.
  bool Word(std::string_view word) {
    SkipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    if (!SameTextAscii(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }

  // Reads two or three numbers split by the DateSeparator and assigns them by the order of
  // ShortDateFormat. With only two numbers the current year is used, and YMD order takes them as
  // month then day. The date is checked against the calendar before it is encoded.
  bool Date(TDateTime& result) {
    const TFormatSettings& settings = FormatSettings();
    char separator = settings.DateSeparator;
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!Number(n1, l1) || !Char(separator) || !Number(n2, l2)) return false;
    bool three = false;
    size_t afterSecond = pos_;
    // A separator not followed by a number is given back, so the date counts as two parts and the
    // caller sees the separator unread.
    if (Char(separator)) {
      if (Number(n3, l3))
        three = true;
      else
        pos_ = afterSecond;
    }
    int year, month, day, yearDigits;
    TDateOrder order = DateOrder(settings.ShortDateFormat);
    if (!three) {
      year = CurrentYear();
      yearDigits = 4;
      if (order == TDateOrder::doDMY) {
        day = n1;
        month = n2;
      } else {
        month = n1;
        day = n2;
      }
    } else {
      switch (order) {
        case TDateOrder::doDMY:
          day = n1, month = n2, year = n3, yearDigits = l3;
          break;
        case TDateOrder::doMDY:
          month = n1, day = n2, year = n3, yearDigits = l3;
          break;
        default:
          year = n1, yearDigits = l1, month = n2, day = n3;
          break;
      }
      // Formats that end with the separator ("yyyy.MM.dd.") may have it typed too.
      size_t beforeTrailing = pos_;
      if (!Char(separator)) pos_ = beforeTrailing;
    }
    // One- or two-digit years are moved into the window. In 2024 the base is 1974, so "85" gives
    // 1900 + 85 = 1985, which is kept. "30" gives 1930, which is below 1974 and becomes 2030.
    if (yearDigits <= 2) {
      int base = CurrentYear() - kTwoDigitYearWindow;
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
    // The upper bound of the day depends on the month and year, so date.ok() checks it; 31.02
    // fails there.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    std::chrono::year_month_day date{std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return false;
    result = EncodeDate(year, month, day);
    return true;
  }

  // Accepts hour[:minute[:second[<decimal>ms]]] with an optional AM or PM. An hour alone is valid
  // only with AM or PM. Fractions of up to three digits are scaled to milliseconds: "5" gives 500
  // and "05" gives 50.
  bool Time(TDateTime& result) {
    const TFormatSettings& settings = FormatSettings();
    char separator = settings.TimeSeparator;
    int hour, minute = 0, second = 0, millisecond = 0, digits;
    if (!Number(hour, digits)) return false;
    bool hasMinutes = false;
    if (Char(separator)) {
      if (!Number(minute, digits)) return false;
      hasMinutes = true;
      if (Char(separator)) {
        if (!Number(second, digits)) return false;
        if (Char(settings.DecimalSeparator)) {
          if (!Number(millisecond, digits) || digits > 3) return false;
          for (int i = digits; i < 3; ++i) millisecond *= 10;
        }
      }
    }
    int meridiem = 0;  // 1 AM, 2 PM
    if (Word("AM"))
      meridiem = 1;
    else if (Word("PM"))
      meridiem = 2;
    if (!hasMinutes && meridiem == 0) return false;
    if (meridiem != 0) {
      if (hour < 1 || hour > 12) return false;
      // 12 AM becomes hour 0 and 12 PM stays 12; "3 PM" gives 15.
      if (hour == 12) hour = 0;
      if (meridiem == 2) hour += 12;
    }
    // Negative parts cannot occur because Number reads digits only.
    if (hour > 23 || minute > 59 || second > 59) return false;
    result = EncodeTime(hour, minute, second, millisecond);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The short date format of a strftime date format ("%d.%m.%Y" gives "dd.MM.yyyy").
std::string DateFormatFromStrftime(std::string_view format) {
  std::string result;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      result += c;
      continue;
    }
    ++i;
    while (i < format.size() && std::strchr("EO_-0^#", format[i])) ++i;
    if (i >= format.size()) break;
    switch (format[i]) {
      case 'd':
        result += "dd";
        break;
      case 'e':
        result += "d";
        break;
      case 'm':
        result += "MM";
        break;
      case 'y':
        result += "yy";
        break;
      case 'Y':
      case 'C':
        result += "yyyy";
        break;
      case 'D':
        result += "MM/dd/yy";
        break;
      case 'F':
        result += "yyyy-MM-dd";
        break;
      case 'b':
      case 'h':
      case 'B':
        result += "MMM";
        break;
      case '%':
        result += '%';
        break;
      default:
        break;
    }
  }
  return result;
}

// Returns the first ASCII character that is not a letter, space or '%'. "dd.MM.yyyy" gives '.';
// the fallback is used when there is none.
char FirstSeparator(std::string_view format, char fallback) {
  for (char c : format) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != ' ' && c != '%' && static_cast<unsigned char>(c) < 0x80) return c;
  }
  return fallback;
}

// The time separator of a strftime time format: the first character after a conversion.
char TimeSeparatorFromStrftime(std::string_view format) {
  // %T and %R both use colons.
  if (format.find("%T") != std::string_view::npos || format.find("%R") != std::string_view::npos)
    return ':';
  // Takes the character two past a '%', the one after a single-letter conversion; "%H.%M" gives
  // '.'.
  for (size_t i = 0; i + 2 < format.size(); ++i) {
    if (format[i] != '%') continue;
    char next = format[i + 2];
    if (next != '%' && next != ' ' && static_cast<unsigned char>(next) < 0x80) return next;
  }
  return ':';
}

// Built from the locale on first use. SetFormatSettings overwrites this same object, and every
// parse reads it afresh.
TFormatSettings& CurrentFormatSettings() {
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

// The message is translated first and the offending text is then put into it.
[[noreturn]] void ConvertError(std::string_view format, std::string_view text) {
  throw EConvertError(TranslateFormat(format, std::string(text)));
}

std::string RemoveChars(std::string_view text, std::string_view chars) {
  std::string result;
  for (char c : text)
    if (chars.find(c) == std::string_view::npos) result += c;
  return result;
}

// Reaps openers that have ended since they were started.
void ReapOpeners() {
  std::vector<pid_t>& openers = State().openers;
  for (size_t i = openers.size(); i-- > 0;) {
    int status;
    pid_t done = ::waitpid(openers[i], &status, WNOHANG);
    if (done != 0) openers.erase(openers.begin() + static_cast<long>(i));
  }
}

}  // namespace

// --- paths ---

std::string WithBackslash(std::string_view path) {
  // Appends '/' unless the path is empty or already ends with one; an empty path stays empty
  // instead of becoming "/".
  if (path.empty() || path.back() == '/') return std::string(path);
  return std::string(path) + "/";
}

std::string WithoutBackslash(std::string_view path) {
  // Removes one trailing '/', but keeps a lone "/" so the root is not turned into an empty path.
  if (path.size() <= 1 || path.back() != '/') return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

// Resolves /proc/self/exe; gives an empty string when the link cannot be read.
std::string ProgramFileName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

// Returns the override with a trailing '/' when one is set. Otherwise it returns the executable's
// directory including its '/', or an empty string when the executable is unknown.
std::string ProgramDir() {
  if (!State().programDir.empty()) return WithBackslash(State().programDir);
  std::string exe = ProgramFileName();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1);
}

void SetProgramDir(std::string directory) { State().programDir = std::move(directory); }

void SetRootDirConfFile(std::string fileName) { State().confFile = std::move(fileName); }

// Splits after the last '/' or '\'. The directory keeps its separator, so "a/b.txt" gives {"a/",
// "b.txt"}, and a bare name gives an empty directory.
std::pair<std::string, std::string> SplitFilePath(std::string_view path) {
  size_t at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, at + 1)), std::string(path.substr(at + 1))};
}

std::string RootDirConfFile() {
  return State().confFile.empty() ? "/etc/sorbelin/sorbelin.conf" : State().confFile;
}

namespace {
// The regular file of the directory named `name` in any case; empty when none.
std::string FindRegularFileNoCase(const std::string& directory, std::string_view name) {
  std::string prefix = WithBackslash(directory);
  struct stat info;
  // The exact name first: the usual case, and no directory scan.
  std::string exact = prefix + std::string(name);
  if (::stat(exact.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return exact;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return {};
  std::string found;
  while (struct dirent* entry = ::readdir(dir)) {
    if (!SameText(entry->d_name, name)) continue;
    std::string path = prefix + entry->d_name;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      found = path;
      break;
    }
  }
  ::closedir(dir);
  return found;
}
}  // namespace

// An empty directory would make the lookup relative to the working directory, so it is rejected at
// once.
bool HoldsReferenceFile(const std::string& directory) {
  if (directory.empty()) return false;
  return !FindRegularFileNoCase(directory, kReferenceFileName).empty();
}

// Without a match, the exact-case path is returned so that callers can still create the file under
// that name.
std::string FindFileNoCase(const std::string& directory, std::string_view name) {
  std::string found = FindRegularFileNoCase(directory, name);
  return found.empty() ? WithBackslash(directory) + std::string(name) : found;
}

// Tries the program directory, then SORBELIN_ROOTDIR, then RootDir from the conf file. The first
// one holding the reference file wins. Otherwise a warning names the last candidate tried and an
// empty string is returned.
std::string RootDir() {
  std::string tried = ProgramDir();
  if (HoldsReferenceFile(tried)) return tried;
  const char* fromEnvironment = std::getenv("SORBELIN_ROOTDIR");
  if (fromEnvironment && *fromEnvironment) {
    tried = WithBackslash(fromEnvironment);
    if (HoldsReferenceFile(tried)) return tried;
  }
  std::string fromConf = ReadRootDirFromConf(RootDirConfFile());
  if (!fromConf.empty()) {
    tried = WithBackslash(fromConf);
    if (HoldsReferenceFile(tried)) return tried;
  }
  Messages().ShowWarning(Translate("Please start install again, path was ") + tried);
  return {};
}

// Uses XDG_CONFIG_HOME only when it is absolute, else ~/.config. It appends "sorbelin/" and
// creates the directory, ignoring failure.
std::string WindowsDir() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')  // relative values are to be ignored
    base = config;
  else
    base = WithoutBackslash(HomeDir()) + "/.config";
  std::string directory = WithBackslash(base) + "sorbelin/";
  std::error_code ignored;  // a missing directory shows when the settings are written
  std::filesystem::create_directories(directory, ignored);
  return directory;
}

// Renames the file to its backup name without overwriting an existing backup. It returns false
// when the file is missing, the backup already exists or the rename fails.
bool MakeBackup(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) return false;
  std::string backup = BackupFileName(fileName);
  if (::renameat2(AT_FDCWD, fileName.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // EINVAL and ENOSYS mean the file system or kernel lacks RENAME_NOREPLACE; other errors, such as
  // an existing backup, fail at once.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename.
  if (::access(backup.c_str(), F_OK) == 0) return false;
  return ::rename(fileName.c_str(), backup.c_str()) == 0;
}

// --- command line ---

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(arguments));
}

void SetCommandLine(std::vector<std::string> arguments) {
  State().arguments = std::move(arguments);
}

// Returns a copy, so callers may change it freely.
std::vector<std::string> CommandLineArgs() {
  if (State().arguments) return *State().arguments;
  return ReadProcCommandLine();
}

// By extension, returns the first argument longer than `name` whose last three characters match it
// in any case. Otherwise it drops an argument's first character (the switch sign) and compares the
// rest. On a match it returns the next argument, so {"-db", "x.db"} with "db" gives "x.db", and a
// match as the last argument gives an empty string. Arguments of one character or fewer are
// skipped.
std::string FindCmdLineArg(bool byExtension, std::string_view name,
                           const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() <= 1) continue;
    if (byExtension) {
      if (argument.size() > name.size() && argument.size() >= 3 &&
          SameText(std::string_view(argument).substr(argument.size() - 3), name))
        return argument;
    } else if (SameText(std::string_view(argument).substr(1), name)) {
      return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    }
  }
  return {};
}

std::string FindCmdLineArg(bool byExtension, std::string_view name) {
  return FindCmdLineArg(byExtension, name, CommandLineArgs());
}

// True when any of the three start parameters is "TRUE" in any case.
bool IsSilentStart(const TStrings& startParams) {
  for (const char* name : {"SRV", "NOSPLASH", "REGSERVER"})
    if (SameText(startParams.Values(name), "TRUE")) return true;
  return false;
}

bool IsSilentStart() { return IsSilentStart(StartParams()); }

// --- texts and numbers ---

void SplitString(std::string_view text, TStrings& list, std::string_view separators) {
  std::vector<std::string_view> separatorChars;
  for (size_t pos = 0; pos < separators.size();) {
    size_t length = CharLength(separators, pos);
    separatorChars.push_back(separators.substr(pos, length));
    pos += length;
  }
  list.BeginUpdate();
  list.Clear();
  std::string piece;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = CharLength(text, pos);
    std::string_view character = text.substr(pos, length);
    pos += length;
    bool isSeparator = false;
    for (std::string_view separator : separatorChars)
      if (separator == character) isSeparator = true;
    if (!isSeparator) {
      piece += character;
      continue;
    }
    if (!piece.empty()) list.Add(piece);
    piece.clear();
  }
  if (!piece.empty()) list.Add(piece);
  list.EndUpdate();
}

namespace {
// Trims spaces, takes an optional sign, then a '$' or "0x" prefix for hexadecimal; "-$FF" gives
// -255. The magnitude is read into a long long so that "-2147483648" still fits before the range
// check.
bool TryStrToInt(std::string_view text, int& value) {
  std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (!rest.empty() && rest[0] == '$') {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return false;
  long long magnitude = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  // from_chars accepts a '-' of its own, so a negative magnitude means a second sign, as in "--5",
  // and is rejected.
  if (error != std::errc() || end != rest.data() + rest.size() || magnitude < 0) return false;
  long long result = negative ? -magnitude : magnitude;
  if (result < INT_MIN || result > INT_MAX) return false;
  value = static_cast<int>(result);
  return true;
}
}  // namespace

int StrToIntDef(std::string_view text, int defaultValue) {
  int value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

int StrToInt(std::string_view text) {
  int value;
  if (!TryStrToInt(text, value)) ConvertError("'%s' is not a valid integer value", text);
  return value;
}

// --- format settings, dates and numbers ---

const TFormatSettings& FormatSettings() { return CurrentFormatSettings(); }

// Applies to the whole process: every later parse and number mask uses the new settings.
void SetFormatSettings(const TFormatSettings& settings) { CurrentFormatSettings() = settings; }

// Reads LC_TIME and LC_NUMERIC of the locale named by the environment. A date format is taken only
// when it has both day and year letters; "%d.%m.%Y" gives "dd.MM.yyyy" with '.'. The decimal
// separator is taken only when it is a single ASCII byte. Anything not taken keeps the
// TFormatSettings default.
TFormatSettings LocaleFormatSettings() {
  TFormatSettings settings;
  if (locale_t time = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string dateFormat = DateFormatFromStrftime(::nl_langinfo_l(D_FMT, time));
    if (dateFormat.find_first_of("dD") != std::string::npos &&
        dateFormat.find_first_of("yY") != std::string::npos) {
      settings.ShortDateFormat = dateFormat;
      settings.DateSeparator = FirstSeparator(dateFormat, '/');
    }
    settings.TimeSeparator = TimeSeparatorFromStrftime(::nl_langinfo_l(T_FMT, time));
    ::freelocale(time);
  }
  if (locale_t numeric = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, numeric);
    if (radix && radix[0] && static_cast<unsigned char>(radix[0]) < 0x80 && !radix[1])
      settings.DecimalSeparator = radix[0];
    ::freelocale(numeric);
  }
  return settings;
}

// Counts days from 30 December 1899, so 1 January 1900 gives 2. Impossible dates such as 29
// February 2023 throw EConvertError.
TDateTime EncodeDate(int year, int month, int day) {
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) throw EConvertError(Translate("Invalid argument to date encode"));
  constexpr year_month_day epoch{std::chrono::year(1899), December, std::chrono::day(30)};
  return static_cast<double>((sys_days(date) - sys_days(epoch)).count());
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError(Translate("Invalid argument to time encode"));
  // A fraction of a day: 12:00:00.000 gives 0.5 and 06:00 gives 0.25.
  return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  using namespace std::chrono;
  constexpr year_month_day epoch{std::chrono::year(1899), December, std::chrono::day(30)};
  // The time fraction is cut off toward zero, so -0.5 decodes as 30 December 1899.
  auto days = static_cast<long>(std::trunc(date));
  year_month_day ymd{sys_days(epoch) + std::chrono::days(days)};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// The whole text, apart from spaces, must be one date.
bool TryStrToDate(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  return scanner.Date(value) && scanner.AtEnd();
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  return scanner.Time(value) && scanner.AtEnd();
}

// Reads a date with an optional time after it. If no date can be read, the text is parsed again
// from the start as a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  TDateTime date;
  if (scanner.Date(date)) {
    if (scanner.AtEnd()) {
      value = date;
      return true;
    }
    TDateTime time;
    if (scanner.Time(time) && scanner.AtEnd()) {
      // Before the epoch the day count is negative, so the time is subtracted: day -1 at 06:00
      // gives -1.25.
      value = date < 0 ? date - time : date + time;
      return true;
    }
    return false;
  }
  return TryStrToTime(text, value);
}

// Accepts a sign, digits, the current DecimalSeparator, more digits and an exponent. The number is
// rebuilt with '.' because from_chars ignores the locale: with ',' as separator "1,5e3" becomes
// "1.5e3", giving 1500. Thousands separators are not accepted.
bool TryStrToFloat(std::string_view text, double& value) {
  std::string trimmed = Trim(text);
  char separator = FormatSettings().DecimalSeparator;
  std::string normal;  // the number in the form from_chars reads
  size_t pos = 0;
  auto digits = [&]() {
    size_t count = 0;
    while (pos < trimmed.size() && trimmed[pos] >= '0' && trimmed[pos] <= '9') {
      normal += trimmed[pos++];
      ++count;
    }
    return count;
  };
  bool negative = false;
  if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-'))
    negative = trimmed[pos++] == '-';
  size_t mantissa = digits();
  if (pos < trimmed.size() && trimmed[pos] == separator) {
    ++pos;
    normal += '.';
    mantissa += digits();
  }
  // At least one mantissa digit is needed, so "5." and ".5" pass but ".", "" and "e5" do not.
  if (mantissa == 0) return false;
  if (pos < trimmed.size() && (trimmed[pos] == 'e' || trimmed[pos] == 'E')) {
    normal += trimmed[pos++];
    if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-'))
      normal += trimmed[pos++];
    if (digits() == 0) return false;
  }
  if (pos != trimmed.size()) return false;
  double result = 0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  if (error != std::errc() || end != normal.data() + normal.size()) return false;
  value = negative ? -result : result;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) ConvertError("'%s' is not a valid date", text);
  return value;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToTime(text, value)) ConvertError("'%s' is not a valid time", text);
  return value;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToDateTime(text, value)) ConvertError("'%s' is not a valid date and time", text);
  return value;
}

double StrToFloat(std::string_view text) {
  double value;
  if (!TryStrToFloat(text, value)) ConvertError("'%s' is not a valid floating point value", text);
  return value;
}

// Only D (date) and N (number) letters are checked; any other letter accepts anything. On failure
// the message gets the value and the translated type word.
void ValidateValue(char typeLetter, std::string_view value, std::string_view message) {
  const char* typeWord = nullptr;
  TDateTime date;
  double number;
  switch (typeLetter) {
    case 'D':
    case 'd':
      if (!TryStrToDate(value, date)) typeWord = "une date";
      break;
    case 'N':
    case 'n':
      if (!TryStrToFloat(value, number)) typeWord = "un nombre";
      break;
    default:
      break;
  }
  if (typeWord)
    throw EMxException(TranslateFormat(message, std::string(value), Translate(typeWord)));
}

// --- typed entry fields ---

TMaskKind MaskKindOf(char typeLetter) {
  switch (typeLetter) {
    case 'T':
    case 't':
      return mkTime;
    case 'A':
    case 'a':
      return mkText;
    case 'D':
    case 'd':
      return mkDate;
    case 'L':
    case 'l':
      return mkLogical;
    case 'N':
    case 'n':
      return mkNumber;
    case '@':
      return mkDateTime;
    default:
      return mkNone;
  }
}

// Gives the edit mask for a field type. Text fields use their length, or 250 when the length is
// zero or less, and number masks use the current decimal separator.
std::string MaskForType(char typeLetter, int length) {
  switch (MaskKindOf(typeLetter)) {
    case mkTime:
      return "!90:00:00;1;_";
    case mkText:
      return "!" + std::string(static_cast<size_t>(length > 0 ? length : 250), 'c') + ";1; ";
    case mkDate:
    case mkDateTime:
      return "!90/00/0000;1;_";
    case mkLogical:
      return "!cccc;1; ";
    case mkNumber:
      return std::string("!#9999999") + FormatSettings().DecimalSeparator + "999999;1; ";
    default:
      return {};
  }
}

// Removes '_' placeholders and spaces, then parses the result only to check it. A failure throws
// EConvertError, and the cleaned text, not the parsed value, is returned.
std::string ReadMaskText(TMaskKind kind, std::string_view text) {
  std::string value = Trim(text);
  switch (kind) {
    case mkTime:
      value = RemoveChars(value, "_ ");
      StrToTime(value);
      return value;
    case mkDate:
      value = RemoveChars(value, "_ ");
      StrToDate(value);
      return value;
    case mkNumber: {
      value = RemoveChars(value, "_ ");
      // A trailing separator left by the mask is dropped, so "12," becomes "12".
      if (!value.empty() && value.back() == FormatSettings().DecimalSeparator) value.pop_back();
      StrToFloat(value);
      return value;
    }
    case mkDateTime: {
      value = RemoveChars(value, "_ ");
      size_t comma = value.find(',');
      // The first comma becomes a space. A date alone is accepted before a full date and time is
      // required.
      if (comma != std::string::npos) value[comma] = ' ';
      TDateTime date;
      if (!TryStrToDate(value, date)) StrToDateTime(value);
      return value;
    }
    case mkLogical: {
      // Only the first character, uppercased, decides: T, O or Y give "T"; F or N give "F".
      // Anything else, including empty text, throws.
      std::string first =
          value.empty() ? std::string() : AnsiUpperCase(value.substr(0, CharLength(value, 0)));
      if (first == "T" || first == "O" || first == "Y") return "T";
      if (first == "F" || first == "N") return "F";
      throw EConvertError(Translate("La valeur n'est pas de type logique ([Y|O|T|N|F]..)"));
    }
    default:
      return value;
  }
}

std::string ReadMaskText(char typeLetter, std::string_view text) {
  return ReadMaskText(MaskKindOf(typeLetter), text);
}

// --- string-list buffer ---

void ListToBuffer(const TStrings& list, uint8_t* buffer, size_t bufferSize) {
  constexpr size_t kCountBytes = 4;
  if (!buffer || bufferSize < kCountBytes) return;
  TStringList kept;
  size_t used = kCountBytes;
  for (int i = 0; i < list.Count(); ++i) {
    std::string bytes;
    if (!Utf8ToCp1252(list[i], bytes)) continue;
    size_t needed = 1 + std::min<size_t>(bytes.size(), 255);
    if (used + needed > bufferSize) break;
    used += needed;
    kept.Add(list[i]);
  }
  std::vector<uint8_t> bytes = StringsToBuffer(kept);
  // StringsToBuffer returns an empty vector on failure; a zero count is written instead.
  if (bytes.size() < kCountBytes || bytes.size() > bufferSize) bytes.assign(kCountBytes, 0);
  std::memcpy(buffer, bytes.data(), bytes.size());
}

// Layout: a 4-byte little-endian count, then for each string a length byte and its code page 1252
// bytes, cut to 255. For example, {"ab"} gives 01 00 00 00 02 'a' 'b'. A string that cannot be
// converted is reported and gives an empty vector.
std::vector<uint8_t> StringsToBuffer(const TStrings& list) {
  try {
    std::vector<std::string> texts;
    size_t size = 4;
    for (int i = 0; i < list.Count(); ++i) {
      std::string bytes;
      if (!Utf8ToCp1252(list[i], bytes))
        throw EConvertError(
            TranslateFormat("The text \"%s\" cannot be stored in code page 1252", list[i]));
      if (bytes.size() > 255) bytes.resize(255);
      size += bytes.size() + 1;
      texts.push_back(std::move(bytes));
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    auto count = static_cast<uint32_t>(texts.size());
    for (int shift = 0; shift < 32; shift += 8)
      buffer.push_back(static_cast<uint8_t>(count >> shift));
    for (const std::string& text : texts) {
      buffer.push_back(static_cast<uint8_t>(text.size()));
      buffer.insert(buffer.end(), text.begin(), text.end());
    }
    return buffer;
  } catch (const std::exception& error) {
    ErrorReport("StringsToCreateBuf", error);
    return {};
  }
}

// Reverses StringsToBuffer. Bytes after the last string are ignored. The list is replaced only
// after every string has been read; on any error it is cleared, the error is reported and false is
// returned.
bool BufferToStrings(const uint8_t* buffer, size_t size, TStrings& list) {
  try {
    if (!buffer || size < 4)
      throw EConvertError(Translate("Invalid string list buffer: too short"));
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(buffer[i]) << (8 * i);
    // Every string takes at least its length byte.
    if (count > size - 4)
      throw EConvertError(TranslateFormat("Invalid string list buffer: %u strings in %u bytes",
                                          static_cast<long long>(count),
                                          static_cast<long long>(size)));
    std::vector<std::string> texts;
    texts.reserve(count);
    size_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
      if (pos >= size)
        throw EConvertError(TranslateFormat("Invalid string list buffer: string %u is missing",
                                            static_cast<long long>(i)));
      size_t length = buffer[pos++];
      if (length > size - pos)
        throw EConvertError(
            TranslateFormat("Invalid string list buffer: string %u goes beyond the end",
                            static_cast<long long>(i)));
      texts.push_back(
          Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(buffer + pos), length)));
      pos += length;
    }
    list.BeginUpdate();
    list.Clear();
    for (const std::string& text : texts) list.Add(text);
    list.EndUpdate();
    return true;
  } catch (const std::exception& error) {
    list.Clear();
    ErrorReport("StringsToBuf", error);
    return false;
  }
}

// --- errors and documents ---

std::string ErrorReportText(std::string_view procedure, const std::exception& error) {
  std::string program = ProgramFileName();
  std::string className = ExceptionClassName(error);
  std::string message = ExceptionMessage(error);
  const char* first = "Erreur dans la procédure %s dans le module %s";
  const char* second = "Message de type %s = %s";
  try {
    return TranslateFormat(first, std::string(procedure), program) + "\n" +
           TranslateFormat(second, className, message);
  } catch (const std::exception&) {
    // A translation with other directives must not hide the error itself.
    return Format(first, std::string(procedure), program) + "\n" +
           Format(second, className, message);
  }
}

// The report is shown through Messages(); nothing is thrown.
void ErrorReport(std::string_view procedure, const std::exception& error) {
  Messages().ShowError(ErrorReportText(procedure, error));
}

// An empty program restores "xdg-open".
void SetOpenCommand(std::string program) {
  State().openCommand = program.empty() ? "xdg-open" : std::move(program);
}

// Spawns arguments[0], looked up in PATH, with the rest as arguments. When waiting, it blocks
// until the child ends; exit status 0 gives true, and anything else sets `error` and gives false.
// When not waiting, it polls for about one second so that programs which fail at once still
// report. A child still running after that is stored for ReapOpeners and counts as started.
bool StartProgram(const std::vector<std::string>& arguments, bool wait, std::string& error) {
  ReapOpeners();
  error.clear();
  if (arguments.empty() || arguments[0].empty()) {
    error = Translate("No program to start");
    return false;
  }
  std::vector<char*> argv;
  // posix_spawnp takes char* pointers but does not change the strings.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns the error number itself rather than setting errno.
  if (int failure = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
      failure != 0) {
    error =
        TranslateFormat("Cannot start %s: %s", arguments[0], std::string(std::strerror(failure)));
    return false;
  }
  auto ended = [&](int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = WIFEXITED(status)
                ? TranslateFormat("%s ended with the status %d", arguments[0], WEXITSTATUS(status))
                : TranslateFormat("%s was stopped", arguments[0]);
    return false;
  };
  if (wait) {
    int status;
    // EINTR retries the wait; any other error leaves the status unknown and counts as success.
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return true;  // reaped elsewhere: nothing more to know
    return ended(status);
  }
  // Programs that hand the work over end at once; give them a moment to say so.
  for (int waited = 0; waited < 1000; waited += 10) {
    int status;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return ended(status);
    // ECHILD means the child was waited for elsewhere and counts as success; other errors count as
    // failure.
    if (done < 0) return errno == ECHILD;
    ::usleep(10000);
  }
  State().openers.push_back(pid);
  return true;
}

// The error text is dropped. The result is true when the open command started and did not fail
// within the polling second.
bool ShellOpen(const std::string& fileName) {
  std::string error;
  return StartProgram({State().openCommand, fileName}, false, error);
}

// The result of ShellOpen is ignored.
void OpenDocument(const std::string& fileName) { ShellOpen(fileName); }

}  // namespace sorbelin
