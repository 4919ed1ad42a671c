/*
 * Converts between a binary object stream and an editable text form, with a TRawDocument of
 * records, properties and tagged values in between. ParseRawStream undoes the byte scrambling,
 * checks the header and hands the body after the signature to RawParser; WriteRawStream goes the
 * other way through RawWriter and then scrambles again. RawStreamToText walks the same document
 * with TextWriter, and TextToRawStream reads the text back through Lexer and TextParser. The text
 * spells out every choice the binary form makes (layout and mask, a non-canonical header, integer
 * width, long strings, exact extended bytes) so that the parser can rebuild the same document.
 */
#include "framework/MxRawStream.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/MxPersistent.h"
#include "framework/MxText.h"

namespace sorbelin {

// ================================================================ binary

namespace {

// Asks the class registry whether the named class is a list of lists. An unknown class name counts
// as not, so its records take no extra end marker.
bool IsListOfListsClass(const std::string& className) {
  const TMxClass* cls = TMxClass::Find(className);
  return cls && cls->IsListOfLists();
}

// Reads one record tree from a byte buffer, starting at a given offset. It throws EReadError with
// the byte position on any malformed or truncated input.
class RawParser {
 public:
  RawParser(const std::vector<uint8_t>& bytes, size_t from) : bytes_(bytes), pos_(from) {}

  // The offset just past what has been read; after Record this is where the trailing bytes begin.
  size_t Position() const { return pos_; }

  // Reads the class name and object name as short strings, then name and value pairs up to a zero
  // byte, then child records up to another zero byte. Nesting is capped by kMaxNesting, counting
  // child records and nested list values alike.
  TRawRecord Record(int depth) {
    if (depth > kMaxNesting) Fail("objects nested too deep");
    TRawRecord record;
    record.ClassName = ShortString();
    record.ObjectName = ShortString();
    while (Peek() != 0) {
      TRawProperty property;
      property.Path = ShortString();
      property.Value = Value(depth);
      record.Properties.push_back(std::move(property));
    }
    // Skips the zero that ends the property list; Peek has already shown that it is there.
    ++pos_;
    while (Peek() != 0) record.Children.push_back(Record(depth + 1));
    ++pos_;
    // Records of a list-of-lists class carry one more zero after a non-empty child list.
    // RawWriter::Record writes it under the same condition, so reader and writer must keep to it
    // together.
    if (!record.Children.empty() && IsListOfListsClass(record.ClassName)) EndMarker();
    return record;
  }

 private:
  // pos_ is an offset into the unscrambled buffer, counted from the start of the header.
  [[noreturn]] void Fail(const char* why) {
    throw EReadError(
        Format("Invalid stream format at byte %d: %s", static_cast<long long>(pos_), why));
  }
  // Every single-byte read goes through here, so reading past the end fails instead of touching
  // memory outside the vector.
  uint8_t Peek() {
    if (pos_ >= bytes_.size()) Fail("unexpected end of file");
    return bytes_[pos_];
  }
  uint8_t Byte() {
    uint8_t b = Peek();
    ++pos_;
    return b;
  }
  // Compares against the remaining bytes instead of computing pos_ + count, and cannot underflow,
  // because pos_ only ever moves past bytes that Peek or Need has checked.
  void Need(uint64_t count) {
    if (count > bytes_.size() - pos_) Fail("unexpected end of file");
  }
  void EndMarker() {
    if (Byte() != 0) Fail("end marker expected");
  }
  std::string Take(size_t count) {
    Need(count);
    std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), count);
    pos_ += count;
    return out;
  }
  // A short string is a length byte followed by that many bytes, so it holds at most 255; a zero
  // length gives the empty string.
  std::string ShortString() { return Take(Byte()); }
  // A 32-bit little-endian value: the bytes 01 02 00 00 give 0x0201, which is 513. The fourth byte
  // is widened to uint32_t before its shift so that values of 0x80 and above do not shift into the
  // sign bit of int.
  uint32_t Length() {
    std::string b = Take(4);
    return static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8) |
           (static_cast<uint8_t>(b[2]) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
  }

