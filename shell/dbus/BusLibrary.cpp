// The export of the session-bus server library (libsorbbus.so), which "Sorb32
// --dbus-server" loads once the program is initialised (shell/ProgramLibraries.h); it
// takes the core's classes from the program.
#include "shell/dbus/QueryBusServer.h"

extern "C" __attribute__((visibility("default"))) int SorbelinQueryBusServer(int* argc,
                                                                             char** argv) {
  return sorbelin::RunQueryBusServer(*argc, argv);
}
