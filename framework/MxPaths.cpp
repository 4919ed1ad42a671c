#include "framework/MxPaths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

struct TPathState {
  std::string programDir;  // override; empty: the real one
  std::string confFile;    // override; empty: the system one
};

TPathState& State() {
  static TPathState state;
  return state;
}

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

std::string WithBackslash(std::string_view path) {
  if (path.empty() || path.back() == '/') return std::string(path);
  return std::string(path) + "/";
}

std::string WithoutBackslash(std::string_view path) {
  if (path.size() <= 1 || path.back() != '/') return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

std::string ProgramFileName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

std::string ProgramDir() {
  if (!State().programDir.empty()) return WithBackslash(State().programDir);
  std::string exe = ProgramFileName();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1);
}

void SetProgramDir(std::string directory) { State().programDir = std::move(directory); }

void SetRootDirConfFile(std::string fileName) { State().confFile = std::move(fileName); }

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

bool HoldsReferenceFile(const std::string& directory) {
  if (directory.empty()) return false;
  return !FindRegularFileNoCase(directory, kReferenceFileName).empty();
}

std::string FindFileNoCase(const std::string& directory, std::string_view name) {
  std::string found = FindRegularFileNoCase(directory, name);
  return found.empty() ? WithBackslash(directory) + std::string(name) : found;
}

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

}  // namespace sorbelin
