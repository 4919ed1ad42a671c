// The object stream: TMxWriter and TMxReader turn item trees into the bytes of every
// document and reference file, working from the classes' published property
// declarations. Byte layout: a resource-style header, the signature TPF0, then one
// object record (class name, object name, property entries, end marker, children,
// end marker).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/MxPersistent.h"
#include "framework/MxStreams.h"

namespace sorbelin {

class TMxItem;
class TMxList;
class TComponent;

// Value tags of the object stream.
enum class TValueTag : uint8_t {
  vaNull = 0,  // end marker
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
};

constexpr uint16_t kHeaderFlags = 0x1030;
constexpr int kMaxHeaderName = 63;
// Deepest nesting of records and list values a reader accepts.
constexpr int kMaxNesting = 128;

// 80-bit x87 extended floats, little-endian, as files hold them.
void EncodeExtended(long double value, uint8_t out[10]);
long double DecodeExtended(const uint8_t in[10]);

class TMxWriter : public TFiler {
 public:
  explicit TMxWriter(TStream& stream);
  ~TMxWriter() override;

  // Header, signature and the root's object record; the header's size is filled in.
  void WriteRoot(TMxItem& root);
  // One object record: an item, a list or a component.
  void WriteObject(TPersistent& object);

  // The property entries of an object (published, then custom values).
  void WriteProperties(TPersistent& object);
  // The child lists and components of an item, in declaration order.
  void WriteChildren(TPersistent& object);

  // --- values ---
  void WriteTag(TValueTag tag);
  void WriteEndMarker() { WriteTag(TValueTag::vaNull); }
  void WriteInteger(long long value);  // the smallest integer tag that holds it
  void WriteBoolean(bool value);
  void WriteFloat(long double value);
  // A text value: short text under 256 characters, else long text. Texts are UTF-8 and
  // stored in code page 1252; a text it cannot hold is refused with EMxException.
  void WriteString(const std::string& text);
  void WriteIdent(const std::string& ident);
  void WriteBinary(const std::vector<uint8_t>& bytes);
  void WriteListBegin() { WriteTag(TValueTag::vaList); }
  void WriteListEnd() { WriteEndMarker(); }
  // A short string of raw bytes (class names, paths), cut to 255 bytes.
  void WriteShortString(std::string_view bytes);
  // A short string of a UTF-8 text, converted to code page 1252.
  void WriteShortText(const std::string& text);
  void WriteBytes(const void* bytes, size_t count);
  void FlushBuffer();

  // --- TFiler ---
  void DefineProperty(const std::string& name, TReadProc read, TWriteProc write,
                      bool hasData) override;
  void DefineBinaryProperty(const std::string& name, TBinaryReadProc read, TBinaryWriteProc write,
                            bool hasData) override;

 private:
  void WritePropertyValue(const TPersistent& object, const TPropInfo& prop);
  void WritePath(const std::string& name);
  std::string ToCodePage(const std::string& text);
  void WriteComponent(TComponent& component);
  TStream& stream_;
  std::vector<uint8_t> buffer_;
  std::string prefix_;                   // path of the nested object being written ("Font.")
  const TPersistent* record_ = nullptr;  // object whose record is being written, for messages
  std::string property_;                 // property being written, for messages
};

class TMxReader : public TFiler {
 public:
  explicit TMxReader(TStream& stream);
  ~TMxReader() override;

  // Reads and checks header and signature, then the root record into `root`.
  void ReadRoot(TMxItem* root);
  // Reads one object record (class name included) into an existing object.
  void ReadObject(TPersistent* object);
  // Reads what follows the class name and object name of an item's record: property
  // entries, end marker, child lists, ReadItems, end marker.
  void ReadRecordRest(TMxItem& item);
  // Reads a component's record after its class name.
  void ReadComponent(TComponent& component);

  // --- values ---
  TValueTag NextValue();  // peeks at the next tag
  TValueTag ReadTag();
  bool EndOfList() { return NextValue() == TValueTag::vaNull; }
  void ReadEndMarker();
  void ReadListBegin();
  void ReadListEnd() { ReadEndMarker(); }
  long long ReadInteger();
  bool ReadBoolean();
  long double ReadFloat();
  std::string ReadString();  // short or long text, as UTF-8
  std::string ReadIdent();   // identifier, false, true or nil, as a name
  std::vector<uint8_t> ReadBinary();
  std::string ReadShortString();  // raw bytes
  std::string PeekShortString();  // without consuming it
  void SkipValue();
  // Skips a whole object record whose class name has already been read.
  void SkipRecordRest(const std::string& className);
  // The same, returning the skipped bytes exactly as stored (plain, never scrambled).
  std::vector<uint8_t> ReadRecordRestBytes(const std::string& className);

  // --- fixups: items created during this read, for references of non-owning lists ---
  bool HasFixups() const { return fixups_ != nullptr; }
  void RegisterCreated(TMxItem* item);
  TMxItem* FindCreated(const std::string& tagName);

  // --- TFiler ---
  void DefineProperty(const std::string& name, TReadProc read, TWriteProc write,
                      bool hasData) override;
  void DefineBinaryProperty(const std::string& name, TBinaryReadProc read, TBinaryWriteProc write,
                            bool hasData) override;

 private:
  struct Fixups;
  void ReadProperty(TPersistent& object, const std::string& objectName);
  void ReadPropertyValue(TPersistent& object, const TPropInfo& prop);
  void ReadChildren(TPersistent& object);
  // A component's record after its class name, or the component's own reading of it.
  void ReadComponentRecord(TComponent& component, const std::string& className);
  void Fill(size_t count);
  uint64_t Remaining();
  void CheckLength(uint64_t length);
  void ReadBytes(void* out, size_t count);
  uint8_t ReadByte();
  [[noreturn]] void InvalidValue();

  TStream& stream_;
  std::vector<uint8_t> buffer_;
  size_t bufferPos_ = 0;
  uint64_t streamPos_ = 0;  // position of the stream after the buffered bytes
  uint64_t streamEnd_ = 0;  // size of the stream, for length checks
  int depth_ = 0;
  std::unique_ptr<Fixups> fixups_;
  std::string pending_;                      // name of the custom value being read
  std::vector<uint8_t>* capture_ = nullptr;  // receives every byte consumed, when set
  bool claimed_ = false;
};

}  // namespace sorbelin
