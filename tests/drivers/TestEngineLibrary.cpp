// A small database engine library for the loader tests: the exports of an engine library,
// with some left out at build time (WITHOUT_LANGUAGE, WITHOUT_DATASOURCE) to test the
// libraries the loaders must refuse. Its classes come from the program that loads it.
#include "drivers/MxIntf.h"
#include "drivers/MxLoaders.h"

#ifndef ENGINE_LABEL
// The label is set at build time to tell apart the library variants. It appears in both the driver
// name and the library name.
#define ENGINE_LABEL "complete"
#endif

namespace {

// Driver with the full interface whose methods do nothing: queries, tables and fields return
// nullptr and the name lists stay empty. The loader tests only need a library whose exports
// resolve.
class TestEngineDriver : public sorbelin::TIMxDriver {
 public:
  // The string literal and the label are joined at compile time, for example "Test engine
  // complete".
  std::string GetDriverName() override { return "Test engine " ENGINE_LABEL; }
  std::string GetDriverVersion() override { return "1.0.17"; }
  bool OpenDatabase(const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  sorbelin::TIMxDataset* OpenQuery(const uint8_t*, size_t, const std::string&, const std::string&,
                                   const std::string&, const std::string&) override {
    return nullptr;
  }
  sorbelin::TIMxDataset* GetFieldVar(const std::string&, const std::string&, const std::string&,
                                     const std::string&, const std::string&,
                                     sorbelin::TSQLSyntaxProperties) override {
    return nullptr;
  }
  sorbelin::TIMxDataset* GetQueryField(const std::string&, const std::string&, const std::string&,
                                       const std::string&, const std::string&,
                                       sorbelin::TSQLSyntaxProperties) override {
    return nullptr;
  }
  void FreeDataset(sorbelin::TIMxDataset*) override {}
  sorbelin::TIMxDataset* GetTable(const std::string&, const std::string&) override {
    return nullptr;
  }
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string&, uint8_t*, size_t) override {}
  void GetDatabaseNames(uint8_t*, size_t) override {}
  void GetDriverNames(uint8_t*, size_t) override {}
  std::string GetDatabaseDriver(const std::string&) override { return {}; }
  std::string GetPassword(const std::string&) override { return {}; }
  std::string GetUserName(const std::string&) override { return {}; }
  void Cancel() override {}
};

}  // namespace

extern "C" {

// The export names match the names the loaders look up, and the C linkage keeps them unmangled.
const char* MxDllName() { return "Test engine " ENGINE_LABEL; }
const char* MxDllVersion() { return "1.0.17"; }
const char* MxDllDescription() { return "Engine library of the loader tests"; }
#ifndef WITHOUT_LANGUAGE
// Left out when WITHOUT_LANGUAGE is defined, so this build becomes a library that the loaders must
// refuse.
const char* MxDllLanguage() { return "English"; }
#endif
sorbelin::TIMxDestDriver* MxGetDestDriver(const char*) { return nullptr; }

// Each call allocates a new driver, and the caller receives the pointer.
sorbelin::TIMxDriver* GetMxDriver() { return new TestEngineDriver; }
const char* GetDestFileName() { return "TESTDEST.MXF"; }
#ifndef WITHOUT_DATASOURCE
// Left out when WITHOUT_DATASOURCE is defined, which builds the second library the loaders must
// refuse.
const char* GetDatasourceFileName() { return "TESTDS.MXF"; }
#endif
}
