// A destination library of the tests: it answers "Remote" with a driver whose dump
// names its properties after the file it was given, and no other name.
#include <cstring>

#include "destinations/MxDest.h"

namespace {

class RemoteDriver : public sorbelin::TIMxDestDriver {
 public:
  const char* ClassName() const override { return "RemoteDriver"; }
  void Print(sorbelin::TIMxDestProperties*, const std::string&, sorbelin::TIMxDataset*) override {}
  void Edit(sorbelin::TIMxDestProperties*, const std::string&, sorbelin::TIMxDataset*) override {}
  void View(sorbelin::TIMxDestProperties*, const std::string&, sorbelin::TIMxDataset*) override {}
  void Dump(sorbelin::TIMxDestProperties* properties, const std::string& fileName,
            sorbelin::TIMxDataset*) override {
    if (properties) properties->SetName(fileName);
  }
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) sorbelin::TIMxDestDriver* MxGetDestDriver(
    const char* destinationName) {
  if (std::strcmp(destinationName, "Remote") == 0) return new RemoteDriver;
  return nullptr;
}
__attribute__((visibility("default"))) const char* MxDllName() { return "QD32TDST"; }
__attribute__((visibility("default"))) const char* MxDllVersion() { return "1.0.17"; }
__attribute__((visibility("default"))) const char* MxDllDescription() {
  return "Test Destination Interface";
}
__attribute__((visibility("default"))) const char* MxDllLanguage() { return ""; }
}