  // Reads one tag byte and then the payload that tag calls for; lists recurse and share the depth
  // limit with Record. A byte outside the known tags fails instead of leaving a partly read value.
  TRawValue Value(int depth) {
    if (depth > kMaxNesting) Fail("values nested too deep");
    TRawValue value;
    value.Tag = static_cast<TValueTag>(Byte());
    switch (value.Tag) {
      case TValueTag::vaList:
        while (Peek() != 0) value.Items.push_back(Value(depth + 1));
        ++pos_;
        break;
      case TValueTag::vaInt8:
        // the byte is a signed 8-bit integer: its sign extends
        value.Integer = static_cast<int8_t>(Byte());  // NOLINT(bugprone-signed-char-misuse)
        break;
      // Two bytes, low byte first, read as a signed 16-bit number: FE FF gives 0xFFFE, which is
      // -2.
      case TValueTag::vaInt16: {
        std::string b = Take(2);
        value.Integer = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | (static_cast<uint8_t>(b[1]) << 8)));
        break;
      }
      case TValueTag::vaInt32:
        // The four length bytes reinterpreted as signed, so FF FF FF FF gives -1.
        value.Integer = static_cast<int32_t>(Length());
        break;
      // The ten bytes are kept as they are, not converted, so a value that a long double cannot
      // show exactly still writes back unchanged.
      case TValueTag::vaExtended: {
        std::string b = Take(10);
        std::memcpy(value.Extended.data(), b.data(), 10);
        break;
      }
      case TValueTag::vaString:
      case TValueTag::vaIdent:
        value.Bytes = ShortString();
        break;
      case TValueTag::vaBinary:
      case TValueTag::vaLString: {
        uint32_t length = Length();
        value.Bytes = Take(length);
        break;
      }
      case TValueTag::vaSet:
        // Members are short strings up to an empty one, so a set cannot hold an empty member;
        // TextParser refuses one for this reason.
        for (std::string member; !(member = ShortString()).empty();)
          value.SetMembers.push_back(member);
        break;
      // These tags carry no payload.
      case TValueTag::vaFalse:
      case TValueTag::vaTrue:
      case TValueTag::vaNil:
        break;
      default:
        Fail("unknown value tag");
    }
    return value;
  }

  // The parser keeps only a reference, so the buffer must outlive it; ParseRawStream keeps its
  // copy alive for the whole parse.
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

// Serialises a record tree into out in the same layout RawParser reads. RawRecordSize uses it only
// to measure a record.
class RawWriter {
 public:
  std::vector<uint8_t> out;
  void Byte(uint8_t b) { out.push_back(b); }
  void Bytes(const std::string& b) { out.insert(out.end(), b.begin(), b.end()); }
  // The length has to fit in one byte, so more than 255 bytes throws EWriteError, with the text
  // shown as UTF-8 in the message.
  void ShortString(const std::string& b) {
    if (b.size() > 255)
      throw EWriteError(Format("A short string holds at most 255 bytes: '%s'", Cp1252ToUtf8(b)));
    Byte(static_cast<uint8_t>(b.size()));
    Bytes(b);
  }
  // Four bytes, low byte first: 513 is written as 01 02 00 00.
  void Length(uint32_t n) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(n >> (8 * i)));
  }
  // Writes the tag and then the payload for that tag. The byte width comes from the tag;
  // TextParser checks the range of an integer before it chooses the tag.
  void Value(const TRawValue& value) {
    Byte(static_cast<uint8_t>(value.Tag));
    switch (value.Tag) {
      case TValueTag::vaList:
        for (const TRawValue& item : value.Items) Value(item);
        Byte(0);
        break;
      case TValueTag::vaInt8:
        Byte(static_cast<uint8_t>(value.Integer));
        break;
      case TValueTag::vaInt16:
        Byte(static_cast<uint8_t>(value.Integer));
        Byte(static_cast<uint8_t>(value.Integer >> 8));
        break;
      case TValueTag::vaInt32:
        Length(static_cast<uint32_t>(value.Integer));
        break;
      case TValueTag::vaExtended:
        out.insert(out.end(), value.Extended.begin(), value.Extended.end());
        break;
      case TValueTag::vaString:
      case TValueTag::vaIdent:
        ShortString(value.Bytes);
        break;
      case TValueTag::vaBinary:
      case TValueTag::vaLString:
        Length(static_cast<uint32_t>(value.Bytes.size()));
        Bytes(value.Bytes);
        break;
      case TValueTag::vaSet:
        for (const std::string& member : value.SetMembers) ShortString(member);
        Byte(0);
        break;
      // Booleans, nil and any other tag are written as the tag byte alone.
      default:
        break;
    }
  }
  // The mirror of RawParser::Record: names, properties, a zero, children, a zero, and the extra
  // zero for a non-empty list of lists.
  void Record(const TRawRecord& record) {
    ShortString(record.ClassName);
    ShortString(record.ObjectName);
    for (const TRawProperty& property : record.Properties) {
      ShortString(property.Path);
      Value(property.Value);
    }
    Byte(0);
    for (const TRawRecord& child : record.Children) Record(child);
    Byte(0);
    if (!record.Children.empty() && IsListOfListsClass(record.ClassName)) Byte(0);
  }
};

}  // namespace

// The header name a document gets when the text gives none: the root class name in ASCII upper
// case, cut to kMaxHeaderName, so "TForm1" gives "TFORM1".
std::string TRawDocument::CanonicalHeaderName() const {
  return UpperCaseAscii(Root.ClassName).substr(0, kMaxHeaderName);
}

