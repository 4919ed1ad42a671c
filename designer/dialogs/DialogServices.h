// What the windows answer for the core, put into the services object by the programs'
// window start: the login question, the relocation of a missing file, and the properties
// windows of the destinations, each registered under its library and destination name.
#pragma once

namespace sorbelin {

struct TMxServices;

// Sets the services' Login (the login prompt) and RelocateFile (the relocation question),
// and registers the destinations' properties windows (the text file's, the Excel
// workbook's) in DestinationWindows.
void InstallDialogServices(TMxServices& services);

}  // namespace sorbelin
