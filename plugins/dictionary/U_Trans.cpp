// LINGO32: the lookup of Traduce and the record of missing keys. The library links nothing
// of the framework (every module loads the same file), so the few settings-file chores it
// needs are done here in their simplest form, following the framework's file layout: user
// settings directory, code page 1252 INI files, section and key names without regard to
// case, whole-file replacement through a temporary file.
#include "U_Trans.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace sorbelin::lingo {
namespace {

// --- the table ---

std::string_view StringOf(int number) {
  const TDictionaryString* begin = kDictionaryStrings;
  const TDictionaryString* end = kDictionaryStrings + kDictionaryStringCount;
  const TDictionaryString* found = std::lower_bound(
      begin, end, number, [](const TDictionaryString& entry, int n) { return entry.number < n; });
  if (found == end || found->number != number) return {};  // a number without an entry
  return found->text;
}

// --- the user settings directory and its files ---

std::string SettingsDirectory() {
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {  // relative values are to be ignored
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
      struct passwd entry;
      struct passwd* result = nullptr;
      char buffer[4096];
      if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &result) == 0 && result &&
          result->pw_dir)
        homeDir = result->pw_dir;
    }
    base = homeDir + "/.config";
  }
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/sorbelin/";
}

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsSectionHeader(std::string_view line, std::string_view* name) {
  line = TrimSpaces(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  *name = TrimSpaces(line.substr(1, line.size() - 2));
  return true;
}

// The value of Key in Section of an INI file; `found` false when absent.
std::string ReadIniValue(const std::string& fileName, std::string_view section,
                         std::string_view key, bool* found) {
  *found = false;
  bool inSection = false;
  for (const std::string& line : ReadLines(fileName)) {
    std::string_view name;
    if (IsSectionHeader(line, &name)) {
      inSection = SameAsciiText(name, section);
      continue;
    }
    std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    if (SameAsciiText(TrimSpaces(std::string_view(line).substr(0, equals)), key)) {
      *found = true;
      return std::string(TrimSpaces(std::string_view(line).substr(equals + 1)));
    }
  }
  return {};
}

// UTF-8 to code page 1252; false when a character has no place there.
bool Utf8ToCp1252(std::string_view text, std::string& out) {
  static const char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    i += length;
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      out += static_cast<char>(code);
      continue;
    }
    const char32_t* match = std::find(kHigh, kHigh + 32, code);
    if (code == 0 || match == kHigh + 32) return false;
    out += static_cast<char>(0x80 + (match - kHigh));
  }
  return true;
}

// --- the language ---

// Chosen once per process: a language picked in the options takes effect at the next start.
int LanguageOffset() {
  static const int offset = [] {
    bool found = false;
    std::string language =
        ReadIniValue(SettingsDirectory() + "SORBELIN.INI", "Options", "Lang", &found);
    if (!found) language = "English";
    return SameAsciiText(language, "English") ? kEnglishOffset : kFrenchOffset;
  }();
  return offset;
}

// --- missing keys ---

// Adds Key=1 to the section "Missing" of SBKW.INI, keeping the rest of the file as it is.
// Keys that an INI file cannot hold as a name ("=", line breaks, a leading comment or
// section mark, characters outside code page 1252) are left out: recording them would
// break the file for every program that reads it.
void RecordMissingKey(std::string_view key) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> recorded;  // written once per process
  std::lock_guard<std::mutex> lock(mutex);
  if (recorded.count(key)) return;
  recorded.emplace(key);

  std::string_view name = TrimSpaces(key);
  if (name.empty() || name.find_first_of("=\r\n") != std::string_view::npos ||
      name.front() == ';' || name.front() == '#' || name.front() == '[')
    return;
  std::string bytes;
  if (!Utf8ToCp1252(name, bytes)) return;

  std::string directory = SettingsDirectory();
  ::mkdir(directory.c_str(), 0777);  // first use on this account; an existing one stays
  std::string fileName = directory + "SBKW.INI";
  std::vector<std::string> lines = ReadLines(fileName);

  // find the section, and whether it has the key already (another process wrote it)
  std::size_t insertAt = lines.size();
  bool inSection = false, sectionFound = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view header;
    if (IsSectionHeader(lines[i], &header)) {
      if (inSection) break;
      inSection = SameAsciiText(header, "Missing");
      if (inSection) {
        sectionFound = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    std::size_t equals = lines[i].find('=');
    if (equals != std::string::npos &&
        SameAsciiText(TrimSpaces(std::string_view(lines[i]).substr(0, equals)), bytes))
      return;
    if (!TrimSpaces(lines[i]).empty()) insertAt = i + 1;  // after the last line of the section
  }
  if (!sectionFound) {
    if (!lines.empty() && !TrimSpaces(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back("[Missing]");
    insertAt = lines.size();
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), bytes + "=1");

  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  std::string temporary = fileName + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
      out.close();
      std::remove(temporary.c_str());
      return;  // a record that cannot be written must never stop a translation
    }
  }
  if (std::rename(temporary.c_str(), fileName.c_str()) != 0) std::remove(temporary.c_str());
}

std::size_t CopyOut(std::string_view text, char* result, std::size_t resultSize) {
  if (result && resultSize > 0) {
    std::size_t count = std::min(text.size(), resultSize - 1);
    // never cut inside a UTF-8 character
    if (count < text.size())
      while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;
    std::memcpy(result, text.data(), count);
    result[count] = '\0';
  }
  return text.size();
}

}  // namespace
}  // namespace sorbelin::lingo

extern "C" std::size_t Traduce(const char* key, char* result, std::size_t resultSize) {
  using namespace sorbelin::lingo;
  std::string_view wanted = key ? key : "";
  int offset = LanguageOffset();
  // keys in increasing number order: the first exact match wins
  for (std::size_t i = 0; i < kDictionaryStringCount; ++i) {
    const TDictionaryString& entry = kDictionaryStrings[i];
    if (entry.number < kFirstKeyNumber) continue;
    if (entry.number > kLastKeyNumber) break;
    if (wanted == entry.text)
      return CopyOut(StringOf(entry.number - kFirstKeyNumber + offset), result, resultSize);
  }
  RecordMissingKey(wanted);
  return CopyOut(wanted, result, resultSize);
}
