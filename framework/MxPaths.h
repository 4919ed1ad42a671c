// Where things live: the installation directory, the user settings directory and the
// running program; and the path tools every module uses (trailing separators, a path
// split into directory and file name, a file found without regard to case).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace sorbelin {

// Name of the settings files: the user's and the installation's.
inline constexpr const char* kSettingsFileName = "SORBELIN.INI";
// The file whose presence marks an installation directory.
inline constexpr const char* kReferenceFileName = "OPER.MXF";

// Adds one trailing "/" unless there is one; an empty path stays empty.
std::string WithBackslash(std::string_view path);
// Removes one trailing "/"; an empty path stays empty and "/" stays "/".
std::string WithoutBackslash(std::string_view path);
// A path written on either platform ("/" or "\\" separators) split at its last separator:
// the directory with that separator (empty without one), and the file name.
std::pair<std::string, std::string> SplitFilePath(std::string_view path);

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
// Path of the file of the directory whose name equals `name` without regard to case
// (installation files are named in upper case elsewhere), or directory + name when none.
std::string FindFileNoCase(const std::string& directory, std::string_view name);

// The user settings directory ($XDG_CONFIG_HOME/sorbelin/, else ~/.config/sorbelin/),
// with a trailing "/", created when missing.
std::string WindowsDir();

}  // namespace sorbelin
