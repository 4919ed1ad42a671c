/*
 * Writes and reads a binary object stream: a header naming the root class, a size field, a
 * signature, then nested records of class name, object name, path and tagged value pairs, and end
 * markers. TMxWriter buffers small writes, walks published properties and nested objects under a
 * dotted path prefix, and patches the size field once the root record is written. TMxReader
 * buffers its reads, checks length fields against what remains, bounds nesting depth, and sends
 * each property path either to the property or to DefineProperties. It skips whole records of
 * classes it cannot create and records items created during ReadRoot so that references can be
 * found by tag name.
 */
#include "framework/MxFiler.h"

#include <cstring>
#include <limits>
#include <unordered_map>

#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxComponent.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

// EncodeExtended and DecodeExtended copy the first 10 bytes of a long double as they are in
// memory. That matches the stored layout only when long double has a 64-bit mantissa, so other
// builds stop compiling here.
static_assert(std::numeric_limits<long double>::digits == 64,
              "files hold 80-bit extended floats: this build needs an x87 long double");

void EncodeExtended(long double value, uint8_t out[10]) { std::memcpy(out, &value, 10); }

long double DecodeExtended(const uint8_t in[10]) {
  long double value = 0;
  std::memcpy(&value, in, 10);
  return value;
}

namespace {
// Buffer capacity of both the writer and the reader; blocks larger than this bypass the writer's
// buffer and may bypass the reader's.
constexpr size_t kBufferSize = 4096;
const char kSignature[4] = {'T', 'P', 'F', '0'};

// Name of the record being written, for error messages: an item's tag name, else a non-empty
// component name, else the class name; empty for null.
std::string RecordName(const TPersistent* object) {
  if (!object) return {};
  if (auto* item = dynamic_cast<const TMxItem*>(object)) return item->TagName();
  if (auto* component = dynamic_cast<const TComponent*>(object))
    if (!component->Name().empty()) return component->Name();
  return object->ClassName();
}
}  // namespace

// ================================================================ writer

TMxWriter::TMxWriter(TStream& stream) : stream_(stream) { buffer_.reserve(kBufferSize); }

// Destructors must not throw, so a failure of this last flush is swallowed.
TMxWriter::~TMxWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    // a failed flush was reported by the explicit FlushBuffer of WriteRoot
  }
}

void TMxWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  stream_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

// When the new bytes would overflow the buffer, the buffer is flushed first, so a block bigger
// than the buffer can then go straight to the stream without changing byte order. Example: 4000
// bytes buffered plus 200 new ones flushes the 4000 and buffers the 200.
void TMxWriter::WriteBytes(const void* bytes, size_t count) {
  auto* data = static_cast<const uint8_t*>(bytes);
  if (buffer_.size() + count > kBufferSize) {
    FlushBuffer();
    if (count > kBufferSize) {
      stream_.Write(data, count);
      return;
    }
  }
  buffer_.insert(buffer_.end(), data, data + count);
}

void TMxWriter::WriteTag(TValueTag tag) {
  uint8_t byte = static_cast<uint8_t>(tag);
  WriteBytes(&byte, 1);
}

void TMxWriter::WriteShortString(std::string_view bytes) {
  // A short string holds at most 255 bytes; longer input is cut to its first 255 bytes without
  // error.
  uint8_t length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 255));
  WriteBytes(&length, 1);
  WriteBytes(bytes.data(), length);
}

void TMxWriter::WriteShortText(const std::string& text) { WriteShortString(ToCodePage(text)); }

// Converts UTF-8 to code page 1252. On failure it looks up the first character with no 1252 form
// and raises, naming the record and property that record_ and property_ hold at that moment.
std::string TMxWriter::ToCodePage(const std::string& text) {
  std::string bytes;
  if (Utf8ToCp1252(text, bytes)) return bytes;
  char32_t code = 0;
  FirstNonCp1252Char(text, &code);
  throw EMxException(
      TranslateFormat("Impossible d'enregistrer %s.%s : le caractère U+%04X de \"%s\" ne peut pas "
                      "être enregistré en page de code 1252",
                      RecordName(record_), property_, static_cast<long long>(code), text));
}

void TMxWriter::WriteInteger(long long value) {
  // Picks the smallest tag that holds the value: 100 is vaInt8 plus 1 byte, 1000 is vaInt16 plus 2
  // little-endian bytes, 70000 is vaInt32 plus 4 bytes.
  if (value >= -128 && value <= 127) {
    WriteTag(TValueTag::vaInt8);
    int8_t v = static_cast<int8_t>(value);
    WriteBytes(&v, 1);
  } else if (value >= -32768 && value <= 32767) {
    WriteTag(TValueTag::vaInt16);
    int16_t v = static_cast<int16_t>(value);
    uint8_t bytes[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    WriteBytes(bytes, 2);
  } else {
    // Values outside 32 bits have no tag, so they raise EWriteError instead of being truncated.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      throw EWriteError(
          TranslateFormat("Impossible d'enregistrer %s.%s : l'entier %d est hors limites",
                          RecordName(record_), property_, value));
    WriteTag(TValueTag::vaInt32);
    auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
    uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    WriteBytes(bytes, 4);
  }
}

