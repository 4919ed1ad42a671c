// The start and the end every program of the suite shares (and the automation library
// repeats when a client loads it): the settings object, the database engine and its
// driver classes, the reference tables of the installation and the SQL functions.
// No windows: the programs show their splash and main window around it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sorbelin {

// "Sorbelin" for the query program, "SorbAdm" for the administration program.
inline constexpr const char* kQueryProgramName = "Sorbelin";
inline constexpr const char* kAdminProgramName = "SorbAdm";

// Puts the program's pieces in the services object (the translation maker, the
// destination catalogue and its clean-up, the engine's driver class and destinations),
// creates the settings object (unless one exists), registers the classes of files,
// creates the reference tables holder and loads the installation's
// reference files, and takes the user's private query directory. A failure is shown
// through the message interface (nothing for a silent abort) and answers false.
// `settingsReady`, when given, runs once the settings object exists and before the
// reference files are read: a window program shows its splash there, which needs the
// language and the installation directory.
bool InitialiseProgram(const std::string& applicationName,
                       const std::function<void()>& settingsReady = {});
// Releases what InitialiseProgram made, in the order the engine needs: the reference
// tables, the engine driver, the destinations and libraries, then the settings object.
void FinaliseProgram();

// The help file of a program: the program's directory, the first five characters of
// the application name, the language code, ".HLP" ("/opt/sorbelin/SorbeFr.HLP").
std::string HelpFileName(const std::string& applicationName);

// Whether the program may open windows: a display is named (DISPLAY, WAYLAND_DISPLAY) or a
// Qt platform that needs none is chosen (QT_QPA_PLATFORM=offscreen); "xcb" and "wayland"
// still need their display, and of a list ("wayland;xcb") one platform that can start is
// enough. `environment` answers a variable's value, nullptr when unset.
bool DisplayAvailable(const std::function<const char*(const char*)>& environment);
bool DisplayAvailable();

// The document the query program's first window opens, from its command line.
struct TFirstDocument {
  enum TKind { fdNone, fdDataModel, fdQuery };
  TKind Kind = fdNone;
  std::string FileName;  // absolute
};
// The first argument ending in MDD (without regard to case), else the first ending in
// MQR, else none. A relative name is taken in `directory`: where the command was typed,
// or -CurrentDir (the start moves the program to its installation directory).
TFirstDocument QueryProgramFirstDocument(const std::vector<std::string>& arguments,
                                         const std::string& directory);

// Where a relative file name of the command line is taken: -CurrentDir, else the
// directory the command was typed in. Asked before the start, which moves the program to
// its installation directory.
std::string CommandLineDirectory();

// The exit status once standard output is written out: when it cannot be (a full device,
// a closed standard output), says so on standard error and answers 1 rather than a
// success nobody saw; another failure's status stays.
int StatusAfterOutput(int status);

// Whether `wanted` is one of the arguments exactly ("--help").
bool HasArgument(const std::vector<std::string>& arguments, const std::string& wanted);

// The settings object started for the command-line help and messages, so that they are
// in the user's language; a failed start leaves the texts in French. DestroyGlobal ends
// it.
void StartTranslationForHelp();

// The version of the suite ("1.0.17").
const char* SorbelinVersion();

}  // namespace sorbelin
