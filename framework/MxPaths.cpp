/*
 * Finds where the installation, the user settings and the running program live, and supplies the
 * path helpers built on them. RootDir tries the program's directory, then $SORBELIN_ROOTDIR, then
 * the RootDir key of the configuration file, and accepts a place only when FindFileIgnoringCase
 * finds the reference file there. The overrides set by SetProgramDir and SetRootDirConfFile live
 * in one process-wide state that ProgramDir and RootDirConfFile read on each call, so they affect
 * later RootDir calls. A case-insensitive lookup tries the exact name first and scans the
 * directory only when that fails.
 */
#include "framework/MxPaths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "framework/F_Errors.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// stat follows symbolic links, so a link to a regular file counts; a directory, a broken link or
// an unreadable path gives false.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The overrides that ProgramDir and RootDirConfFile read, set by SetProgramDir and
// SetRootDirConfFile.
struct TPathState {
  std::string programDir;  // override; empty: the real one
  std::string confFile;    // override; empty: the system one
};

// A function-local static is built on first use, whatever order the static initializers of other
// files run in.
TPathState& State() {
  static TPathState state;
  return state;
}

// The value of the first RootDir key, whatever section it sits in, with the key matched as
// SameText compares. Blank, "#", ";" and "[section]" lines are skipped. The result is empty when
// the file can't be opened or has no such key; for example, the line `  RootDir = "/opt/s" ` gives
// /opt/s.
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
    // Only a matching pair of surrounding double quotes is removed; a single quote at one end
    // stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// $HOME when set and non-empty, else the password database entry of the real user id, else "/tmp"
// when the lookup fails or the entry doesn't fit the buffer.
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

}  // namespace

std::string WithTrailingSeparator(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::string(path);
  return std::string(path) + "/";
}

std::string WithoutTrailingSeparator(std::string_view path) {
  if (path.size() <= 1 || path.back() != '/') return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

// Splits at the last "/" or "\": "C:\dir\a.b.txt" gives "C:\dir\", "a.b" and ".txt". A name with
// no dot, such as "README", has an empty extension, while ".profile" is all extension with an
// empty base name.
TFilePathParts SplitFilePath(std::string_view path) {
  TFilePathParts parts;
  size_t separator = path.find_last_of("/\\");
  size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
  parts.Directory = path.substr(0, nameStart);
  std::string_view fileName = path.substr(nameStart);
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) dot = fileName.size();
  parts.BaseName = fileName.substr(0, dot);
  parts.Extension = fileName.substr(dot);
  return parts;
}

std::string ProgramFileName() {
  std::error_code error;
  // On error the result is empty, and ProgramDir then splits it into an empty directory.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

std::string ProgramDir() {
  if (!State().programDir.empty()) return WithTrailingSeparator(State().programDir);
  // The split keeps the trailing separator, so both branches end with "/" unless the path is
  // empty.
  return SplitFilePath(ProgramFileName()).Directory;
}

void SetProgramDir(std::string directory) { State().programDir = std::move(directory); }

void SetRootDirConfFile(std::string fileName) { State().confFile = std::move(fileName); }

std::string RootDirConfFile() {
  return State().confFile.empty() ? "/etc/sorbelin/sorbelin.conf" : State().confFile;
}

std::optional<std::string> FindFileIgnoringCase(const std::string& directory,
                                                std::string_view name) {
  std::string prefix = WithTrailingSeparator(directory);
  // The exact name first: the usual case, and no directory scan.
  std::string exact = prefix + std::string(name);
  if (IsRegularFile(exact)) return exact;
  // For an empty directory the current one is scanned and the prefix is empty, so a match comes
  // back as the bare relative name.
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return std::nullopt;
  // Every entry of that name in any case, so that the choice among several does not
  // depend on the order of the directory.
  std::vector<std::string> matches;
  while (struct dirent* entry = ::readdir(dir))
    if (SameText(entry->d_name, name)) matches.emplace_back(entry->d_name);
  ::closedir(dir);
  // Byte order picks among several matches, and only a regular file is accepted, so a subdirectory
  // with a matching name is passed over.
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches)
    if (IsRegularFile(prefix + match)) return prefix + match;
  return std::nullopt;
}

std::string PathIgnoringCase(const std::string& directory, std::string_view name) {
  std::optional<std::string> found = FindFileIgnoringCase(directory, name);
  // The fallback keeps `name` in the case the caller wrote it.
  return found ? *found : WithTrailingSeparator(directory) + std::string(name);
}

bool HoldsReferenceFile(const std::string& directory) {
  // An empty directory is refused here because FindFileIgnoringCase would otherwise search the
  // current directory, for example when ProgramDir failed.
  if (directory.empty()) return false;
  return FindFileIgnoringCase(directory, kReferenceFileName).has_value();
}

std::string RootDir() {
  // `tried` ends as the last candidate actually tested; with no environment value and no
  // configuration value it stays the program's directory.
  std::string tried = ProgramDir();
  if (HoldsReferenceFile(tried)) return tried;
  const char* fromEnvironment = std::getenv("SORBELIN_ROOTDIR");
  if (fromEnvironment && *fromEnvironment) {
    tried = WithTrailingSeparator(fromEnvironment);
    if (HoldsReferenceFile(tried)) return tried;
  }
  std::string fromConf = ReadRootDirFromConf(RootDirConfFile());
  if (!fromConf.empty()) {
    tried = WithTrailingSeparator(fromConf);
    if (HoldsReferenceFile(tried)) return tried;
  }
  // Said once for each place tried, not at every look for the installation. Without an
  // installation there is no dictionary to say it in the user's language with, so it is
  // said in both.
  static std::mutex lock;
  // Places already warned about, shared by every caller under the mutex, so two threads failing on
  // the same place warn once.
  static std::set<std::string> said;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    first = said.insert(tried).second;
  }
  if (first) {
    const char* key =
        "Aucune installation de Sorbelin n'a été trouvée (dernier répertoire essayé : %s) : "
        "installez le programme à nouveau.";
    std::string message = TranslateFormat(key, tried);
    // The English text is added only when no translator service is installed.
    if (!Services().Translator)
      message += Format(
          " / No Sorbelin installation was found (last directory tried: %s): install the "
          "program again.",
          tried);
    Messages().ShowWarning(message);
  }
  // An empty result means no installation; callers must check for it.
  return {};
}

std::string ExpandHomeDir(std::string_view path) {
  // "~name" and paths not starting with "~" come back unchanged. With HOME "/home/a/", "~/x" gives
  // "/home/a/x" and "~" alone gives "/home/a".
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
    return std::string(path);
  return WithoutTrailingSeparator(HomeDir()) + std::string(path.substr(1));
}

std::string UserSettingsDir() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')  // relative values are to be ignored
    base = config;
  else
    base = WithoutTrailingSeparator(HomeDir()) + "/.config";
  return WithTrailingSeparator(base) + "sorbelin/";
}

std::string EnsureUserSettingsDir() {
  std::string directory = UserSettingsDir();
  std::error_code ignored;  // a missing directory shows when the settings are written
  // The path is returned even when creation failed.
  std::filesystem::create_directories(directory, ignored);
  return directory;
}

}  // namespace sorbelin