void TMxWriter::WriteBoolean(bool value) {
  WriteTag(value ? TValueTag::vaTrue : TValueTag::vaFalse);
}

void TMxWriter::WriteFloat(long double value) {
  WriteTag(TValueTag::vaExtended);
  uint8_t bytes[10];
  EncodeExtended(value, bytes);
  WriteBytes(bytes, 10);
}

void TMxWriter::WriteString(const std::string& text) {
  std::string bytes = ToCodePage(text);
  // Length is measured after conversion, in 1252 bytes: up to 255 bytes use vaString with a
  // one-byte length, and longer text uses vaLString with a four-byte little-endian length.
  if (bytes.size() < 256) {
    WriteTag(TValueTag::vaString);
    WriteShortString(bytes);
  } else {
    WriteTag(TValueTag::vaLString);
    auto length = static_cast<uint32_t>(bytes.size());
    uint8_t size[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                       static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    WriteBytes(size, 4);
    WriteBytes(bytes.data(), bytes.size());
  }
}

void TMxWriter::WriteIdent(const std::string& ident) {
  WriteTag(TValueTag::vaIdent);
  WriteShortText(ident);
}

void TMxWriter::WriteBinary(const std::vector<uint8_t>& bytes) {
  WriteTag(TValueTag::vaBinary);
  auto length = static_cast<uint32_t>(bytes.size());
  uint8_t size[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                     static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  WriteBytes(size, 4);
  WriteBytes(bytes.data(), bytes.size());
}

// Header fields go straight to the stream, so anything still buffered must reach it first to keep
// byte order.
void TMxWriter::WriteRoot(TMxItem& root) {
  FlushBuffer();
  // The name is the upper-cased root class name cut to kMaxHeaderName characters and ended by a
  // zero byte; ReadRoot looks for that zero within the same limit.
  std::string name = UpperCaseAscii(root.ClassName()).substr(0, kMaxHeaderName);
  std::vector<uint8_t> header = {0xFF, 0x0A, 0x00};
  header.insert(header.end(), name.begin(), name.end());
  header.push_back(0);
  header.push_back(kHeaderFlags & 0xFF);
  header.push_back(kHeaderFlags >> 8);
  stream_.Write(header.data(), header.size());
  // Remembers where the four-byte size field lies; it is written as zero now and patched once the
  // body length is known.
  uint64_t sizeAt = stream_.Position();
  uint8_t zero[4] = {0, 0, 0, 0};
  stream_.Write(zero, 4);
  WriteBytes(kSignature, 4);
  WriteObject(root);
  // The body must reach the stream before Position can give its end. The size counts everything
  // after the size field, signature included: with the size field at 20 and the end at 124, the
  // size is 100.
  FlushBuffer();
  uint64_t end = stream_.Position();
  auto size = static_cast<uint32_t>(end - sizeAt - 4);
  uint8_t sizeBytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                          static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  // Seeks back to patch the size, then returns to the end so that later writes append after the
  // record; the stream must allow seeking.
  stream_.SetPosition(sizeAt);
  stream_.Write(sizeBytes, 4);
  stream_.SetPosition(end);
}

// Items write their own records and components go through WriteComponent. Any other persistent
// gets a record with an empty name and no children: its properties, then two end markers.
void TMxWriter::WriteObject(TPersistent& object) {
  if (auto* item = dynamic_cast<TMxItem*>(&object)) {
    item->WriteTo(*this);
  } else if (auto* component = dynamic_cast<TComponent*>(&object)) {
    WriteComponent(*component);
  } else {
    WriteShortString(object.ClassName());
    WriteShortString("");
    WriteProperties(object);
    WriteEndMarker();
    WriteEndMarker();
  }
}

void TMxWriter::WriteComponent(TComponent& component) {
  // A component that keeps its own record writes all of it itself, class name and children
  // included, so nothing else is written for it.
  if (component.KeepsOwnRecord()) {
    component.WriteOwnRecord(*this);
    return;
  }
  WriteShortString(component.ClassName());
  WriteShortText(component.Name());
  WriteProperties(component);
  WriteEndMarker();
  // Children are written only for windowed components. Both end markers are always written: the
  // first ends the properties and the second ends the child list.
  if (component.IsWindowed())
    for (int i = 0; i < component.ChildCount(); ++i) WriteComponent(*component.Child(i));
  WriteEndMarker();
}

// record_ names the outermost object in messages, so it changes only at prefix depth zero and is
// restored at the end. Nested pkObject properties are written under paths such as "Font.Size" by
// extending prefix_ and restoring it afterwards.
void TMxWriter::WriteProperties(TPersistent& object) {
  const TPersistent* savedRecord = record_;
  if (prefix_.empty()) record_ = &object;
  for (const TPropInfo* prop : object.ClassType().Properties()) {
    // Skips properties that are not stored, properties that are read-only, and child properties;
    // WriteChildren writes the child properties.
    if (!prop->Stored || !prop->Writable || prop->IsChild()) continue;
    property_ = prefix_ + prop->Name;
    if (prop->Kind == TPropKind::pkObject) {
      TPersistent* nested = prop->GetObject(object);
      if (!nested) continue;
      std::string savedPrefix = prefix_;
      prefix_ += prop->Name + ".";
      WriteProperties(*nested);
      prefix_ = savedPrefix;
    } else {
      WritePropertyValue(object, *prop);
    }
  }
  // custom values (components store none)
  if (!object.ClassType().IsComponent()) object.DefineProperties(*this);
  record_ = savedRecord;
}

void TMxWriter::WritePath(const std::string& name) { WriteShortString(prefix_ + name); }

void TMxWriter::WritePropertyValue(const TPersistent& object, const TPropInfo& prop) {
  switch (prop.Kind) {
    case TPropKind::pkInteger: {
      long long value = prop.GetOrdinal(object);
      // A value equal to the declared default is left out, so on reading the property keeps
      // whatever value the object already has.
      if (prop.Default && *prop.Default == value) return;
      WritePath(prop.Name);
      WriteInteger(value);
      return;
    }
    case TPropKind::pkChar: {
      long long value = prop.GetOrdinal(object);
      if (prop.Default && *prop.Default == value) return;
      WritePath(prop.Name);
      // A char is stored as a one-byte vaString; ReadPropertyValue rejects any other length.
      WriteTag(TValueTag::vaString);
      char byte = static_cast<char>(value);
      WriteShortString(std::string_view(&byte, 1));
      return;
    }
    case TPropKind::pkEnumeration: {
      long long value = prop.GetOrdinal(object);
      if (prop.Default && *prop.Default == value) return;
      const std::string& name = prop.Type->NameOf(static_cast<int>(value));
      // An ordinal with no name cannot be stored, so it raises instead of writing an empty
      // identifier.
      if (name.empty())
        throw EWriteError(TranslateFormat("Impossible d'enregistrer %s.%s : %s",
                                          RecordName(record_), property_,
                                          Translate("Invalid property value")));
      WritePath(prop.Name);
      // The names False and True use the boolean tags; ReadIdent turns those tags back into the
      // same names.
      if (name == "False")
        WriteTag(TValueTag::vaFalse);
      else if (name == "True")
        WriteTag(TValueTag::vaTrue);
      else
        WriteIdent(name);
      return;
    }
    case TPropKind::pkSet: {
      long long value = prop.GetOrdinal(object);
      if (prop.Default && *prop.Default == value) return;
      WritePath(prop.Name);
      WriteTag(TValueTag::vaSet);
      // Only ordinals 0 to 15 are written, each as its element name, and the list ends with an
      // empty short string.
      for (int ordinal = 0; ordinal < 16; ++ordinal)
        if ((value >> ordinal) & 1) WriteShortString(prop.Type->NameOf(ordinal));
      WriteShortString("");
      return;
    }
    case TPropKind::pkFloat: {
      long double value = prop.GetFloat(object);
      // Zero is never written; a float absent from the stream is left unchanged on reading.
      if (value == 0) return;
      WritePath(prop.Name);
      WriteFloat(value);
      return;
    }
    case TPropKind::pkText: {
      std::string value = prop.GetText(object);
      if (value.empty()) return;
      WritePath(prop.Name);
      WriteString(value);
      return;
    }
    case TPropKind::pkItemRef: {
      // A reference to another item is stored by the target's tag name; the reader reads that
      // identifier and discards it.
      auto* target = static_cast<TMxItem*>(prop.GetObject(object));
      if (!target) return;
      WritePath(prop.Name);
      WriteIdent(target->TagName());
      return;
    }
    case TPropKind::pkList:
    case TPropKind::pkComponent:
    case TPropKind::pkObject:
      return;
  }
}

// Writes child properties in declaration order. List children write their own records, all others
// are written as components, and null children are skipped.
void TMxWriter::WriteChildren(TPersistent& object) {
  for (const TPropInfo* prop : object.ClassType().Properties()) {
    if (!prop->Stored || !prop->IsChild()) continue;
    TPersistent* child = prop->GetObject(object);
    if (!child) continue;
    if (prop->Kind == TPropKind::pkList)
      static_cast<TMxItem*>(child)->WriteTo(*this);
    else
      WriteComponent(*static_cast<TComponent*>(child));
  }
}

// A custom property is written only when the caller reports data and supplies a write procedure;
// the read procedure serves the reader and is ignored here.
void TMxWriter::DefineProperty(const std::string& name, TReadProc, TWriteProc write, bool hasData) {
  if (!hasData || !write) return;
  property_ = prefix_ + name;
  WritePath(name);
  write(*this);
}

void TMxWriter::DefineBinaryProperty(const std::string& name, TBinaryReadProc,
                                     TBinaryWriteProc write, bool hasData) {
  if (!hasData || !write) return;
  property_ = prefix_ + name;
  // The block is built completely before its path is written, so a write procedure that throws
  // leaves nothing of this property in the stream.
  std::vector<uint8_t> block;
  write(block);
  WritePath(name);
  WriteBinary(block);
}

// ================================================================ reader

struct TMxReader::Fixups {
  // created holds items in the order RegisterCreated saw them, and indexed counts how many of them
  // byTag already covers, so each FindCreated call indexes only the newer ones.
  std::vector<TMxItem*> created;
  std::unordered_map<std::string, TMxItem*> byTag;  // first item of each tag, creation order
  size_t indexed = 0;
};

namespace {
// Keeps the nesting depth of records and list values bounded, so that a hostile file
// cannot exhaust the stack.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) {
    // The increment is undone before throwing, because a destructor never runs for a constructor
    // that throws.
    if (++depth_ > kMaxNesting) {
      --depth_;
      throw EReadError(Translate("Invalid stream format") + ": " +
                       Translate("objets imbriqués trop profondément"));
    }
  }
  ~DepthScope() { --depth_; }

 private:
  int& depth_;
};

[[noreturn]] void ReadErrorText(const char* text) { throw EReadError(Translate(text)); }
}  // namespace

