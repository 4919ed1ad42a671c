// The exports of the library, apart from the driver so that tests can build the driver
// into their own programs (several engines' drivers side by side).
#include "OdbcIntf.h"

#ifndef SORBELIN_VERSION
#error "SORBELIN_VERSION must be given by the build"
#endif

namespace {
// The library's one driver; the host destroys it at its end.
sorbelin::TMxOdbcDriver* theDriver = nullptr;
}  // namespace

extern "C" {

sorbelin::TIMxDriver* GetMxDriver() {
  if (!theDriver) theDriver = new sorbelin::TMxOdbcDriver;
  return theDriver;
}
const char* GetDestFileName() { return "ODBCDS32.MXF"; }
const char* GetDatasourceFileName() { return "ODBCDRIV.MXF"; }
// No destination of its own.
sorbelin::TIMxDestDriver* MxGetDestDriver(const char*) { return nullptr; }
const char* MxDllName() { return "QD32ODBC"; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "ODBC Database Engine Interface"; }
const char* MxDllLanguage() { return ""; }
}