// Serialises the record with a throwaway writer, so the count includes names, tags and end markers
// exactly as WriteRawStream writes them.
uint64_t RawRecordSize(const TRawRecord& record) {
  RawWriter writer;
  writer.Record(record);
  return writer.out.size();
}

// The 4 counts the signature in front of the root record; the header before the signature is not
// included.
uint32_t TRawDocument::CanonicalSize() const {
  return static_cast<uint32_t>(4 + RawRecordSize(Root) + Trailing.size());
}

// Works on a copy of the input so that unscrambling can happen in place. A first byte other than
// 0xFF marks a stream scrambled as a whole; the mask is that byte XOR 0xFF, and the whole copy,
// first byte included, goes through ScrambleBytes before any header check.
TRawDocument ParseRawStream(const std::vector<uint8_t>& input) {
  TRawDocument document;
  std::vector<uint8_t> bytes = input;
  if (bytes.empty()) throw EReadError("Invalid stream format");
  if (bytes[0] != 0xFF) {
    document.Layout = TStreamLayout::slScrambled;
    document.Mask = bytes[0] ^ 0xFF;
    ScrambleBytes(bytes.data(), bytes.size(), document.Mask);
  }
  // After the first byte come a 10 and a 0, then the zero-terminated header name.
  if (bytes.size() < 3 || bytes[1] != 10 || bytes[2] != 0)
    throw EReadError("Invalid stream format");
  size_t end = 3;
  while (end < bytes.size() && end < 3 + kMaxHeaderName + 1 && bytes[end] != 0) ++end;
  // The 11 covers the terminating zero, two flag bytes, four size bytes and the four signature
  // bytes. With the name "FORM", end is 7, the flags sit at 8 and 9, the size at 10 to 13 and the
  // signature at 14 to 17, so at least 18 bytes are needed.
  if (end >= bytes.size() || bytes[end] != 0 || end + 11 > bytes.size())
    throw EReadError("Invalid stream format");
  document.HeaderName.assign(reinterpret_cast<const char*>(bytes.data() + 3), end - 3);
  document.Flags = static_cast<uint16_t>(bytes[end + 1] | (bytes[end + 2] << 8));
  document.Size = bytes[end + 3] | (bytes[end + 4] << 8) | (bytes[end + 5] << 16) |
                  (static_cast<uint32_t>(bytes[end + 6]) << 24);
  size_t signatureAt = end + 7;
  // A readable header without "TPF0" after it means only the body was scrambled; its mask is the
  // first body byte XOR 'T'. This is tried only when the stream was not already unscrambled as a
  // whole, and the unscrambled body must then start with the signature.
  if (std::memcmp(bytes.data() + signatureAt, "TPF0", 4) != 0) {
    uint8_t mask = bytes[signatureAt] ^ 'T';
    std::vector<uint8_t> body(bytes.begin() + static_cast<long>(signatureAt), bytes.end());
    ScrambleBytes(body.data(), body.size(), mask);
    if (document.Layout != TStreamLayout::slPlain || std::memcmp(body.data(), "TPF0", 4) != 0)
      throw EReadError("Invalid stream format");
    document.Layout = TStreamLayout::slMixed;
    document.Mask = mask;
    // The unscrambled body replaces the scrambled one in the copy, so the parser then sees a plain
    // stream.
    std::copy(body.begin(), body.end(), bytes.begin() + static_cast<long>(signatureAt));
  }
  RawParser parser(bytes, signatureAt + 4);
  // Everything after the root record is kept as raw bytes in Trailing, so that WriteRawStream can
  // append it again.
  document.Root = parser.Record(0);
  document.Trailing.assign(reinterpret_cast<const char*>(bytes.data() + parser.Position()),
                           bytes.size() - parser.Position());
  return document;
}

// Builds the plain form first (marker byte, header, signature, records, trailing bytes) and only
// then scrambles, with the stored mask, either the whole buffer or everything from the signature
// on. Flags and Size are written as the document holds them, not recomputed.
std::vector<uint8_t> WriteRawStream(const TRawDocument& document) {
  RawWriter writer;
  writer.Byte(0xFF);
  writer.Byte(10);
  writer.Byte(0);
  writer.Bytes(document.HeaderName);
  writer.Byte(0);
  writer.Byte(static_cast<uint8_t>(document.Flags));
  writer.Byte(static_cast<uint8_t>(document.Flags >> 8));
  writer.Length(document.Size);
  // Remembered so that the mixed layout scrambles from the signature onward and leaves the header
  // readable.
  size_t signatureAt = writer.out.size();
  writer.Bytes("TPF0");
  writer.Record(document.Root);
  writer.Bytes(document.Trailing);
  std::vector<uint8_t> bytes = std::move(writer.out);
  if (document.Layout == TStreamLayout::slScrambled)
    ScrambleBytes(bytes.data(), bytes.size(), document.Mask);
  else if (document.Layout == TStreamLayout::slMixed)
    ScrambleBytes(bytes.data() + signatureAt, bytes.size() - signatureAt, document.Mask);
  return bytes;
}