// Position and size are taken at construction so that Remaining measures from where reading
// starts; ReadRoot refreshes both after the header.
TMxReader::TMxReader(TStream& stream) : stream_(stream) {
  buffer_.reserve(kBufferSize);
  streamPos_ = stream_.Position();
  streamEnd_ = stream_.Size();
}

TMxReader::~TMxReader() = default;

// The logical position is how far the stream has been read, less what is still unread in the
// buffer. Example: stream read to 8192 with 100 bytes unread and a size of 10000 gives 10000 -
// 8092 = 1908.
uint64_t TMxReader::Remaining() {
  uint64_t logical = streamPos_ - (buffer_.size() - bufferPos_);
  return streamEnd_ > logical ? streamEnd_ - logical : 0;
}

// Lets a length field be rejected before a buffer of that size is allocated.
void TMxReader::CheckLength(uint64_t length) {
  if (length > Remaining()) ReadErrorText("Erreur de lecture du flux");
}

// Keeps at least count unread bytes in the buffer. Unread bytes move to the front, then the stream
// is asked for enough to bring the buffer up to max(count, kBufferSize). Raises when the stream
// ends first.
void TMxReader::Fill(size_t count) {
  size_t available = buffer_.size() - bufferPos_;
  if (available >= count) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(bufferPos_));
  bufferPos_ = 0;
  size_t want = std::max(count, kBufferSize) - buffer_.size();
  size_t old = buffer_.size();
  buffer_.resize(old + want);
  size_t got = stream_.Read(buffer_.data() + old, want);
  streamPos_ += got;
  buffer_.resize(old + got);
  if (buffer_.size() < count) ReadErrorText("Erreur de lecture du flux");
}

