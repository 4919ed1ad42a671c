// LINGO32, the dictionary library: the one export through which every module turns a
// French source text into the text shown in the user's language. The library is loaded by
// name from the installation directory and links nothing of the framework, so that every
// module (programs and plug-ins) can share one instance.
#pragma once

#include <cstddef>

// Exported with default visibility: the library is built with hidden symbols otherwise.
#define LINGO32_EXPORT __attribute__((visibility("default")))

extern "C" {

// Writes the translation of `key` (UTF-8, compared exactly) into `result`, cut to
// `resultSize` - 1 bytes (never inside a UTF-8 character) and ended by a zero byte, and
// answers the length in bytes of the whole translation, so a caller whose buffer was too
// small can ask again with a larger one. `result` may be null when `resultSize` is 0.
//
// The language is chosen on the first call of the process: English when "Options"/"Lang"
// of the user settings file (SORBELIN.INI of the user settings directory) is "English"
// (without regard to case) or absent, French otherwise. A key the dictionary lacks comes
// back unchanged and is recorded as Key=1 in the section "Missing" of SBKW.INI in the same
// directory. A null key reads as an empty text.
LINGO32_EXPORT std::size_t Traduce(const char* key, char* result, std::size_t resultSize);

using TTraduceFn = std::size_t (*)(const char* key, char* result, std::size_t resultSize);

}  // extern "C"

namespace sorbelin::lingo {

// One string of the dictionary's table; the table is sorted by number.
struct TDictionaryString {
  int number;
  const char* text;
};

// Numbers of the table: keys, then the French and English texts of key N at N + 4900
// and N + 6900. The French texts end below the first English one: keys go up to 2099.
inline constexpr int kFirstKeyNumber = 100;
inline constexpr int kLastKeyNumber = 2099;
inline constexpr int kFrenchOffset = 5000;
inline constexpr int kEnglishOffset = 7000;
static_assert(kLastKeyNumber - kFirstKeyNumber + kFrenchOffset < kEnglishOffset,
              "the French texts would overlap the English ones");

// The table generated at build time from dictionary.tsv.
extern const TDictionaryString kDictionaryStrings[];
extern const std::size_t kDictionaryStringCount;

}  // namespace sorbelin::lingo
