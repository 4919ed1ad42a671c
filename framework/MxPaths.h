// Where things live: the installation directory, the user settings directory and the
// running program; and the path tools every module uses (trailing separators, a path
// split into directory and file name, a file found without regard to case).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorbelin {

// Name of the settings files: the user's and the installation's.
inline constexpr const char* kSettingsFileName = "SORBELIN.INI";
// The file whose presence marks an installation directory.
inline constexpr const char* kReferenceFileName = "OPER.MXF";

// Adds one trailing "/" unless there is one; an empty path stays empty.
std::string WithTrailingSeparator(std::string_view path);
// Removes one trailing "/"; an empty path stays empty and "/" stays "/".
std::string WithoutTrailingSeparator(std::string_view path);

// The parts of a path written on either platform ("/" or "\\" separators), which put
// together give the path again.
struct TFilePathParts {
  std::string Directory;  // up to the last separator, which it keeps; empty without one
  std::string BaseName;   // the file name without its extension
  std::string Extension;  // from the file name's last dot, dot included; empty without one
  std::string FileName() const { return BaseName + Extension; }
};
TFilePathParts SplitFilePath(std::string_view path);

// The regular file `name` of the directory (empty: the current one): that very name when
// it exists, else the file whose name equals it without regard to case, as SameText
// compares (files written on a system that ignores case, names in upper case in the
// settings); the first in byte order when several do. Nothing when there is none.
std::optional<std::string> FindFileIgnoringCase(const std::string& directory,
                                                std::string_view name);
// The path of that file, or the path `name` has in the directory when there is none
// (a file still to be written, or one whose absence the caller reports).
std::string PathIgnoringCase(const std::string& directory, std::string_view name);

// Directory of the running program, with a trailing "/" (from /proc/self/exe).
std::string ProgramDir();
// Full path of the running program.
std::string ProgramFileName();
// Replaces the program directory for RootDir and the start directory (tests, tools);
// an empty text restores the real one.
void SetProgramDir(std::string directory);
// The system-wide configuration file that may name the installation ("RootDir=...");
// an empty text restores /etc/sorbelin/sorbelin.conf.
void SetRootDirConfFile(std::string fileName);
std::string RootDirConfFile();

// The installation directory, with a trailing "/": the program's directory when it holds
// OPER.MXF, else the directory of $SORBELIN_ROOTDIR, else the one named by the key RootDir
// of the configuration file, each only when it holds OPER.MXF (name compared without
// regard to case). Otherwise warns "Please start install again, path was " followed by
// the last directory tried, and answers empty.
std::string RootDir();
// True when the directory holds a file named OPER.MXF in any case.
bool HoldsReferenceFile(const std::string& directory);

// The path with a leading "~" (alone or before "/") standing for the user's home
// directory ($HOME, else the password database's); any other path as it is.
std::string ExpandHomeDir(std::string_view path);

// The user settings directory ($XDG_CONFIG_HOME/sorbelin/, else ~/.config/sorbelin/),
// with a trailing "/". Reading needs nothing more: a missing directory holds no file.
std::string UserSettingsDir();
// The same directory, created when missing, for those who write into it.
std::string EnsureUserSettingsDir();

}  // namespace sorbelin