void TMxReader::ReadBytes(void* out, size_t count) {
  auto* bytes = static_cast<uint8_t*>(out);
  size_t available = buffer_.size() - bufferPos_;
  // Small reads, and reads the buffer already holds, go through Fill. A larger block copies what
  // is buffered, empties the buffer and reads the rest straight from the stream. In both paths the
  // bytes are appended to capture_, so ReadRecordRestBytes sees every byte consumed.
  if (count <= kBufferSize || available >= count) {
    Fill(count);
    std::memcpy(bytes, buffer_.data() + bufferPos_, count);
    bufferPos_ += count;
    if (capture_) capture_->insert(capture_->end(), bytes, bytes + count);
    return;
  }
  // large blocks: what is buffered, then straight from the stream
  std::memcpy(bytes, buffer_.data() + bufferPos_, available);
  buffer_.clear();
  bufferPos_ = 0;
  size_t got = stream_.Read(bytes + available, count - available);
  streamPos_ += got;
  if (got != count - available) ReadErrorText("Erreur de lecture du flux");
  if (capture_) capture_->insert(capture_->end(), bytes, bytes + count);
}

uint8_t TMxReader::ReadByte() {
  Fill(1);
  uint8_t byte = buffer_[bufferPos_++];
  if (capture_) capture_->push_back(byte);
  return byte;
}

// Looks at the next tag without consuming or capturing it; callers choose a branch from it and
// then consume it with ReadTag.
TValueTag TMxReader::NextValue() {
  Fill(1);
  return static_cast<TValueTag>(buffer_[bufferPos_]);
}

TValueTag TMxReader::ReadTag() { return static_cast<TValueTag>(ReadByte()); }

void TMxReader::ReadEndMarker() {
  if (ReadTag() != TValueTag::vaNull) ReadErrorText("Invalid stream format");
}

void TMxReader::InvalidValue() { ReadErrorText("Invalid property value"); }

// On a wrong tag, here and in the other typed readers, the whole value is skipped before raising,
// so the stream stays on the next property if the error is caught.
void TMxReader::ReadListBegin() {
  if (NextValue() != TValueTag::vaList) {
    SkipValue();
    InvalidValue();
  }
  ReadTag();
}

