// What the windows answer for the core: the login question, the relocation of a missing
// file and the text file destination's properties window, put into the services object
// by the programs' window start.
#pragma once

namespace sorbelin {

struct TMxServices;

// Sets the services' Login (the login prompt), RelocateFile (the relocation question) and
// EditTextFile (the text file destination's properties window).
void InstallDialogServices(TMxServices& services);

}  // namespace sorbelin
