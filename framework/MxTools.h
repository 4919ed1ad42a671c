// Small tools every module uses: where the installation and the user settings live, the
// command line, backups before saving, value validation and the typed entry rules, the
// string-list buffer handed to plug-in libraries, the procedure error box and opening
// documents with the desktop's program. Dates and numbers follow process-wide format
// settings taken from the user's locale.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/MxExceptions.h"

namespace sorbelin {

class TStrings;

// --- paths ---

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

// Renames an existing file to its backup name (ORDERS.MDD to ORDERS.~MD) unless a file
// of that name exists. One attempt; true when the rename happened.
bool MakeBackup(const std::string& fileName);

// --- command line ---

// Records the process's arguments (argv[0] is the program and is not an argument).
// Without this call, the arguments are read from /proc/self/cmdline, so that a plug-in
// library sees the command line of the program that loaded it.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> arguments);
// The arguments after the program name.
std::vector<std::string> CommandLineArgs();

// With `byExtension`: the first argument longer than `name` whose last three characters
// equal `name`. Otherwise: the argument after the first argument whose text after its
// first character equals `name` ("-dbeng X" gives X). Arguments of one character or less
// are skipped; names compare without regard to case; empty when nothing matches.
std::string FindCmdLineArg(bool byExtension, std::string_view name,
                           const std::vector<std::string>& arguments);
std::string FindCmdLineArg(bool byExtension, std::string_view name);

// True when one of the start parameters SRV, NOSPLASH or REGSERVER is TRUE.
bool IsSilentStart(const TStrings& startParams);
bool IsSilentStart();

// --- texts and numbers ---

// Clears `list` and adds the pieces of `text` cut at every character of `separators`;
// empty pieces are dropped.
void SplitString(std::string_view text, TStrings& list, std::string_view separators);

// The integer in the text (decimal, or hexadecimal after "$" or "0x"; surrounding spaces
// allowed), or the default when the text is empty or holds no integer of int's range.
int StrToIntDef(std::string_view text, int defaultValue);
// The same, raising EConvertError ("'%s' is not a valid integer value").
int StrToInt(std::string_view text);

// --- dates and numbers as the user writes them ---

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

struct TFormatSettings {
  std::string ShortDateFormat = "dd/MM/yyyy";  // order of d, M and y gives the reading order
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
};

// The process-wide settings: the user's locale until SetFormatSettings fixes them.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// The settings of the user's locale (LC_ALL, LC_TIME, LC_NUMERIC, LANG), read without
// changing the process's locale; "dd/MM/yyyy" with "." when the locale is unknown.
TFormatSettings LocaleFormatSettings();

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// Readers of dates, times and numbers in the process-wide format settings. A text that
// does not read raises EConvertError ("'%s' is not a valid date" and the like).
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
double StrToFloat(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);
bool TryStrToFloat(std::string_view text, double& value);

// Type D: the value must read as a date; type N: as a number; other types pass. A failure
// raises EMxException with `message` (a format, translated) given the value and the
// translated type word ("une date" or "un nombre").
void ValidateValue(char typeLetter, std::string_view value, std::string_view message);

// --- typed entry fields ---

// Kind of a typed entry field, remembered in the field's tag.
enum TMaskKind : int {
  mkNone = -1,
  mkTime = 0,
  mkText = 1,
  mkDate = 2,
  mkLogical = 3,
  mkNumber = 4,
  mkDateTime = 5,
};

TMaskKind MaskKindOf(char typeLetter);
// The input mask of a field of that type letter (T, A, D, L, N, @); A takes `length`
// characters (250 when 0); unknown letters have no mask.
std::string MaskForType(char typeLetter, int length);
// The value of a typed entry field from its text: trimmed; time, date, number and date
// and time also lose every "_" and space, then must read as their kind (a number loses a
// final decimal separator first; date and time reads its first comma as a space);
// logical gives "T" or "F" from its first letter (T, O, Y give T; F, N give F). Raises
// EConvertError when the text does not read.
std::string ReadMaskText(TMaskKind kind, std::string_view text);
std::string ReadMaskText(char typeLetter, std::string_view text);

// --- string-list buffer exchanged with plug-in libraries ---

// A 4-byte little-endian count, then per string one length byte and its code page 1252
// bytes (cut to 255). On failure (a text code page 1252 cannot hold) the error is shown
// with ErrorReport under "StringsToCreateBuf" and the result is empty.
std::vector<uint8_t> StringsToBuffer(const TStrings& list);
// Writes a list into a caller's buffer as a string-list buffer of at most `bufferSize`
// bytes: a list that does not fit loses entries from its end, so that what is written
// stays a valid buffer. Names that code page 1252 cannot hold are left out.
void ListToBuffer(const TStrings& list, uint8_t* buffer, size_t bufferSize);

// Clears `list` and fills it from a buffer of `size` bytes. A malformed buffer (too short,
// a count or length beyond its end) is shown with ErrorReport under "StringsToBuf" and
// answers false with `list` empty. Bytes after the last string are ignored.
bool BufferToStrings(const uint8_t* buffer, size_t size, TStrings& list);
inline bool BufferToStrings(const std::vector<uint8_t>& buffer, TStrings& list) {
  return BufferToStrings(buffer.data(), buffer.size(), list);
}

// --- errors and documents ---

// The procedure error box: "Erreur dans la procédure %s dans le module %s" (procedure,
// program file name), a line break, "Message de type %s = %s" (error class, message).
void ErrorReport(std::string_view procedure, const std::exception& error);
// The text ErrorReport shows.
std::string ErrorReportText(std::string_view procedure, const std::exception& error);

// The program that opens documents ("xdg-open" unless replaced, e.g. by tests).
void SetOpenCommand(std::string program);
// Opens the file with the desktop's program for it, started with an argument vector
// (never a shell). True when the opener started and did not report a failure within a
// short wait; an opener still running then counts as success.
bool ShellOpen(const std::string& fileName);
// Starts a program (looked up in PATH) with an argument vector, never through a shell.
// With `wait`, waits for its end; otherwise waits a moment only, and a program still
// running then counts as started. False, with the reason in `error`, when it cannot
// start or ends with a failure.
bool StartProgram(const std::vector<std::string>& arguments, bool wait, std::string& error);
// ShellOpen without result, on behalf of the active window.
void OpenDocument(const std::string& fileName);

}  // namespace sorbelin