std::string TMxReader::ReadShortString() {
  uint8_t length = ReadByte();
  std::string bytes(length, '\0');
  if (length) ReadBytes(bytes.data(), length);
  return bytes;
}

// Returns the next short string without consuming it. It returns empty when the stream holds fewer
// bytes than the string's length claims. ReadChildren uses it to decide whether the next record
// belongs to a child property.
std::string TMxReader::PeekShortString() {
  Fill(1);
  size_t length = buffer_[bufferPos_];
  if (length == 0) return {};
  if (buffer_.size() - bufferPos_ < length + 1 && Remaining() < length + 1) return {};
  Fill(length + 1);
  return std::string(reinterpret_cast<const char*>(buffer_.data() + bufferPos_ + 1), length);
}

// Accepts only the three integer tags and sign-extends each; a vaInt8 byte 0xFF reads as -1.
long long TMxReader::ReadInteger() {
  switch (NextValue()) {
    case TValueTag::vaInt8: {
      ReadTag();
      return static_cast<int8_t>(ReadByte());
    }
    case TValueTag::vaInt16: {
      ReadTag();
      uint8_t b[2];
      ReadBytes(b, 2);
      return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
    }
    case TValueTag::vaInt32: {
      ReadTag();
      uint8_t b[4];
      ReadBytes(b, 4);
      uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      return static_cast<int32_t>(v);
    }
    default:
      SkipValue();
      InvalidValue();
  }
}

bool TMxReader::ReadBoolean() {
  TValueTag tag = NextValue();
  if (tag != TValueTag::vaTrue && tag != TValueTag::vaFalse) {
    SkipValue();
    InvalidValue();
  }
  return ReadTag() == TValueTag::vaTrue;
}

// Integer tags are accepted too, so a float property may be stored as a whole number.
long double TMxReader::ReadFloat() {
  TValueTag tag = NextValue();
  if (tag == TValueTag::vaExtended) {
    ReadTag();
    uint8_t bytes[10];
    ReadBytes(bytes, 10);
    return DecodeExtended(bytes);
  }
  if (tag == TValueTag::vaInt8 || tag == TValueTag::vaInt16 || tag == TValueTag::vaInt32)
    return static_cast<long double>(ReadInteger());
  SkipValue();
  InvalidValue();
}

std::string TMxReader::ReadString() {
  TValueTag tag = NextValue();
  if (tag == TValueTag::vaString) {
    ReadTag();
    return Cp1252ToUtf8(ReadShortString());
  }
  // The length is checked against what the stream still holds before the string is allocated.
  if (tag == TValueTag::vaLString) {
    ReadTag();
    uint8_t b[4];
    ReadBytes(b, 4);
    uint32_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    CheckLength(length);
    std::string bytes(length, '\0');
    if (length) ReadBytes(bytes.data(), length);
    return Cp1252ToUtf8(bytes);
  }
  SkipValue();
  InvalidValue();
}

// Unlike the other typed readers, this one consumes the tag before checking it, so an invalid tag
// costs only that byte.
std::string TMxReader::ReadIdent() {
  switch (ReadTag()) {
    case TValueTag::vaIdent:
      return Cp1252ToUtf8(ReadShortString());
    case TValueTag::vaFalse:
      return "False";
    case TValueTag::vaTrue:
      return "True";
    case TValueTag::vaNil:
      return "nil";
    default:
      InvalidValue();
  }
}

std::vector<uint8_t> TMxReader::ReadBinary() {
  if (NextValue() != TValueTag::vaBinary) {
    SkipValue();
    InvalidValue();
  }
  ReadTag();
  uint8_t b[4];
  ReadBytes(b, 4);
  uint32_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  CheckLength(length);
  std::vector<uint8_t> bytes(length);
  if (length) ReadBytes(bytes.data(), length);
  return bytes;
}

// Consumes one value of any tag and discards it. Lists are skipped recursively under the depth
// bound, and a set is skipped up to its empty terminating name. A byte that is no known tag
// raises.
void TMxReader::SkipValue() {
  uint8_t skip[10];
  switch (ReadTag()) {
    case TValueTag::vaList: {
      DepthScope depth(depth_);
      while (!EndOfList()) SkipValue();
      ReadEndMarker();
      return;
    }
    case TValueTag::vaInt8:
      ReadBytes(skip, 1);
      return;
    case TValueTag::vaInt16:
      ReadBytes(skip, 2);
      return;
    case TValueTag::vaInt32:
      ReadBytes(skip, 4);
      return;
    case TValueTag::vaExtended:
      ReadBytes(skip, 10);
      return;
    case TValueTag::vaString:
    case TValueTag::vaIdent:
      ReadShortString();
      return;
    case TValueTag::vaBinary:
    case TValueTag::vaLString: {
      uint8_t b[4];
      ReadBytes(b, 4);
      uint32_t length = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
      CheckLength(length);
      std::vector<uint8_t> bytes(length);
      if (length) ReadBytes(bytes.data(), length);
      return;
    }
    case TValueTag::vaSet:
      while (!ReadShortString().empty()) {
      }
      return;
    case TValueTag::vaNull:
    case TValueTag::vaFalse:
    case TValueTag::vaTrue:
    case TValueTag::vaNil:
      return;
  }
  InvalidValue();  // a tag the format does not have
}

