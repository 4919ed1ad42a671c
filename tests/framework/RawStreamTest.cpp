// The class-free view of object streams behind mxconvert: every byte survives
// binary -> text -> binary, and a written text survives text -> binary -> text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/MxRawStream.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/framework/TestClasses.h"

namespace sorbelin::testing {
namespace {

// XORs each byte from index `from` to the end with `mask` and leaves earlier bytes as they are.
// For example, mask 0x5A turns 0x01 into 0x5B. A second call with the same mask and start restores
// the input. The vector is taken by value, so the caller's bytes stay unchanged.
std::vector<uint8_t> Scramble(std::vector<uint8_t> bytes, uint8_t mask, size_t from = 0) {
  for (size_t i = from; i < bytes.size(); ++i) bytes[i] ^= mask;
  return bytes;
}

// Runs three checks, each labelled with `what`. Parsing and writing back must give the same bytes.
// Going through the text form must give the same bytes again, and the text is printed when this
// fails. Parsing that text and printing it again must give the same text, so the text form is
// stable.
void ExpectLossless(const std::vector<uint8_t>& bytes, const char* what) {
  TRawDocument document = ParseRawStream(bytes);
  EXPECT_EQ(WriteRawStream(document), bytes) << what << ": binary -> binary";
  std::string text = RawStreamToText(document);
  EXPECT_EQ(WriteRawStream(TextToRawStream(text)), bytes) << what << ": binary -> text -> binary\n"
                                                          << text;
  EXPECT_EQ(RawStreamToText(TextToRawStream(text)), text) << what << ": text -> binary -> text";
}

// The sample with values that take unusual encodings, written by hand.
std::vector<uint8_t> Unusual() {
  // The record is built by hand rather than by the stream writer. Its property names hold a space,
  // a dot and a dash, and its values use encodings the writer would not pick for them. The parser
  // must therefore keep every value as it was written, not re-encode it.
  Bytes record;
  record.Str("TTestLeaf")
      .Str("odd name")
      .Str("Count")
      .Raw({4, 5, 0, 0, 0})  // a small integer in 32 bits
      .Str("Small")
      .Raw({3, 0xFF, 0xFF})  // -1 in 16 bits
      .Str("Text")
      .Raw({12, 3, 0, 0, 0, 'a', 'b', 'c'})  // a long text holding 3 characters
      .Str("Ident")
      .Raw({7})
      .Str("TMxTable12-ORDERS")
      .Str("Word")
      .Raw({7})
      .Str("True")  // an identifier spelt like a Boolean
      .Str("Nil")
      .Raw({13})
      .Str("Controls")
      .Raw({6, 6, 'a', 13, 10, '\'', 0x81, 0xE9})
      .Str("Empty")
      .Raw({6, 0})
      .Str("NaN")
      .Raw({5, 1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})
      .Str("Weird.Path-1")
      .Raw({11})
      .Str("a b")
      .Raw({0})
      .Str("Block")
      .Raw({10, 0, 0, 0, 0})
      .Str("Nested")
      .Raw({1, 1, 0, 2, 1, 0})
      .End()
      .End();
  // The header around the record is also built by hand. Its name, flags and size field are ones
  // the writer would not produce, so a lossless round trip must carry them as they stand.
  std::string name = "ODD HEADER";
  Bytes bytes;
  bytes.Raw({0xFF, 0x0A, 0x00});
  bytes.data.insert(bytes.data.end(), name.begin(), name.end());
  bytes.Raw({0x00, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00});  // other flags, a wrong size
  // The four signature bytes come straight before the record bytes, as in a written stream.
  bytes.Raw({'T', 'P', 'F', '0'}).Append(record.data);
  bytes.Raw({0xDE, 0xAD});  // trailing bytes
  return bytes.data;
}

}  // namespace

// One sample document is checked in three layouts: left plain, fully scrambled with 0x5A, and
// mixed.
TEST(RawStreamTest, EveryLayoutOfADocumentIsLossless) {
  RegisterTestClasses();
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> plain = StreamBytes(*doc);
  // The stream is the header, then a 4-byte signature, then the record, so the signature starts
  // the record size plus 4 bytes before the end. For example, a 100-byte stream with a 60-byte
  // record gives 100 - 60 - 4 = 36.
  size_t signatureAt = plain.size() - RecordBytes(*doc).size() - 4;
  ExpectLossless(plain, "plain");
  ExpectLossless(Scramble(plain, 0x5A), "scrambled");
  // In the mixed layout the header stays plain and everything from the signature on is XORed with
  // 0x77.
  ExpectLossless(Scramble(plain, 0x77, signatureAt), "mixed");
}

TEST(RawStreamTest, UnusualEncodingsAreKept) { ExpectLossless(Unusual(), "unusual"); }

// The text of a scrambled stream opens with a line naming the mask. Values appear in source-like
// syntax: quoted texts with doubled quotes, sets in brackets, string lists in parentheses, binary
// data as hexadecimal in braces, and child objects indented under their parent.
TEST(RawStreamTest, TextIsReadable) {
  RegisterTestClasses();
  auto doc = MakeSampleDoc();
  std::string text = RawStreamToText(ParseRawStream(Scramble(StreamBytes(*doc), 0x5A)));
  for (const char* expected : {
           "stream scrambled 0x5A\nobject TTestDoc\n  Id = 7\n  Name = 'Démo'\n",
           "  Title = 'Commandes de l''année'\n",
           "      Styles = [tsBold, tsUnderline]\n",
           "      Ratio = 1.5\n",
           "      Kind = tkSecond\n",
           "      Flag = True\n",
           "      Lines.Strings = (\n        'SELECT *'\n        'FROM CUSTOMER'\n      )\n",
           "      Target = ident 'TTestLeaf1-Clients'\n",
           "  Blob = {\n    0001FEFF\n  }\n",
           "  object TTestPanel 'Report'\n",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << "missing:\n"
                                                      << expected << "\nin:\n"
                                                      << text;
  // A header of the usual layout produces no header line in the text; only the unusual sample
  // needs one.
  EXPECT_EQ(text.find("header"), std::string::npos) << "a usual header is not shown";
}

// The document built in code and the hand-written text must produce the same bytes. The text
// carries a trailing "//" comment that the parser must skip. The TagName child of the reference
// list stands for the leaf appended to Favourites below.
TEST(RawStreamTest, HandWrittenTextBecomesTheSameFileAsTheObjects) {
  RegisterTestClasses();
  TTestDoc doc;
  doc.SetName("Base");
  TTestLeaf* leaf = doc.Leaves->Add();
  leaf->SetName("Ville");
  leaf->Count = 300;
  doc.Favourites->Append(leaf);
  std::string text =
      "stream plain\n"
      "object TTestDoc  // the root\n"
      "  Name = 'Base'\n"
      "  Version = 0\n"
      "  object TTestLeafList\n"
      "    object TTestLeaf\n"
      "      Id = 1\n"
      "      Name = 'Ville'\n"
      "      Count = 300\n"
      "      Flag = False\n"
      "      Letter = 'A'\n"
      "      Kind = tkNone\n"
      "      Styles = []\n"
      "      Font.Height = 0\n"
      "      Font.Style = []\n"
      "      Small = 0\n"
      "    end\n"
      "  end\n"
      "  object TTestRefList\n"
      "    object TagName 'TTestLeaf1-Ville'\n"
      "    end\n"
      "  end\n"
      "  object TTestGroupList\n"
      "  end\n"
      "end\n";
  // Both sides go through the binary writer, so the comparison is on exact bytes.
  EXPECT_EQ(WriteRawStream(TextToRawStream(text)), StreamBytes(doc));
}

TEST(RawStreamTest, BadTextIsRefusedWithItsLine) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "Line 1: 'stream' expected"},
      {"stream plain\nobject X\n  Id = \n", "Line 4: a value expected"},
      {"stream plain\nobject X\n  Id = 300:i8\nend\n", "Line 3: the integer 300 does not fit :i8"},
      {"stream plain\nobject X\n  Name = 'abc\nend\n", "Line 3: unterminated text"},
      {"stream plain\nobject X\n  Name = '✓'\nend\n",
       "Line 3: the text holds a character code page 1252 cannot store"},
      {"stream plain\nobject X\n  object Y\n  end\n  Id = 1\nend\n",
       "Line 5: properties come before the child objects"},
      {"stream plain\nobject X\n", "Line 3: 'end' expected"},
      {"stream plain\nobject X\nend\nobject Y\nend\n",
       "Line 4: end of text expected after the root object"},
      {"stream odd\n", "Line 1: stream plain, scrambled or mixed expected"},
      {"stream plain\nobject X\n  B = { ABC }\nend\n",
       "Line 3: an even number of hexadecimal digits expected"},
  };
  for (const Case& c : cases) {
    try {
      TextToRawStream(c.text);
      // Reached only when the text was accepted without an exception.
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const EConvertError& error) {
      // The whole message must match, line prefix included.
      EXPECT_EQ(error.Message(), c.message) << c.text;
    }
  }
}

// Every proper prefix of a valid stream, from the empty one up to one byte short, must be refused
// with an Exception rather than read past its end. The full length is left out because it is
// valid.
TEST(RawStreamTest, DamagedBinaryIsRefusedWithAMessage) {
  RegisterTestClasses();
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> bytes = StreamBytes(*doc);
  for (size_t length = 0; length < bytes.size(); ++length) {
    // The cast gives the iterator offset a signed type.
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
    EXPECT_THROW(ParseRawStream(prefix), Exception) << length;
  }
}

}  // namespace sorbelin::testing
