// A plug-in library as the loaders know one: its name, version and description, and a
// destination getter that offers nothing.
namespace sorbelin {
class TIMxDestDriver;
}

extern "C" {
const char* MxDllName() { return "Test plug-in"; }
const char* MxDllVersion() { return "2.4.1"; }
const char* MxDllDescription() { return "Library of the About box tests"; }
const char* MxDllLanguage() { return "Francais"; }
sorbelin::TIMxDestDriver* MxGetDestDriver(const char* /*destinationName*/) { return nullptr; }
}