// ================================================================ text

namespace {

// True for a non-empty ASCII identifier that starts with a letter or underscore. With allowDots a
// dot may join the parts of a path such as "Font.Name", but it may not lead, end the text or
// follow another dot, so "Font..Name" and "Font." fail.
bool IsIdentifier(const std::string& text, bool allowDots = false) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!(letter || (i > 0 && (digit || (allowDots && c == '.' && text[i - 1] != '.' &&
                                         i + 1 < text.size())))))
      return false;
  }
  return true;
}

// These words are value keywords for TextParser; an identifier spelled like one is written as
// ident 'True' so that it keeps its tag.
bool IsReservedWord(const std::string& word) {
  return word == "False" || word == "True" || word == "nil" || word == "ident" || word == "ext" ||
         word == "hidden";
}

// A code page 1252 text as a quoted UTF-8 literal; bytes that would not show or would
// not read back (controls, quotes are doubled) become #nn outside the quotes.
std::string Quote(const std::string& bytes) {
  // An empty text still needs its quotes to read back as a text.
  if (bytes.empty()) return "''";
  std::string out;
  bool open = false;
  // Example: the bytes a, a quote, b and byte 13 give 'a''b'#13, and Lexer::QuotedText joins such
  // pieces back into one text.
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    bool special =
        b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if (special) {
      if (open) out += '\'';
      open = false;
      out += "#" + std::to_string(b);
    } else {
      if (!open) out += '\'';
      open = true;
      if (c == '\'')
        out += "''";
      else
        out += Cp1252ToUtf8(std::string(1, c));
    }
  }
  if (open) out += '\'';
  return out;
}

// Upper-case hexadecimal of up to count bytes starting at from, stopping at the end of the text,
// so the last line of a block may be shorter than the others.
std::string Hex(const std::string& bytes, size_t from, size_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Prints a finite value with 21 significant digits and keeps that text only if reading it back
// encodes to the same ten bytes. Otherwise, and for values that are not finite, the bytes go out
// as ext: with 20 hex digits, which TextParser reads back byte for byte.
std::string ExtendedText(const std::array<uint8_t, 10>& stored) {
  long double value = DecodeExtended(stored.data());
  if (std::isfinite(value)) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.21Lg", value);
    std::string text = buffer;
    uint8_t again[10];
    EncodeExtended(std::strtold(text.c_str(), nullptr), again);
    if (std::memcmp(again, stored.data(), 10) == 0) {
      // A text with neither a dot nor an exponent would read back as an integer, so 5 becomes 5.0.
      if (text.find_first_of(".en") == std::string::npos) text += ".0";
      return text;
    }
  }
  return "ext:" + Hex(std::string(stored.begin(), stored.end()), 0, 10);
}

// Builds the text form: two spaces per indent level and one line per object head, property, list
// bracket, list item or hex line. With hideSecrets, each value that IsSecretProperty picks is
// written as the word hidden.
class TextWriter {
 public:
  std::string out;
  bool hideSecrets = false;

  void Line(int indent, const std::string& text) {
    out.append(static_cast<size_t>(indent) * 2, ' ');
    out += text;
    out += '\n';
  }

  // 32 bytes, that is 64 hex digits, go on each line; an empty block stays on one line as {}.
  void Binary(int indent, const std::string& head, const std::string& bytes) {
    if (bytes.empty()) {
      Line(indent, head + "{}");
      return;
    }
    Line(indent, head + "{");
    for (size_t i = 0; i < bytes.size(); i += 32) Line(indent + 1, Hex(bytes, i, 32));
    Line(indent, "}");
  }

  // Writes `head` followed by the value; multi-line values continue at `indent`.
  void Value(int indent, const std::string& head, const TRawValue& value) {
    switch (value.Tag) {
      case TValueTag::vaList:
        Line(indent, head + "(");
        for (const TRawValue& item : value.Items) Value(indent + 1, "", item);
        Line(indent, ")");
        return;
      case TValueTag::vaBinary:
        Binary(indent, head, value.Bytes);
        return;
      default:
        Line(indent, head + Scalar(value));
    }
  }