// Skips the rest of a record whose class name was just read: its name, every path and value, an
// end marker, then each child record in turn, then the end marker of the children.
void TMxReader::SkipRecordRest(const std::string& className) {
  DepthScope scope(depth_);
  ReadShortString();  // object name
  while (!EndOfList()) {
    ReadShortString();
    SkipValue();
  }
  ReadEndMarker();
  int children = 0;
  while (!EndOfList()) {
    std::string childClass = ReadShortString();
    SkipRecordRest(childClass);
    ++children;
  }
  ReadEndMarker();
  const TMxClass* cls = TMxClass::Find(className);
  // A record of a class registered as a list of lists that had at least one child carries one more
  // end marker, which is consumed here.
  if (children > 0 && cls && cls->IsListOfLists()) ReadEndMarker();
}

// While the scope lasts, capture_ points at bytes, so every byte SkipRecordRest consumes is kept.
// Afterwards the bytes are also passed to any enclosing capture, so an outer capture still holds
// the whole stream it covered.
std::vector<uint8_t> TMxReader::ReadRecordRestBytes(const std::string& className) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t>* outer = capture_;
  {
    TValueScope capturing(capture_, &bytes);
    SkipRecordRest(className);
  }
  // an enclosing capture sees these bytes too
  if (outer) outer->insert(outer->end(), bytes.begin(), bytes.end());
  return bytes;
}

// Reads the header straight from the stream, then the signature, then resets the buffer so that
// buffered reading starts at the body.
void TMxReader::ReadRoot(TMxItem* root) {
  if (!root) throw EReadError(Translate("Not implemented : Can not read NIL item"));
  // --- header, read straight from the stream ---
  uint64_t start = stream_.Position();
  uint8_t header[79];
  // One read covers the header; anything read past it is given back by repositioning the stream to
  // the body.
  size_t got = stream_.Read(header, sizeof header);
  if (got < 3 || header[0] != 0xFF || header[1] != 10 || header[2] != 0)
    ReadErrorText("Invalid stream format");
  size_t end = 3;
  while (end < got && end < 3 + kMaxHeaderName + 1 && header[end] != 0) ++end;
  if (end >= got || header[end] != 0) ReadErrorText("Invalid stream format");
  size_t bodyAt = end + 1 + 2 + 4;
  if (bodyAt > got) ReadErrorText("Invalid stream format");
  stream_.SetPosition(start + bodyAt);
  // --- signature: plain, or scrambled with any mask ---
  uint8_t signature[4];
  if (stream_.Read(signature, 4) != 4) ReadErrorText("Invalid stream format");
  // A signature that differs is accepted only from a TScrambledStream and only when all four raw
  // bytes are the plain signature XORed with one byte. That byte is found from the first raw byte
  // against 'T'. From then on the stream uses that mask.
  if (std::memcmp(signature, kSignature, 4) != 0) {
    auto* scrambledStream = dynamic_cast<TScrambledStream*>(&stream_);
    uint8_t raw[4];
    std::memcpy(raw, signature, 4);
    // When the stream already scrambles, its mask is applied to the bytes again before they are
    // compared as raw bytes.
    if (scrambledStream && scrambledStream->Scramble())
      ScrambleBytes(raw, 4, scrambledStream->Mask());
    uint8_t mask = raw[0] ^ static_cast<uint8_t>('T');
    bool scrambled = scrambledStream != nullptr;
    for (int i = 0; i < 4; ++i)
      if ((raw[i] ^ mask) != static_cast<uint8_t>(kSignature[i])) scrambled = false;
    if (!scrambled) ReadErrorText("Invalid stream format");
    scrambledStream->SetMask(mask);
    // A mask of zero means the raw signature was plain, so scrambling is switched off.
    scrambledStream->SetScramble(mask != 0);
  }
  // The header was read around the buffer, so the buffer and both stream bounds are reset to the
  // body position.
  buffer_.clear();
  bufferPos_ = 0;
  streamPos_ = stream_.Position();
  streamEnd_ = stream_.Size();
  // --- the root record ---
  fixups_ = std::make_unique<Fixups>();
  TScopeExit forgetFixups([this] { fixups_.reset(); });
  ReadObject(root);
}

// Mirrors WriteObject. Items read themselves, and components have their class name consumed before
// ReadComponentRecord. Any other persistent reads and discards class name and name, then reads its
// properties and two end markers.
void TMxReader::ReadObject(TPersistent* object) {
  if (!object) throw EReadError(Translate("Not implemented : Can not read NIL item"));
  if (auto* item = dynamic_cast<TMxItem*>(object)) {
    item->ReadFrom(*this);
  } else if (auto* component = dynamic_cast<TComponent*>(object)) {
    std::string className = ReadShortString();
    ReadComponentRecord(*component, className);
  } else {
    DepthScope depth(depth_);
    ReadShortString();
    ReadShortString();
    while (!EndOfList()) ReadProperty(*object, object->ClassName());
    ReadEndMarker();
    ReadEndMarker();
  }
}

