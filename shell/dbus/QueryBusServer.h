// The session-bus server of the query program ("Sorb32 --dbus-server"): other programs
// load, run and read queries by sending macro command lines and reading the "Data" item.
#pragma once

namespace sorbelin {

inline constexpr const char* kBusServiceName = "org.sorbelin.Sorb32";
inline constexpr const char* kBusObjectPath = "/System";
inline constexpr const char* kBusInterfaceName = "org.sorbelin.Sorb32.System";

// Serves the query server on the session bus, without windows, until the process gets
// SIGTERM or SIGINT; the program is initialised by the caller, who finalises it after.
// Answers 0 after such a stop, and the status of a failed start (after its message)
// when the session bus cannot be reached or another process owns the name.
int RunQueryBusServer(int argc, char** argv);

}  // namespace sorbelin
