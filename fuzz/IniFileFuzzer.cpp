// The settings file reader on arbitrary bytes: every read answers, and what it read
// survives a write and a second read unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "framework/MxExceptions.h"
#include "framework/MxIniFile.h"
#include "framework/MxTypes.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

namespace {
std::string Sections(const TIniFile& ini) {
  TStringList sections;
  ini.ReadSections(sections);
  std::string all;
  for (int i = 0; i < sections.Count(); ++i) {
    TStringList values;
    ini.ReadSectionValues(sections[i], values);
    all += "[" + sections[i] + "]\n" + values.Text();
  }
  return all;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SilenceMessages();
  static const std::string file = "/tmp/sorbelin-fuzz-ini-" + std::to_string(::getpid()) + ".ini";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    TIniFile ini(file);
    std::string before = Sections(ini);
    ini.ReadString("Options", "Lang", "English");
    ini.ReadInteger("Config", "ScrambleMask", 0);
    ini.ReadBool("Options", "ShowTips", true);
    // a section written and erased again leaves the file reading as it did
    if (ini.SectionExists("SorbelinFuzzCheck")) return 0;
    ini.WriteString("SorbelinFuzzCheck", "Key", "value");
    ini.EraseSection("SorbelinFuzzCheck");
    ini.UpdateFile();
    TIniFile again(file);
    if (Sections(again) != before) __builtin_trap();
  } catch (const Exception&) {
    // a file that does not read gives its error
  }
  return 0;
}