  // The one-line form of any value that is neither a list nor binary data.
  std::string Scalar(const TRawValue& value) {
    switch (value.Tag) {
      case TValueTag::vaInt8:
      case TValueTag::vaInt16:
      case TValueTag::vaInt32: {
        std::string text = std::to_string(value.Integer);
        // Each integer is given the narrowest tag that holds it, and only a stored width that
        // differs gets a suffix: 100 stored as vaInt16 prints 100:i16, while 100 stored as vaInt8
        // prints 100.
        TValueTag canonical = value.Integer >= -128 && value.Integer <= 127 ? TValueTag::vaInt8
                              : value.Integer >= -32768 && value.Integer <= 32767
                                  ? TValueTag::vaInt16
                                  : TValueTag::vaInt32;
        if (value.Tag != canonical)
          text += value.Tag == TValueTag::vaInt8    ? ":i8"
                  : value.Tag == TValueTag::vaInt16 ? ":i16"
                                                    : ":i32";
        return text;
      }
      case TValueTag::vaExtended:
        return ExtendedText(value.Extended);
      case TValueTag::vaString:
        return Quote(value.Bytes);
      case TValueTag::vaLString:
        // A text of 256 bytes or more reads back as a long string anyway, so only shorter long
        // strings need the :long suffix.
        return Quote(value.Bytes) + (value.Bytes.size() < 256 ? ":long" : "");
      case TValueTag::vaIdent:
        // Identifiers that would not lex as one plain word, or that collide with a keyword, are
        // written as ident with a quoted text.
        return IsIdentifier(value.Bytes) && !IsReservedWord(value.Bytes)
                   ? value.Bytes
                   : "ident " + Quote(value.Bytes);
      case TValueTag::vaFalse:
        return "False";
      case TValueTag::vaTrue:
        return "True";
      case TValueTag::vaNil:
        return "nil";
      case TValueTag::vaSet: {
        std::string text = "[";
        for (size_t i = 0; i < value.SetMembers.size(); ++i) {
          if (i) text += ", ";
          const std::string& m = value.SetMembers[i];
          text += IsIdentifier(m) ? m : Quote(m);
        }
        return text + "]";
      }
      default:
        return "?";
    }
  }

  // Object names are always quoted, which is how the parser tells a name right after the class
  // name from a following property path.
  void Record(int indent, const TRawRecord& record) {
    std::string head =
        "object " + (IsIdentifier(record.ClassName) ? record.ClassName : Quote(record.ClassName));
    if (!record.ObjectName.empty()) head += " " + Quote(record.ObjectName);
    Line(indent, head);
    for (const TRawProperty& property : record.Properties) {
      // The paths object and end are quoted, because unquoted they would start a child object or
      // end the record.
      std::string path =
          IsIdentifier(property.Path, true) && property.Path != "object" && property.Path != "end"
              ? property.Path
              : Quote(property.Path);
      if (hideSecrets && IsSecretProperty(property.Path, property.Value))
        Line(indent + 1, path + " = hidden");
      else
        Value(indent + 1, path + " = ", property.Value);
    }
    for (const TRawRecord& child : record.Children) Record(indent + 1, child);
    Line(indent, "end");
  }
};

// --- reading the text form ---

struct Token {
  // EndOfText is the default kind, which Next returns once the input is used up.
  enum Kind { Word, Text, Number, Symbol, EndOfText } kind = EndOfText;
  std::string text;  // words, numbers, symbols; for Text: code page 1252 bytes
  // The line the token starts on, counted from 1.
  int line = 0;
};

// Splits the text into tokens, skipping blanks and // comments and counting lines for error
// messages. Words may hold dots, so a path like Font.Name is one token; numbers start with a digit
// or sign and run on over letters, digits and "+-.", so 0x1F and -2.5e+3 each come out as one
// token for the parser to check.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  Token Next() {
    SkipBlank();
    Token token;
    token.line = line_;
    if (pos_ >= text_.size()) return token;
    char c = text_[pos_];
    // A quote or a # starts a text, which may be made of several adjacent pieces.
    if (c == '\'' || c == '#') {
      token.kind = Token::Text;
      token.text = QuotedText();
      return token;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token.kind = Token::Word;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                     text_[pos_] == '_' || text_[pos_] == '.'))
        token.text += text_[pos_++];
      return token;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+') {
      token.kind = Token::Number;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                     std::strchr("+-.", text_[pos_])))
        token.text += text_[pos_++];
      return token;
    }
    token.kind = Token::Symbol;
    token.text = std::string(1, c);
    ++pos_;
    return token;
  }

  // Raw characters up to the end of the line, for hexadecimal lines.
  int Line() const { return line_; }

  // Reports the lexer's current line, which after a TextParser Advance is the line of the
  // lookahead token.
  [[noreturn]] void Fail(const std::string& why) const {
    throw EConvertError(Format("Line %d: %s", line_, why));
  }

 private:
  void SkipBlank() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Joins quoted pieces and #nn codes that follow each other directly. Quoted characters gather as
  // UTF-8 and are converted to code page 1252 before each #nn and at the end, so #nn bytes are
  // placed as they are and never pass through the conversion.
  std::string QuotedText() {
    std::string utf8;
    std::string bytes;
    auto flush = [&] {
      std::string converted;
      if (!Utf8ToCp1252(utf8, converted))
        Fail("the text holds a character code page 1252 cannot store");
      bytes += converted;
      utf8.clear();
    };
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '#') {
        ++pos_;
        std::string digits;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
          digits += text_[pos_++];
        // At most three digits and a value up to 255, so #256 and #0013 both fail.
        if (digits.empty() || digits.size() > 3 || std::stoi(digits) > 255)
          Fail("bad #nn character");
        flush();
        bytes += static_cast<char>(std::stoi(digits));
        continue;
      }
      ++pos_;  // opening quote
      for (;;) {
        // A quoted piece cannot run across a line break.
        if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated text");
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            utf8 += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        utf8 += text_[pos_++];
      }
    }
    flush();
    return bytes;
  }

  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Recursive descent over the tokens, with current_ as the one-token lookahead and previous_ kept