// Same order as the item record after its name: properties, an end marker, child properties, the
// item's own items, a closing end marker.
void TMxReader::ReadRecordRest(TMxItem& item) {
  DepthScope depth(depth_);
  while (!EndOfList()) ReadProperty(item, {});
  ReadEndMarker();
  ReadChildren(item);
  item.ReadItems(*this);
  ReadEndMarker();
}

void TMxReader::ReadChildren(TPersistent& object) {
  for (const TPropInfo* prop : object.ClassType().Properties()) {
    if (!prop->Stored || !prop->IsChild()) continue;
    TPersistent* child = prop->GetObject(object);
    if (prop->Kind == TPropKind::pkList) {
      // A list child is read only when the next record carries its exact class name; otherwise
      // both the property and the stream are left untouched.
      if (child && PeekShortString() == child->ClassName())
        static_cast<TMxItem*>(child)->ReadFrom(*this);
      continue;
    }
    // a component is read only when the next record is of a registered component class
    std::string className = PeekShortString();
    const TMxClass* cls = className.empty() ? nullptr : FindComponentClass(className);
    // only a component of the property's class may go there
    if (!cls || (prop->ObjectClass && !cls->InheritsFrom(prop->ObjectClass()))) continue;
    // An existing child of exactly that class is filled in place. Otherwise a new instance is
    // handed to SetObject and then read. When neither applies, the record is left for the caller.
    if (child && &child->ClassType() == cls) {
      ReadShortString();
      ReadComponentRecord(*static_cast<TComponent*>(child), className);
    } else if (prop->SetObject && cls->CanCreate()) {
      auto* created = static_cast<TComponent*>(cls->CreateInstance(nullptr));
      prop->SetObject(object, created);
      ReadShortString();
      ReadComponentRecord(*created, className);
    }
  }
}

void TMxReader::ReadComponentRecord(TComponent& component, const std::string& className) {
  if (component.KeepsOwnRecord())
    component.ReadOwnRecord(*this, className);
  else
    ReadComponent(component);
}

// Reads the name, the properties and the child records. Each child is created from its registered
// class and added to this component before its own record is read.
void TMxReader::ReadComponent(TComponent& component) {
  DepthScope depth(depth_);
  component.SetName(Cp1252ToUtf8(ReadShortString()));
  while (!EndOfList()) ReadProperty(component, {});
  ReadEndMarker();
  while (!EndOfList()) {
    std::string className = ReadShortString();
    // Records of class TControlHandle are skipped without a warning.
    if (className == "TControlHandle") {
      SkipRecordRest(className);
      continue;
    }
    const TMxClass* cls = FindComponentClass(className);
    // An unknown class, or one that cannot be created, gets a warning and its whole record is
    // skipped, so loading continues with the next child.
    if (!cls || !cls->CanCreate()) {
      Messages().ShowWarning(TranslateFormat("Class %s not found", Cp1252ToUtf8(className)));
      SkipRecordRest(className);
      continue;
    }
    std::unique_ptr<TComponent> child(static_cast<TComponent*>(cls->CreateInstance(nullptr)));
    TComponent* raw = child.get();
    component.AddChild(std::move(child));
    ReadComponentRecord(*raw, className);
  }
  ReadEndMarker();
}

// Walks a dotted path such as "Font.Size" through pkObject properties to the object that holds the
// last name. A published property found there is read directly. Otherwise the name is offered to
// DefineProperties through pending_, and if no definer claims it the value is skipped and an error
// raised.
void TMxReader::ReadProperty(TPersistent& object, const std::string& objectName) {
  std::string path = Cp1252ToUtf8(ReadShortString());
  try {
    TPersistent* current = &object;
    size_t start = 0;
    for (size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
      const TPropInfo* prop = current->ClassType().FindProperty(path.substr(start, dot - start));
      if (!prop) {
        SkipValue();
        ReadErrorText("Property does not exist");
      }
      TPersistent* nested = prop->Kind == TPropKind::pkObject ? prop->GetObject(*current) : nullptr;
      if (!nested) {
        SkipValue();
        ReadErrorText("Invalid property path");
      }
      current = nested;
    }
    std::string last = path.substr(start);
    if (const TPropInfo* prop = current->ClassType().FindProperty(last)) {
      if (!prop->Writable) {
        SkipValue();
        ReadErrorText("Property is read-only");
      }
      ReadPropertyValue(*current, *prop);
      return;
    }
    pending_ = last;
    claimed_ = false;
    current->DefineProperties(*this);
    pending_.clear();
    if (!claimed_) {
      SkipValue();
      ReadErrorText("Property does not exist");
    }
  } catch (const std::exception& error) {
    // Any failure is raised again as EReadError naming the object and path. The object is named by
    // objectName, else by an item's stored name or a component's name, else by its class name, and
    // names longer than 63 characters are shortened.
    pending_.clear();
    std::string name = objectName;
    if (name.empty()) {
      if (auto* item = dynamic_cast<const TMxItem*>(&object)) name = item->StoredName();
      if (auto* component = dynamic_cast<const TComponent*>(&object)) name = component->Name();
      if (name.empty()) name = object.ClassName();
    }
    if (Utf8Length(name) > 63) name = Format("%.63s", name);
    throw EReadError(
        TranslateFormat("Error reading %s.%s: %s", name, path, ExceptionMessage(error)));
  }
}

