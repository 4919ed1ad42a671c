// The object stream as plain data, without the classes that wrote it: records,
// property entries and tagged values exactly as the file holds them. mxconvert shows
// it as text and builds it back; both directions keep every byte. Its messages are
// mxconvert's, a tool without dictionary, in English: they do not go through Translate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/MxFiler.h"

namespace sorbelin {

struct TRawValue {
  TValueTag Tag = TValueTag::vaNull;
  long long Integer = 0;                // vaInt8, vaInt16, vaInt32
  std::array<uint8_t, 10> Extended{};   // vaExtended, as stored
  std::string Bytes;                    // vaString, vaIdent, vaLString (code page 1252), vaBinary
  std::vector<std::string> SetMembers;  // vaSet
  std::vector<TRawValue> Items;         // vaList
};

struct TRawProperty {
  std::string Path;  // code page 1252 bytes
  TRawValue Value;
};

struct TRawRecord {
  std::string ClassName;
  std::string ObjectName;
  std::vector<TRawProperty> Properties;
  std::vector<TRawRecord> Children;
};

enum class TStreamLayout { slPlain, slScrambled, slMixed };

struct TRawDocument {
  TStreamLayout Layout = TStreamLayout::slPlain;
  uint8_t Mask = 0;  // scrambled and mixed layouts
  std::string HeaderName;
  uint16_t Flags = kHeaderFlags;
  uint32_t Size = 0;
  TRawRecord Root;
  std::string Trailing;  // bytes after the root record, if any

  // Header values as the writer would make them.
  std::string CanonicalHeaderName() const;
  uint32_t CanonicalSize() const;
};

// Reads the structure of any object stream. Whether a record closes its entries with the
// extra end marker of a list of lists is known from the registered classes.
TRawDocument ParseRawStream(const std::vector<uint8_t>& bytes);
// Writes the structure back; `canonicalHeader` ignores the stored name, flags and size.
std::vector<uint8_t> WriteRawStream(const TRawDocument& document);
// Size in bytes of a record as written.
uint64_t RawRecordSize(const TRawRecord& record);

// The readable text form. With `hideSecrets`, clear passwords (texts of a property whose
// name ends with "Password" and that is no password hash) show as `hidden`: such a text
// is for reading only and does not convert back.
std::string RawStreamToText(const TRawDocument& document, bool hideSecrets = false);
// True when a property holds a secret that display must hide.
bool IsSecretProperty(const std::string& path, const TRawValue& value);
TRawDocument TextToRawStream(const std::string& text);

}  // namespace sorbelin