// for errors about the token just consumed.
class TextParser {
 public:
  // Reads the first token so that current_ holds the lookahead from the start.
  explicit TextParser(const std::string& text) : lexer_(text) { Advance(); }

  // Reads stream with its layout and, unless plain, a mask; then an optional header line, the root
  // object, an optional trailing block, and requires the end of the text after them.
  TRawDocument Document() {
    TRawDocument document;
    ExpectWord("stream");
    std::string layout = TakeWord();
    if (layout == "scrambled" || layout == "mixed") {
      document.Layout = layout == "scrambled" ? TStreamLayout::slScrambled : TStreamLayout::slMixed;
      document.Mask = static_cast<uint8_t>(Integer(0, 255));
    } else if (layout != "plain") {
      FailBack("stream plain, scrambled or mixed expected");
    }
    bool header = IsWord("header");
    if (header) {
      Advance();
      if (current_.kind != Token::Text) lexer_.Fail("header name expected");
      document.HeaderName = current_.text;
      Advance();
      ExpectWord("flags");
      document.Flags = static_cast<uint16_t>(Integer(0, 0xFFFF));
      ExpectWord("size");
      document.Size = static_cast<uint32_t>(Integer(0, 0xFFFFFFFFLL));
    }
    document.Root = Record(0);
    if (IsWord("trailing")) {
      Advance();
      document.Trailing = BinaryBlock();
    }
    if (current_.kind != Token::EndOfText)
      lexer_.Fail("end of text expected after the root object");
    // Without a header line, the name, flags and size are computed from the parsed document, which
    // is why this waits until the root and trailing bytes are known.
    if (!header) {
      document.HeaderName = document.CanonicalHeaderName();
      document.Flags = kHeaderFlags;
      document.Size = document.CanonicalSize();
    }
    return document;
  }

