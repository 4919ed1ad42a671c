// The databases the embedded engine knows by name, read from alias files.
//
// An alias file is an INI file named ALIASES.INI (any case), one section per alias:
//
//   [SALES]
//   Type=SQLITE             ; SQLITE: an SQLite database file
//   Path=data/sales.db      ; a relative path is relative to the alias file's directory
//   UserName=jdupont        ; optional login, handed to the data model's database entries
//   Password=secret
//
//   [ARCHIVE]
//   Type=STANDARD           ; a directory of local table files (.DB, .DBF, .TXT)
//   Path=/srv/archive
//
// The installation directory holds one; the user's settings directory may hold another,
// whose sections replace installation sections of the same name (a user can point an
// alias elsewhere without touching the installation). Alias names compare without regard
// to case. A database name holding "/" (or "\" or a drive letter, from files written
// elsewhere) is a directory of local tables and needs no alias.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorbelin {

inline constexpr const char* kAliasFileName = "ALIASES.INI";
inline constexpr const char* kSqliteDriverType = "SQLITE";
inline constexpr const char* kStandardDriverType = "STANDARD";

struct TBdeAlias {
  std::string Name;  // as written in the section header
  std::string Type;  // upper case: SQLITE, STANDARD or whatever the file says
  std::string Path;  // absolute when the file gave a relative one
  std::string UserName;
  std::string Password;
};

// The aliases of one file in file order; none when the file is missing.
std::vector<TBdeAlias> ReadAliasFile(const std::string& fileName);

// The aliases of the installation and the user, installation order first, the user's
// sections replacing those of the same name and adding the others after them.
std::vector<TBdeAlias> LoadAliases();
// The alias of that name (without regard to case).
std::optional<TBdeAlias> FindAlias(const std::string& name);

// True when a database name designates a directory of table files rather than an alias.
bool IsDirectoryName(const std::string& databaseName);

}  // namespace sorbelin
