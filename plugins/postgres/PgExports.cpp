// The exports of the library, apart from the driver so that tests can build the driver
// into their own programs (several engines' drivers side by side).
#include "PgIntf.h"

#ifndef SORBELIN_VERSION
#error "SORBELIN_VERSION must be given by the build"
#endif

namespace {
// The library's one driver; the host destroys it at its end.
sorbelin::TMxPgDriver* theDriver = nullptr;
}  // namespace

extern "C" {

sorbelin::TIMxDriver* GetMxDriver() {
  if (!theDriver) theDriver = new sorbelin::TMxPgDriver;
  return theDriver;
}
// The destinations are those of the ODBC engine: server results, no table files.
const char* GetDestFileName() { return "ODBCDS32.MXF"; }
const char* GetDatasourceFileName() { return "PGDRIV.MXF"; }
// No destination of its own.
sorbelin::TIMxDestDriver* MxGetDestDriver(const char*) { return nullptr; }
const char* MxDllName() { return "QD32PG"; }
const char* MxDllVersion() { return SORBELIN_VERSION; }
const char* MxDllDescription() { return "PostgreSQL Database Engine Interface"; }
const char* MxDllLanguage() { return ""; }
}