 private:
  void Advance() {
    previous_ = current_;
    current_ = lexer_.Next();
  }
  // Errors about the token just read, which the lookahead has already passed.
  [[noreturn]] void FailBack(const std::string& why) const {
    throw EConvertError(Format("Line %d: %s", previous_.line, why));
  }
  bool IsWord(const char* word) const {
    return current_.kind == Token::Word && current_.text == word;
  }
  bool IsSymbol(char c) const { return current_.kind == Token::Symbol && current_.text[0] == c; }
  void ExpectWord(const char* word) {
    if (!IsWord(word)) lexer_.Fail(std::string("'") + word + "' expected");
    Advance();
  }
  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) lexer_.Fail(std::string("'") + c + "' expected");
    Advance();
  }
  std::string TakeWord() {
    if (current_.kind != Token::Word) lexer_.Fail("a word expected");
    std::string word = current_.text;
    Advance();
    return word;
  }
  // strtoll with base 0 accepts prefixes, so the mask 0x5A written by RawStreamToText reads back,
  // and a leading 0 means octal. The whole token must be used and the value must lie in [low,
  // high].
  long long Integer(long long low, long long high) {
    if (current_.kind != Token::Number) lexer_.Fail("a number expected");
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(current_.text.c_str(), &end, 0);
    bool bad = errno || *end || value < low || value > high;
    // Advances before failing so that FailBack reports the number's own line.
    Advance();
    if (bad) FailBack("bad number " + previous_.text);
    return value;
  }
  // A name: a word, or a quoted text for names that are not identifiers.
  std::string Name() {
    if (current_.kind == Token::Word || current_.kind == Token::Text) {
      std::string name = current_.text;
      Advance();
      return name;
    }
    lexer_.Fail("a name expected");
  }

  // Each token inside the braces must be an even count of hex digits. A hex line lexes as a number
  // or a word depending on its first character, so both kinds are accepted.
  std::string BinaryBlock() {
    ExpectSymbol('{');
    std::string bytes;
    while (!IsSymbol('}')) {
      if (current_.kind != Token::Number && current_.kind != Token::Word)
        lexer_.Fail("hexadecimal digits expected");
      const std::string& digits = current_.text;
      if (digits.size() % 2) lexer_.Fail("an even number of hexadecimal digits expected");
      for (size_t i = 0; i < digits.size(); i += 2) {
        int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        bytes += static_cast<char>(high * 16 + low);
      }
      Advance();
    }
    Advance();
    return bytes;
  }
  int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    lexer_.Fail("hexadecimal digits expected");
  }

  // Chooses the value kind from the lookahead: a bracket symbol, a text, a number or a word. The
  // depth limit matches RawParser's, so any text that parses also has a nesting depth the binary
  // reader accepts.
  TRawValue Value(int depth) {
    if (depth > kMaxNesting) lexer_.Fail("values nested too deep");
    TRawValue value;
    if (IsSymbol('(')) {
      Advance();
      value.Tag = TValueTag::vaList;
      while (!IsSymbol(')')) {
        if (current_.kind == Token::EndOfText) lexer_.Fail("')' expected");
        value.Items.push_back(Value(depth + 1));
      }
      Advance();
    } else if (IsSymbol('{')) {
      value.Tag = TValueTag::vaBinary;
      value.Bytes = BinaryBlock();
    } else if (IsSymbol('[')) {
      Advance();
      value.Tag = TValueTag::vaSet;
      while (!IsSymbol(']')) {
        std::string member = Name();
        if (member.empty()) lexer_.Fail("an empty set member cannot be stored");
        value.SetMembers.push_back(member);
        if (IsSymbol(','))
          Advance();
        else if (!IsSymbol(']'))
          lexer_.Fail("',' or ']' expected");
      }
      Advance();
    } else if (current_.kind == Token::Text) {
      value.Bytes = current_.text;
      Advance();
      // A text becomes a long string if it carries the :long suffix or has 256 bytes or more,
      // which a short string cannot hold.
      bool forcedLong = Suffix() == "long";
      value.Tag =
          forcedLong || value.Bytes.size() >= 256 ? TValueTag::vaLString : TValueTag::vaString;
    } else if (current_.kind == Token::Number) {
      std::string text = current_.text;
      Advance();
      // A dot, an exponent or an n makes the number extended; other numbers are integers.
      if (text.find_first_of(".eEn") != std::string::npos ||
          text.find("inf") != std::string::npos) {
        value.Tag = TValueTag::vaExtended;
        char* end = nullptr;
        long double number = std::strtold(text.c_str(), &end);
        if (*end) lexer_.Fail("bad number " + text);
        EncodeExtended(number, value.Extended.data());
      } else {
        char* end = nullptr;
        errno = 0;
        // Only decimal here, unlike the header numbers; the value must fit 32 bits whatever width
        // follows.
        long long number = std::strtoll(text.c_str(), &end, 10);
        if (errno || *end || number < INT32_MIN || number > INT32_MAX)
          lexer_.Fail("bad integer " + text);
        value.Integer = number;
        std::string width = Suffix();
        if (width == "i8")
          value.Tag = TValueTag::vaInt8;
        else if (width == "i16")
          value.Tag = TValueTag::vaInt16;
        else if (width == "i32")
          value.Tag = TValueTag::vaInt32;
        else if (!width.empty())
          FailBack("unknown width :" + width);
        else
          value.Tag = number >= -128 && number <= 127       ? TValueTag::vaInt8
                      : number >= -32768 && number <= 32767 ? TValueTag::vaInt16
                                                            : TValueTag::vaInt32;
        // Checks the value against the width actually chosen: 200:i8 fails, while 5:i32 stays a
        // four-byte value.
        long long low = value.Tag == TValueTag::vaInt8    ? -128
                        : value.Tag == TValueTag::vaInt16 ? -32768
                                                          : INT32_MIN;
        long long high = value.Tag == TValueTag::vaInt8    ? 127
                         : value.Tag == TValueTag::vaInt16 ? 32767
                                                           : INT32_MAX;
        if (number < low || number > high)
          FailBack("the integer " + text + " does not fit :" + width);
      }
    } else if (current_.kind == Token::Word) {
      std::string word = TakeWord();
      if (word == "False")
        value.Tag = TValueTag::vaFalse;
      else if (word == "True")
        value.Tag = TValueTag::vaTrue;
      else if (word == "nil")
        value.Tag = TValueTag::vaNil;
      else if (word == "ident") {
        value.Tag = TValueTag::vaIdent;
        if (current_.kind != Token::Text) lexer_.Fail("quoted identifier expected after ident");
        value.Bytes = current_.text;
        Advance();
      } else if (word == "hidden") {
        // The placeholder from hideSecrets has lost the value, so there is nothing to write.
        FailBack("a hidden secret cannot be written back: convert the file with --show-secrets");
      } else if (word == "ext") {
        // ext: must be followed by 20 hex digits, two for each stored byte, as ExtendedText writes
        // them.
        ExpectSymbol(':');
        std::string digits =
            current_.kind == Token::Number || current_.kind == Token::Word ? current_.text : "";
        if (digits.size() != 20) lexer_.Fail("ext: takes 20 hexadecimal digits");
        Advance();
        value.Tag = TValueTag::vaExtended;
        for (size_t i = 0; i < 10; ++i)
          value.Extended[i] =
              static_cast<uint8_t>(HexDigit(digits[2 * i]) * 16 + HexDigit(digits[2 * i + 1]));
      } else {
        // Words keep dots for property paths, but a bare identifier value may not hold one.
        if (word.find('.') != std::string::npos) lexer_.Fail("bad identifier " + word);
        value.Tag = TValueTag::vaIdent;
        value.Bytes = word;
      }
    } else {
      lexer_.Fail("a value expected");
    }
    // An identifier is stored as a short string, so more than 255 bytes cannot be written.
    if (value.Bytes.size() > 255 && (value.Tag == TValueTag::vaIdent))
      lexer_.Fail("an identifier holds at most 255 characters");
    return value;
  }

  // An optional ":word" after a value.
  std::string Suffix() {
    if (!IsSymbol(':')) return {};
    Advance();
    return TakeWord();
  }

  // Reads object, a class name, an optional quoted object name, then properties and child objects
  // up to end. All properties must come before the first child, the only order the binary form can
  // hold.
  TRawRecord Record(int depth) {
    if (depth > kMaxNesting) lexer_.Fail("objects nested too deep");
    ExpectWord("object");
    TRawRecord record;
    record.ClassName = Name();
    if (current_.kind == Token::Text) {
      record.ObjectName = current_.text;
      Advance();
    }
    bool childrenStarted = false;
    for (;;) {
      if (current_.kind == Token::EndOfText) lexer_.Fail("'end' expected");
      // After end, an = would mean a property path spelled end; the writer quotes that path, so
      // unquoted it is an error.
      if (IsWord("end")) {
        Advance();
        if (!IsSymbol('=')) break;
        lexer_.Fail("a property named 'end' must be quoted");
      }
      if (IsWord("object")) {
        record.Children.push_back(Record(depth + 1));
        childrenStarted = true;
        continue;
      }
      if (childrenStarted) lexer_.Fail("properties come before the child objects");
      TRawProperty property;
      property.Path = Name();
      ExpectSymbol('=');
      property.Value = Value(depth);
      record.Properties.push_back(std::move(property));
    }
    // Both names are short strings in the binary form. The check comes after the body, so the
    // error reports the line where the object ends.
    for (const std::string* text : {&record.ClassName, &record.ObjectName})
      if (text->size() > 255) lexer_.Fail("names hold at most 255 characters");
    return record;
  }

  Lexer lexer_;
  Token current_, previous_;
};

}  // namespace