// The tag is peeked once and each kind checks it. A tag the kind does not accept breaks out to the
// skip and raise at the end, so the stream stays aligned.
void TMxReader::ReadPropertyValue(TPersistent& object, const TPropInfo& prop) {
  TValueTag tag = NextValue();
  switch (prop.Kind) {
    case TPropKind::pkInteger: {
      long long value = ReadInteger();
      // The value has already been consumed when it is found outside Min to Max, so raising keeps
      // the stream aligned.
      if (value < prop.Min || value > prop.Max) InvalidValue();
      prop.SetOrdinal(object, value);
      return;
    }
    case TPropKind::pkChar: {
      if (tag != TValueTag::vaString) break;
      ReadTag();
      std::string text = ReadShortString();
      if (text.size() != 1) InvalidValue();
      prop.SetOrdinal(object, static_cast<unsigned char>(text[0]));
      return;
    }
    case TPropKind::pkEnumeration: {
      if (tag != TValueTag::vaIdent && tag != TValueTag::vaFalse && tag != TValueTag::vaTrue &&
          tag != TValueTag::vaNil)
        break;
      int ordinal = prop.Type->IndexOf(ReadIdent());
      if (ordinal < 0) InvalidValue();
      prop.SetOrdinal(object, ordinal);
      return;
    }
    case TPropKind::pkFloat:
      prop.SetFloat(object, ReadFloat());
      return;
    case TPropKind::pkText:
      prop.SetText(object, ReadString());
      return;
    case TPropKind::pkSet: {
      if (tag != TValueTag::vaSet) break;
      ReadTag();
      uint32_t bits = 0;
      for (std::string name; !(name = ReadShortString()).empty();) {
        int ordinal = prop.Type->IndexOf(Cp1252ToUtf8(name));
        if (ordinal < 0) InvalidValue();
        // Names of ordinals above 31 are accepted but set no bit, since bits holds only 32.
        if (ordinal <= 31) bits |= 1u << ordinal;
      }
      prop.SetOrdinal(object, bits);
      return;
    }
    case TPropKind::pkItemRef:
      if (tag != TValueTag::vaIdent) break;
      ReadIdent();  // references between items are not restored through properties
      return;
    case TPropKind::pkList:
    case TPropKind::pkComponent:
    case TPropKind::pkObject:
      break;
  }
  SkipValue();
  InvalidValue();
}

// Called from DefineProperties of the object being read. Only the first definer whose name matches
// pending_, ignoring ASCII case, claims the value. It reads the value with its procedure, or skips
// it when there is none, and sets claimed_ so later definers leave it alone.
void TMxReader::DefineProperty(const std::string& name, TReadProc read, TWriteProc, bool) {
  if (claimed_ || pending_.empty() || !SameTextAscii(name, pending_)) return;
  claimed_ = true;
  pending_.clear();
  if (read)
    read(*this);
  else
    SkipValue();
}

void TMxReader::DefineBinaryProperty(const std::string& name, TBinaryReadProc read,
                                     TBinaryWriteProc, bool) {
  if (claimed_ || pending_.empty() || !SameTextAscii(name, pending_)) return;
  claimed_ = true;
  pending_.clear();
  // The block is read before read is checked, so a value nobody reads is still consumed. A read
  // procedure that fails is shown as a warning and rethrown for ReadProperty to wrap.
  std::vector<uint8_t> bytes = ReadBinary();
  if (!read) return;
  try {
    read(bytes);
  } catch (const std::exception& error) {
    Messages().ShowWarning(ExceptionMessage(error));
    throw;
  }
}

void TMxReader::RegisterCreated(TMxItem* item) {
  // Items are collected only while ReadRoot's fixups exist.
  if (fixups_) fixups_->created.push_back(item);
}

TMxItem* TMxReader::FindCreated(const std::string& tagName) {
  if (!fixups_) return nullptr;
  // Items are indexed as they come; their tags are settled by then, since properties
  // precede every list that could refer to them.
  for (; fixups_->indexed < fixups_->created.size(); ++fixups_->indexed) {
    TMxItem* item = fixups_->created[fixups_->indexed];
    // emplace keeps the first item of each tag, so a later item with the same tag is never
    // returned.
    fixups_->byTag.emplace(item->TagName(), item);
  }
  auto it = fixups_->byTag.find(tagName);
  return it == fixups_->byTag.end() ? nullptr : it->second;
}

}  // namespace sorbelin
