// Helpers for tests that compare object stream bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxFiler.h"
#include "framework/MxServices.h"

namespace sorbelin::testing {

// Builds expected stream bytes.
class Bytes {
 public:
  Bytes& Raw(std::initializer_list<int> bytes) {
    for (int b : bytes) data.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Bytes& Tag(TValueTag tag) { return Raw({static_cast<int>(tag)}); }
  Bytes& End() { return Tag(TValueTag::vaNull); }
  // A short string of raw bytes.
  Bytes& Str(std::string_view text) {
    data.push_back(static_cast<uint8_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  std::vector<uint8_t> data;
};

// The object record of an item, as TMxItem::WriteTo writes it.
inline std::vector<uint8_t> RecordBytes(TMxItem& item) {
  TMemoryStream memory;
  TMxWriter writer(memory);
  item.WriteTo(writer);
  writer.FlushBuffer();
  return memory.Data();
}

// A whole object stream (header, signature, root record), plain.
inline std::vector<uint8_t> StreamBytes(TMxItem& root) {
  TMemoryStream memory;
  TMxWriter writer(memory);
  writer.WriteRoot(root);
  return memory.Data();
}

// Collects what would be shown to the user.
class TRecordingMessages : public TMessageHandler {
 public:
  // The message handler of the services while it lives.
  TRecordingMessages() : previous_(Services().MessageHandler) { Services().MessageHandler = this; }
  ~TRecordingMessages() override { Services().MessageHandler = previous_; }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string& detail) override {
    windows.push_back(caption + "|" + detail);
    return TErrorChoice::ecIgnore;
  }
  std::vector<std::string> warnings, errors, windows;

 private:
  TMessageHandler* previous_;
};

std::string MakeTempDirectory();  // a fresh directory for one test

// The installation directory the build lays out (reference files, plug-in libraries).
inline std::string InstallDir() { return SORBELIN_TEST_INSTALL_DIR; }

}  // namespace sorbelin::testing
