/*
 * Converts between string lists and the plug-in string-list buffer. StringsToBuffer builds a
 * buffer, ListToBuffer fits a list into a caller's fixed area by dropping entries before building,
 * and BufferToStrings parses and validates one. Texts go out through code page 1252 and come back
 * as UTF-8. Failures are shown with ErrorReport instead of being thrown to the caller.
 */
#include "framework/MxStringBuffers.h"

#include <algorithm>
#include <cstring>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {

void ListToBuffer(const TStrings& list, uint8_t* buffer, size_t bufferSize) {
  constexpr size_t kCountBytes = 4;
  // An area too small even for the count is left untouched.
  if (!buffer || bufferSize < kCountBytes) return;
  TStringList kept;
  size_t used = kCountBytes;
  for (int i = 0; i < list.Count(); ++i) {
    std::string bytes;
    if (!Utf8ToCp1252(list[i], bytes)) continue;
    // Mirrors StringsToBuffer's sizing: one length byte plus at most 255 text bytes. Example: 100
    // bytes hold the count and two 46-byte texts (4 + 47 + 47 = 98), but a third is dropped.
    size_t needed = 1 + std::min<size_t>(bytes.size(), 255);
    if (used + needed > bufferSize) break;
    used += needed;
    kept.Add(list[i]);
  }
  std::vector<uint8_t> bytes = StringsToBuffer(kept);
  // If the build failed and came back empty, a count of 0 is written instead, so the area still
  // parses as a list.
  if (bytes.size() < kCountBytes || bytes.size() > bufferSize) bytes.assign(kCountBytes, 0);
  std::memcpy(buffer, bytes.data(), bytes.size());
}

std::vector<uint8_t> StringsToBuffer(const TStrings& list) {
  try {
    std::vector<std::string> texts;
    size_t size = 4;
    for (int i = 0; i < list.Count(); ++i) {
      std::string bytes;
      if (!Utf8ToCp1252(list[i], bytes))
        throw EConvertError(TranslateFormat(
            "Le texte \"%s\" ne peut pas être enregistré en page de code 1252", list[i]));
      // Texts longer than 255 bytes are cut so their length fits the single length byte. Code page
      // 1252 has one byte per character, so no character is split.
      if (bytes.size() > 255) bytes.resize(255);
      size += bytes.size() + 1;
      texts.push_back(std::move(bytes));
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(size);
    auto count = static_cast<uint32_t>(texts.size());
    for (int shift = 0; shift < 32; shift += 8)
      buffer.push_back(static_cast<uint8_t>(count >> shift));
    for (const std::string& text : texts) {
      buffer.push_back(static_cast<uint8_t>(text.size()));
      buffer.insert(buffer.end(), text.begin(), text.end());
    }
    return buffer;
  } catch (const std::exception& error) {
    ErrorReport("StringsToCreateBuf", error);
    return {};
  }
}

bool BufferToStrings(const uint8_t* buffer, size_t size, TStrings& list) {
  try {
    if (!buffer || size < 4)
      throw EConvertError(Translate("Liste de textes incorrecte : zone trop courte"));
    uint32_t count = 0;
    // The count is read little-endian, with byte 0 the lowest.
    for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(buffer[i]) << (8 * i);
    // Every string takes at least its length byte.
    if (count > size - 4)
      throw EConvertError(TranslateFormat("Liste de textes incorrecte : %u textes dans %u octets",
                                          static_cast<long long>(count),
                                          static_cast<long long>(size)));
    std::vector<std::string> texts;
    texts.reserve(count);
    size_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
      if (pos >= size)
        throw EConvertError(TranslateFormat("Liste de textes incorrecte : le texte %u manque",
                                            static_cast<long long>(i)));
      size_t length = buffer[pos++];
      if (length > size - pos)
        throw EConvertError(TranslateFormat(
            "Liste de textes incorrecte : le texte %u dépasse la fin", static_cast<long long>(i)));
      texts.push_back(
          Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(buffer + pos), length)));
      pos += length;
    }
    // Texts are collected first and the list is refilled only once the whole buffer has parsed.
    list.BeginUpdate();
    list.Clear();
    for (const std::string& text : texts) list.Add(text);
    list.EndUpdate();
    return true;
  } catch (const std::exception& error) {
    list.Clear();
    ErrorReport("StringsToBuf", error);
    return false;
  }
}

}  // namespace sorbelin