// A text value whose path ends in Password counts as secret unless it is empty or starts with
// "$y$".
bool IsSecretProperty(const std::string& path, const TRawValue& value) {
  if (value.Tag != TValueTag::vaString && value.Tag != TValueTag::vaLString) return false;
  if (!EndsWithText(path, "Password")) return false;
  bool hashed = value.Bytes.rfind("$y$", 0) == 0;  // a password hash shows as it is
  return !hashed && !value.Bytes.empty();
}

// Writes a comment line, the stream line with layout and mask, a header line when needed, the root
// object and any trailing bytes.
std::string RawStreamToText(const TRawDocument& document, bool hideSecrets) {
  TextWriter writer;
  writer.hideSecrets = hideSecrets;
  writer.Line(0, "// Sorbelin object stream: mxconvert turns this text back into the file");
  char mask[8];
  // The mask as 0x and two hex digits, which TextParser::Integer reads back through the base
  // prefix.
  std::snprintf(mask, sizeof mask, "0x%02X", document.Mask);
  switch (document.Layout) {
    case TStreamLayout::slPlain:
      writer.Line(0, "stream plain");
      break;
    case TStreamLayout::slScrambled:
      writer.Line(0, std::string("stream scrambled ") + mask);
      break;
    case TStreamLayout::slMixed:
      writer.Line(0, std::string("stream mixed ") + mask);
      break;
  }
  // A header line is written only when the name, flags or size differs from what TextParser
  // computes without one. A usual file then shows no header, and editing it gives a freshly
  // computed size.
  if (document.HeaderName != document.CanonicalHeaderName() || document.Flags != kHeaderFlags ||
      document.Size != document.CanonicalSize()) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%04X", document.Flags);
    writer.Line(0, "header " + Quote(document.HeaderName) + " flags " + flags + " size " +
                       std::to_string(document.Size));
  }
  writer.Record(0, document.Root);
  if (!document.Trailing.empty()) writer.Binary(0, "trailing ", document.Trailing);
  return writer.out;
}

// The text must outlive the parser, because the lexer keeps only a reference to it.
TRawDocument TextToRawStream(const std::string& text) {
  TextParser parser(text);
  return parser.Document();
}

}  // namespace sorbelin
