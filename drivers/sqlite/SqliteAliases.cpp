/*
 * Reads alias files and merges them into one list. LoadAliases first reads the installation
 * directory's alias file and then the user settings directory's. Merge lets each user entry
 * replace the installation entry whose name matches without regard to case, or appends it.
 * ReadAliasFile turns each INI section into a TBdeAlias, upper-casing Type and joining a relative
 * Path to the file's directory. FindAlias reloads both files on every call, so an edit to either
 * file shows at the next lookup.
 */
#include "drivers/sqlite/SqliteAliases.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>

#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTypes.h"

namespace sorbelin {

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DirectoryOf(const std::string& fileName) {
  std::string directory = SplitFilePath(fileName).Directory;
  // A bare file name has no directory part, so "./" is used and Path=data/sales.db becomes
  // "./data/sales.db".
  return directory.empty() ? std::string("./") : directory;
}

// The alias file of a directory, matched without regard to case; empty when none.
std::string AliasFileIn(const std::string& directory) {
  if (directory.empty()) return {};
  return FindFileIgnoringCase(directory, kAliasFileName).value_or(std::string());
}

// Each added alias replaces the first same-named entry in place, keeping its position, or is
// appended; installation [SALES, ARCHIVE] merged with user [sales, TEST] gives [sales, ARCHIVE,
// TEST].
void Merge(std::vector<TBdeAlias>& aliases, std::vector<TBdeAlias> added) {
  for (TBdeAlias& alias : added) {
    auto existing = std::find_if(aliases.begin(), aliases.end(), [&alias](const TBdeAlias& known) {
      return SameText(known.Name, alias.Name);
    });
    if (existing != aliases.end())
      *existing = std::move(alias);
    else
      aliases.push_back(std::move(alias));
  }
}

}  // namespace

bool IsDirectoryName(const std::string& databaseName) {
  // A slash, a backslash or a leading letter and colon makes a directory name, so "C:data" and
  // "db/x" qualify while "SALES" does not.
  if (databaseName.find('/') != std::string::npos) return true;
  if (databaseName.find('\\') != std::string::npos) return true;
  return databaseName.size() >= 2 && databaseName[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(databaseName[0]));
}

std::vector<TBdeAlias> ReadAliasFile(const std::string& fileName) {
  std::vector<TBdeAlias> aliases;
  if (fileName.empty() || !IsFile(fileName)) return aliases;
  TIniFile file(fileName);
  TStringList sections;
  file.ReadSections(sections);
  std::string directory = DirectoryOf(fileName);
  for (int i = 0; i < sections.Count(); ++i) {
    TBdeAlias alias;
    alias.Name = sections[i];
    alias.Type = UpperCaseAscii(Trim(file.ReadString(alias.Name, "Type")));
    alias.Path = Trim(file.ReadString(alias.Name, "Path"));
    // Only a leading '/' counts as absolute; any other non-empty Path is prefixed with the alias
    // file's directory.
    if (!alias.Path.empty() && alias.Path[0] != '/') alias.Path = directory + alias.Path;
    alias.UserName = file.ReadString(alias.Name, "UserName");
    alias.Password = file.ReadString(alias.Name, "Password");
    aliases.push_back(std::move(alias));
  }
  return aliases;
}

std::vector<TBdeAlias> LoadAliases() {
  std::vector<TBdeAlias> aliases = ReadAliasFile(AliasFileIn(RootDir()));
  Merge(aliases, ReadAliasFile(AliasFileIn(UserSettingsDir())));
  return aliases;
}

// Both files are reread on each call, and the first match in merged order is returned.
std::optional<TBdeAlias> FindAlias(const std::string& name) {
  for (TBdeAlias& alias : LoadAliases())
    if (SameText(alias.Name, name)) return std::move(alias);
  return std::nullopt;
}

}  // namespace sorbelin
