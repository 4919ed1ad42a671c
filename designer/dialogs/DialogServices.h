// What the windows answer for the core: the login question and the relocation of a
// missing file, put into the services object by the programs' window start.
#pragma once

namespace sorbelin {

struct TMxServices;

// Sets the services' Login (the login prompt) and RelocateFile (the relocation question).
void InstallDialogServices(TMxServices& services);

}  // namespace sorbelin
