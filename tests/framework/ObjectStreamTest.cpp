// The bytes of the object stream: value encodings, records, lists, custom values,
// components, and the reader's answers to damaged and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxTypes.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/framework/TestClasses.h"

namespace sorbelin::testing {

// --- one-property classes, so that whole records can be spelt out ---

class TIntItem : public TMxItem {
  // Each class here publishes a single property, so its record is: class name, empty object name,
  // one property entry, then two end markers, which is what ValueRecord builds.
  MX_CLASS(TIntItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // A zero is still written, as tag 2 with one byte, unlike a zero Id or a zero float.
  int Value = 0;
};
class TTextItem : public TMxItem {
  MX_CLASS(TTextItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string Value;
};
class TBoolItem : public TMxItem {
  MX_CLASS(TBoolItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // Defaults to true, so a fresh item writes the true tag, 9.
  bool Value = true;
};
class TKindItem : public TMxItem {
  MX_CLASS(TKindItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  TTestKind Value = tkNone;
};
class TSetItem : public TMxItem {
  MX_CLASS(TSetItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  TSet<TTestStyle> Value;
};
class TCharItem : public TMxItem {
  MX_CLASS(TCharItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  char Value = 'A';
};
class TFloatItem : public TMxItem {
  MX_CLASS(TFloatItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // A value of zero is left out of the record altogether.
  double Value = 0;
};
class TStringsItem : public TMxItem {
  MX_CLASS(TStringsItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // Written under the name "X.Strings", and only when it has lines.
  TStringList X;
};
class TReadOnlyItem : public TMxItem {
  MX_CLASS(TReadOnlyItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // Published through ReadOnly as a getter alone, so it is never written and a stored value is
  // refused on reading.
  int Computed() const { return 42; }
};

// Each MX_PUBLISH body names the properties that the writer emits and the reader accepts for that
// class.
MX_PUBLISH(TIntItem) { p.Property("Value", &TIntItem::Value); }
MX_PUBLISH(TTextItem) { p.Property("Value", &TTextItem::Value); }
MX_PUBLISH(TBoolItem) { p.Property("Value", &TBoolItem::Value); }
MX_PUBLISH(TKindItem) { p.Property("Value", &TKindItem::Value); }
MX_PUBLISH(TSetItem) { p.Property("Value", &TSetItem::Value); }
MX_PUBLISH(TCharItem) { p.Property("Value", &TCharItem::Value); }
MX_PUBLISH(TFloatItem) { p.Property("Value", &TFloatItem::Value); }
MX_PUBLISH(TStringsItem) { p.Property("X", &TStringsItem::X); }
MX_PUBLISH(TReadOnlyItem) { p.ReadOnly("Computed", &TReadOnlyItem::Computed); }

namespace {

// Builds a whole record around one encoded value: class name, empty name, "Value", the value
// bytes, then an end marker for the properties and one for the children.
std::vector<uint8_t> ValueRecord(const char* className, const std::vector<uint8_t>& value) {
  return Bytes().Str(className).Str("").Str("Value").Append(value).End().End().data;
}

// Returns the message of the Exception thrown while loading, or "(loaded)" when loading succeeds.
std::string LoadError(TMxItem& item, const std::vector<uint8_t>& bytes) {
  try {
    item.LoadFromVariant(bytes);
  } catch (const Exception& error) {
    return error.Message();
  }
  return "(loaded)";
}

// A plain stream around a root record.
std::vector<uint8_t> WithHeader(const std::string& name, const std::vector<uint8_t>& record) {
  Bytes bytes;
  // The first three header bytes, as the failure cases below damage them. The second byte is the
  // resource type.
  bytes.Raw({0xFF, 0x0A, 0x00});
  // The root's name is copied in as given. StreamBytes writes the class name in capitals here.
  bytes.data.insert(bytes.data.end(), name.begin(), name.end());
  bytes.Raw({0x00, 0x30, 0x10});
  // The size counts the record plus the four signature bytes, written lowest byte first. For
  // example, a 20-byte record gives 24, written as 18 00 00 00.
  uint32_t size = static_cast<uint32_t>(record.size() + 4);
  bytes.Raw({int(size & 0xFF), int((size >> 8) & 0xFF), int((size >> 16) & 0xFF), int(size >> 24)});
  // The signature sits directly before the record and is counted in the size above.
  bytes.Raw({'T', 'P', 'F', '0'});
  return bytes.Append(record).data;
}

}  // namespace

// With no properties and no children, both end markers follow the empty name directly.
TEST(ObjectStreamTest, EmptyItemAndEmptyListAreClassNameEmptyNameAndTwoEndMarkers) {
  TMxItem item(nullptr);
  EXPECT_EQ(RecordBytes(item), Bytes().Str("TMxItem").Str("").End().End().data);
  TMxList list(nullptr);
  EXPECT_EQ(RecordBytes(list), Bytes().Str("TMxList").Str("").End().End().data);
}

// Id is written as tag 2 with one byte because 5 fits. Name is written as tag 6 with a
// length-prefixed short string.
TEST(ObjectStreamTest, IdIsWrittenUnlessZeroAndNameUnlessEmpty) {
  TMxItem item(nullptr);
  item.SetId(5);
  item.SetName("ORDERS");
  EXPECT_EQ(RecordBytes(item), Bytes()
                                   .Str("TMxItem")
                                   .Str("")
                                   .Str("Id")
                                   .Raw({2, 5})
                                   .Str("Name")
                                   .Raw({6})
                                   .Str("ORDERS")
                                   .End()
                                   .End()
                                   .data);
}

// The tag gives the width, as the cases show: 2 for a signed byte, 3 for two bytes and 4 for four,
// lowest byte first. So 128 needs 3 (80 00) and -129 is FF7F, also under tag 3.
TEST(ObjectStreamTest, IntegersTakeTheSmallestTag) {
  struct Case {
    int value;
    std::vector<uint8_t> encoded;
  } cases[] = {
      {0, {2, 0x00}},
      {127, {2, 0x7F}},
      {-128, {2, 0x80}},
      {128, {3, 0x80, 0x00}},
      {-129, {3, 0x7F, 0xFF}},
      {32767, {3, 0xFF, 0x7F}},
      {32768, {4, 0x00, 0x80, 0x00, 0x00}},
      {-32769, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
      {INT32_MIN, {4, 0x00, 0x00, 0x00, 0x80}},
  };
  for (const Case& c : cases) {
    TIntItem item(nullptr);
    item.Value = c.value;
    std::vector<uint8_t> bytes = RecordBytes(item);
    EXPECT_EQ(bytes, ValueRecord("TIntItem", c.encoded)) << c.value;
    TIntItem back(nullptr);
    // Each encoding must also load back to the same value once wrapped in a header.
    back.LoadFromVariant(WithHeader("TINTITEM", bytes));
    EXPECT_EQ(back.Value, c.value);
  }
}

// Up to 255 bytes a text is tag 6 with a one-byte length. From 256 bytes it is tag 12 with a
// four-byte length, here 0x00000100.
TEST(ObjectStreamTest, TextsOf255AreShortAndOf256AreLong) {
  TTextItem item(nullptr);
  item.Value = std::string(255, 'a');
  std::vector<uint8_t> shortText = Bytes().Raw({6}).Str(item.Value).data;
  EXPECT_EQ(RecordBytes(item), ValueRecord("TTextItem", shortText));

  item.Value = std::string(256, 'b');
  Bytes longText;
  longText.Raw({12, 0x00, 0x01, 0x00, 0x00});
  longText.data.insert(longText.data.end(), item.Value.begin(), item.Value.end());
  EXPECT_EQ(RecordBytes(item), ValueRecord("TTextItem", longText.data));

  TTextItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  EXPECT_EQ(back.Value, item.Value);
}

// The three characters take 7 bytes as UTF-8 but are written as one code page 1252 byte each, with
// length 3. Reading converts them back to UTF-8.
TEST(ObjectStreamTest, TextsAreCodePage1252OnDiskAndUtf8InMemory) {
  TTextItem item(nullptr);
  item.Value = "é€œ";
  EXPECT_EQ(RecordBytes(item), ValueRecord("TTextItem", {6, 3, 0xE9, 0x80, 0x9C}));
  TTextItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  EXPECT_EQ(back.Value, "é€œ");
}

// The rupee sign has no code page 1252 byte, so writing throws. The message names the object by
// TagName, then the property, then the code point.
TEST(ObjectStreamTest, TextThatCodePage1252CannotHoldIsRefusedNamingObjectAndProperty) {
  TTextItem item(nullptr);
  item.SetId(3);
  item.SetName("Ventes");
  item.Value = "prix en ₹";
  try {
    RecordBytes(item);
    FAIL() << "a text with U+20B9 was written";
  } catch (const EMxException& error) {
    EXPECT_NE(error.Message().find("TTextItem3-Ventes.Value"), std::string::npos)
        << error.Message();
    EXPECT_NE(error.Message().find("U+20B9"), std::string::npos) << error.Message();
  }
}

// Booleans are bare tags with no payload, 9 for true and 8 for false. Other enumerations are tag 7
// with the value's identifier as a short string.
TEST(ObjectStreamTest, BooleansAreTheirOwnTagsAndOtherEnumerationsIdentifiers) {
  TBoolItem yes(nullptr), no(nullptr);
  no.Value = false;
  EXPECT_EQ(RecordBytes(yes), ValueRecord("TBoolItem", {9}));
  EXPECT_EQ(RecordBytes(no), ValueRecord("TBoolItem", {8}));

  TKindItem kind(nullptr);
  kind.Value = tkSecond;
  EXPECT_EQ(RecordBytes(kind), ValueRecord("TKindItem", Bytes().Raw({7}).Str("tkSecond").data));
  TKindItem back(nullptr);
  back.LoadFromVariant(StreamBytes(kind));
  EXPECT_EQ(back.Value, tkSecond);
}

// A set is tag 11, then one short string per member, then an empty string written as the single
// byte 0. So the empty set is just 11 0.
TEST(ObjectStreamTest, SetsListMemberNamesThenAnEmptyString) {
  TSetItem item(nullptr);
  item.Value = {tsStrikeOut};  // ordinal 3
  EXPECT_EQ(RecordBytes(item),
            ValueRecord("TSetItem", Bytes().Raw({11}).Str("tsStrikeOut").Raw({0}).data));
  item.Value = {};
  EXPECT_EQ(RecordBytes(item), ValueRecord("TSetItem", {11, 0}));
  item.Value = {tsWide, tsBold};
  TSetItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  EXPECT_EQ(back.Value, item.Value);
}

// A char is written as a one-character text of tag 6, so '\0' becomes 6 1 0 and still reads back.
TEST(ObjectStreamTest, CharactersAreOneCharacterTextsEvenTheZeroCharacter) {
  TCharItem item(nullptr);
  item.Value = 'N';
  EXPECT_EQ(RecordBytes(item), ValueRecord("TCharItem", {6, 1, 'N'}));
  item.Value = '\0';
  EXPECT_EQ(RecordBytes(item), ValueRecord("TCharItem", {6, 1, 0}));
  TCharItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  EXPECT_EQ(back.Value, '\0');
}

TEST(ObjectStreamTest, FloatsAreTenByteExtendedAndZeroIsNotWritten) {
  TFloatItem item(nullptr);
  EXPECT_EQ(RecordBytes(item), Bytes().Str("TFloatItem").Str("").End().End().data);
  item.Value = 1.5;  // sign 0, exponent 0x3FFF, mantissa 1.1000...
  EXPECT_EQ(RecordBytes(item),
            ValueRecord("TFloatItem", {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}));
  item.Value = -0.1;
  TFloatItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  // -0.1 must come back exactly equal, so the conversion to ten bytes and back keeps every bit of
  // the double.
  EXPECT_EQ(back.Value, -0.1);
}

// Tag 3 with E8 03 is the integer 1000. The reader widens it into the double property.
TEST(ObjectStreamTest, FloatPropertiesAcceptIntegerValues) {
  TFloatItem item(nullptr);
  item.LoadFromVariant(WithHeader("X", ValueRecord("TFloatItem", {3, 0xE8, 0x03})));
  EXPECT_EQ(item.Value, 1000.0);
}

// A string list is written as the property "X.Strings". Tag 1 opens a list of tag-6 texts and an
// end marker closes it, before the property and children markers.
TEST(ObjectStreamTest, StringListIsStoredAsNameDotStringsWithAListOfTexts) {
  TStringsItem item(nullptr);
  EXPECT_EQ(RecordBytes(item), Bytes().Str("TStringsItem").Str("").End().End().data)
      << "a list without lines writes nothing";
  item.X.Add("ab");
  item.X.Add("c");
  EXPECT_EQ(RecordBytes(item), Bytes()
                                   .Str("TStringsItem")
                                   .Str("")
                                   .Str("X.Strings")
                                   .Raw({1, 6})
                                   .Str("ab")
                                   .Raw({6})
                                   .Str("c")
                                   .End()
                                   .End()
                                   .End()
                                   .data);
  TStringsItem back(nullptr);
  back.LoadFromVariant(StreamBytes(item));
  EXPECT_EQ(back.X.ToVector(), (std::vector<std::string>{"ab", "c"}));
}

// StreamBytes is WithHeader with the class name upper-cased, around the same bytes RecordBytes
// gives.
TEST(ObjectStreamTest, HeaderHoldsUpperCaseClassNameFlagsAndSize) {
  TIntItem item(nullptr);
  item.Value = 1;
  std::vector<uint8_t> bytes = StreamBytes(item);
  EXPECT_EQ(bytes, WithHeader("TINTITEM", RecordBytes(item)));
}

// Neither way passes through a getter-only property: the writer skips it, and the reader throws,
// naming class and property.
TEST(ObjectStreamTest, ReadOnlyPropertiesAreNeitherWrittenNorRead) {
  TReadOnlyItem item(nullptr);
  EXPECT_EQ(RecordBytes(item), Bytes().Str("TReadOnlyItem").Str("").End().End().data);
  std::vector<uint8_t> record =
      Bytes().Str("TReadOnlyItem").Str("").Str("Computed").Raw({2, 1}).End().End().data;
  EXPECT_EQ(LoadError(item, WithHeader("X", record)),
            "Error reading TReadOnlyItem.Computed: Property is read-only");
}

// --- documents with lists ---

TEST(ObjectStreamTest, SampleDocumentRoundTripsToTheSameBytesAndValues) {
  RegisterTestClasses();
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> bytes = StreamBytes(*doc);

  std::string text(bytes.begin(), bytes.end());
  // 0x06 is the length of "Target", tag 7 marks an identifier, and 0x12 (18) is the length of
  // "TTestLeaf1-Clients", the target's TagName.
  EXPECT_NE(text.find(std::string("\x06"
                                  "Target"
                                  "\x07\x12"
                                  "TTestLeaf1-Clients")),
            std::string::npos)
      << "a reference is written as the identifier of its target's TagName";

  TTestDoc back;
  back.LoadFromVariant(bytes);
  doc->Leaves->Items(1)->Target = nullptr;  // references are not read back
  // Streaming the reloaded document must give the original bytes exactly, once the one reference
  // that is not restored is cleared on both sides.
  EXPECT_EQ(StreamBytes(back), StreamBytes(*doc));

  EXPECT_EQ(back.Id(), 7);
  EXPECT_EQ(back.Name(), "Démo");
  EXPECT_EQ(back.Title, "Commandes de l'année");
  EXPECT_EQ(back.Version, 3);
  EXPECT_EQ(back.Blob, (std::vector<uint8_t>{0x00, 0x01, 0xFE, 0xFF}));
  ASSERT_EQ(back.Leaves->Count(), 2);
  TTestLeaf* first = back.Leaves->Items(0);
  EXPECT_EQ(first->Count, 128);
  EXPECT_TRUE(first->Flag);
  EXPECT_EQ(first->Letter, 'N');
  EXPECT_EQ(first->Kind, tkSecond);
  EXPECT_EQ(first->Styles, (TSet<TTestStyle>{tsBold, tsUnderline}));
  EXPECT_EQ(first->Ratio, 1.5);
  EXPECT_EQ(first->Text, "Ville = 'Paris' € œ");
  EXPECT_EQ(first->Font.Height, -11);
  EXPECT_EQ(first->Font.FaceName, "Arial");
  EXPECT_EQ(first->Font.Style, TSet<TTestStyle>{tsItalic});
  EXPECT_EQ(first->Lines.Count(), 2);
  EXPECT_EQ(first->Small, -300);
  EXPECT_EQ(back.Leaves->Items(1)->Text, std::string(300, 'x'));
  EXPECT_EQ(back.Leaves->Items(1)->Target, nullptr)
      << "references are not restored through properties";
  // The reference list entries are resolved to the reloaded leaves in stored order, here the
  // reverse of the leaf order, without the list owning them.
  ASSERT_EQ(back.Favourites->Count(), 2);
  EXPECT_EQ(back.Favourites->Items(0), back.Leaves->Items(1));
  EXPECT_EQ(back.Favourites->Items(1), back.Leaves->Items(0));
  EXPECT_FALSE(back.Favourites->OwnsItems());
  ASSERT_EQ(back.Groups->Count(), 2);
  EXPECT_EQ(back.Groups->Items(0)->Weight, 2);
  EXPECT_EQ(back.Groups->Items(0)->Items(0)->Name(), "Dans le groupe");
  ASSERT_NE(back.Layout, nullptr);
  EXPECT_EQ(back.Layout->Name(), "Report");
  EXPECT_EQ(back.Layout->Width, 640);
  ASSERT_EQ(back.Layout->ChildCount(), 1);
  auto* control = dynamic_cast<TTestControl*>(back.Layout->Child(0));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Caption, "Ventes");
}

// Properties of a nested object are written with dotted names. The font's FaceName field is stored
// as "Font.Name".
TEST(ObjectStreamTest, NestedObjectPropertiesUseDottedPaths) {
  TTestLeaf leaf(nullptr);
  leaf.Font.FaceName = "Arial";
  std::vector<uint8_t> bytes = RecordBytes(leaf);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\x0B"
                      "Font.Height"),
            std::string::npos);
  EXPECT_NE(text.find("\x09"
                      "Font.Name"
                      "\x06\x05"
                      "Arial"),
            std::string::npos);
  // The literal holds a zero byte, so the explicit count of 13 (1+10+2) keeps find from stopping
  // at that byte.
  EXPECT_NE(text.find("\x0A"
                      "Font.Style"
                      "\x0B\x00",
                      0, 13),
            std::string::npos);
}

// The scalar Version comes among the properties even though the lists come first. Each child list
// follows the property end marker as a record of its own.
TEST(ObjectStreamTest, ScalarsDeclaredAfterListsAreStillWrittenWithTheProperties) {
  TTestDoc doc;
  doc.Version = 9;
  std::vector<uint8_t> bytes = RecordBytes(doc);
  // properties, end marker, then the three child lists
  std::vector<uint8_t> expected = Bytes()
                                      .Str("TTestDoc")
                                      .Str("")
                                      .Str("Version")
                                      .Raw({2, 9})
                                      .End()
                                      .Str("TTestLeafList")
                                      .Str("")
                                      .End()
                                      .End()
                                      .Str("TTestRefList")
                                      .Str("")
                                      .End()
                                      .End()
                                      .Str("TTestGroupList")
                                      .Str("")
                                      .End()
                                      .End()
                                      .End()
                                      .data;
  EXPECT_EQ(bytes, expected);
}

// Add gives the group Id 1, and Weight is written even at 0.
TEST(ObjectStreamTest, ListOfListsClosesWithTwoEndMarkers) {
  TTestGroupList groups(nullptr);
  groups.Add();
  std::vector<uint8_t> expected = Bytes()
                                      .Str("TTestGroupList")
                                      .Str("")
                                      .End()
                                      .Str("TTestGroup")
                                      .Str("")
                                      .Str("Id")
                                      .Raw({2, 1})
                                      .Str("Weight")
                                      .Raw({2, 0})
                                      .End()
                                      .End()
                                      .End()  // the extra one
                                      .End()  // the list's own
                                      .data;
  EXPECT_EQ(RecordBytes(groups), expected);
  TTestGroupList back(nullptr);
  back.LoadFromVariant(WithHeader("X", expected));
  EXPECT_EQ(back.Count(), 1);
}

// A reference entry is not a class record. It is the word "TagName" and the target's TagName,
// closed by one end marker.
TEST(ObjectStreamTest, ReferenceEntriesAreTagNameRecords) {
  TTestDoc doc;
  TTestLeaf* leaf = doc.Leaves->Add();
  leaf->SetName("A");
  doc.Favourites->Append(leaf);
  std::vector<uint8_t> bytes = RecordBytes(*doc.Favourites);
  EXPECT_EQ(bytes, Bytes()
                       .Str("TTestRefList")
                       .Str("")
                       .End()
                       .Str("TagName")
                       .Str("TTestLeaf1-A")
                       .End()
                       .End()
                       .End()
                       .data);
}

// The reference is noted while reading and resolved when the root read ends. A TagName with no
// matching object fails with that tag in the message.
TEST(ObjectStreamTest, MissingFixupFailsWithItsTag) {
  TTestDoc doc;
  std::vector<uint8_t> record = Bytes()
                                    .Str("TTestDoc")
                                    .Str("")
                                    .End()
                                    .Str("TTestLeafList")
                                    .Str("")
                                    .End()
                                    .End()
                                    .Str("TTestRefList")
                                    .Str("")
                                    .End()
                                    .Str("TagName")
                                    .Str("TTestLeaf9-Nope")
                                    .End()
                                    .End()
                                    .End()
                                    .End()
                                    .data;
  EXPECT_EQ(LoadError(doc, WithHeader("TTESTDOC", record)), "Fixup 'TTestLeaf9-Nope' not found.");
}

// ReadFrom on a bare reader skips the root read, so no fixup table exists and any reference entry
// fails with "No fixups".
TEST(ObjectStreamTest, ReferencesOutsideARootReadHaveNoFixups) {
  TTestRefList list(nullptr);
  TMemoryStream memory(
      Bytes().Str("TTestRefList").Str("").End().Str("TagName").Str("T1-A").End().End().End().data);
  TMxReader reader(memory);
  try {
    list.ReadFrom(reader);
    FAIL();
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "No fixups");
  }
}

// The error in the first entry stops the load and is not skipped. The message names that entry by
// its Name, "Clients", rather than its class.
TEST(ObjectStreamTest, UnknownPropertyInAListEntryFailsTheWholeLoad) {
  TTestLeafList list(nullptr);
  std::vector<uint8_t> record = Bytes()
                                    .Str("TTestLeafList")
                                    .Str("")
                                    .End()
                                    .Str("TTestLeaf")
                                    .Str("")
                                    .Str("Name")
                                    .Raw({6})
                                    .Str("Clients")
                                    .Str("Bogus")
                                    .Raw({2, 1})
                                    .End()
                                    .End()
                                    .Str("TTestLeaf")
                                    .Str("")
                                    .End()
                                    .End()
                                    .End()
                                    .data;
  EXPECT_EQ(LoadError(list, WithHeader("X", record)),
            "Error reading Clients.Bogus: Property does not exist");
}

// Every read error has the form "Error reading" object.path: cause. The path keeps any dotted part
// that was read, even when the cause is in that part.
TEST(ObjectStreamTest, ReadErrorsNameObjectPathAndCause) {
  struct Case {
    std::vector<uint8_t> entry;
    std::string message;
  } cases[] = {
      {Bytes().Str("Count").Raw({6}).Str("x").data,
       "Error reading TTestLeaf.Count: Invalid property value"},
      {Bytes().Str("Kind").Raw({7}).Str("tkFourth").data,
       "Error reading TTestLeaf.Kind: Invalid property value"},
      {Bytes().Str("Styles").Raw({11}).Str("tsNope").Raw({0}).data,
       "Error reading TTestLeaf.Styles: Invalid property value"},
      {Bytes().Str("Letter").Raw({6}).Str("AB").data,
       "Error reading TTestLeaf.Letter: Invalid property value"},
      {Bytes().Str("Small").Raw({4, 0, 0, 1, 0}).data,
       "Error reading TTestLeaf.Small: Invalid property value"},
      {Bytes().Str("Text.Length").Raw({2, 1}).data,
       "Error reading TTestLeaf.Text.Length: Invalid property path"},
      {Bytes().Str("Nothing.Length").Raw({2, 1}).data,
       "Error reading TTestLeaf.Nothing.Length: Property does not exist"},
      {Bytes().Str("Font.Weight").Raw({2, 1}).data,
       "Error reading TTestLeaf.Font.Weight: Property does not exist"},
      {Bytes().Str("Lines.Strings").Raw({6}).Str("x").data,
       "Error reading TTestLeaf.Lines.Strings: Invalid property value"},
  };
  // Each case puts one bad property into an otherwise empty TTestLeaf record.
  for (const Case& c : cases) {
    TTestLeaf leaf(nullptr);
    std::vector<uint8_t> record = Bytes().Str("TTestLeaf").Str("").Append(c.entry).End().End().data;
    EXPECT_EQ(LoadError(leaf, WithHeader("X", record)), c.message);
  }
}

// Enumeration identifiers match regardless of case. A boolean may also arrive as identifier tag 7
// instead of its bare tag.
TEST(ObjectStreamTest, EnumerationAndBooleanNamesAreReadWithoutRegardToCase) {
  TKindItem kind(nullptr);
  kind.LoadFromVariant(
      WithHeader("X", ValueRecord("TKindItem", Bytes().Raw({7}).Str("TKTHIRD").data)));
  EXPECT_EQ(kind.Value, tkThird);
  TBoolItem flag(nullptr);
  flag.LoadFromVariant(
      WithHeader("X", ValueRecord("TBoolItem", Bytes().Raw({7}).Str("false").data)));
  EXPECT_FALSE(flag.Value);
}

// The cases are an empty input, one byte, a wrong first byte, a zero first byte, a changed
// resource type, and a damaged signature. All must give the same format error, while the intact
// stream loads.
TEST(ObjectStreamTest, HeaderAndSignatureFailuresSayInvalidStreamFormat) {
  TIntItem item(nullptr);
  std::vector<uint8_t> good = StreamBytes(item);
  std::vector<std::vector<uint8_t>> bad = {{}, {0xFF}, {0xFE, 0x0A, 0x00}, good, good, good};
  bad[3][0] = 0x00;                                            // damaged first byte
  bad[4][1] = 0x0B;                                            // other resource type
  // The record and the four signature bytes end the stream, so this index is the first signature
  // byte.
  bad[5][good.size() - (RecordBytes(item).size() + 4)] = 'X';  // damaged signature
  for (const auto& bytes : bad) EXPECT_EQ(LoadError(item, bytes), "Invalid stream format");
  EXPECT_EQ(LoadError(item, WithHeader("TINTITEM", RecordBytes(item))), "(loaded)");
}

// ReadRoot refuses a null target with an EReadError instead of reading into nothing.
TEST(ObjectStreamTest, ReadingIntoNoItemIsRefused) {
  TMemoryStream memory;
  TMxReader reader(memory);
  try {
    reader.ReadRoot(nullptr);
    FAIL();
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Not implemented : Can not read NIL item");
  }
}

// --- damaged and hostile input ---

TEST(ObjectStreamTest, EveryTruncationOfADocumentFailsCleanly) {
  // Each prefix, from zero bytes up to one byte short of the full stream, must throw an Exception,
  // never load.
  RegisterTestClasses();
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> bytes = StreamBytes(*doc);
  for (size_t length = 0; length < bytes.size(); ++length) {
    TTestDoc back;
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
    EXPECT_THROW(back.LoadFromVariant(prefix), Exception) << "prefix of " << length << " bytes";
  }
}

// Each byte in turn takes each of five values. A load may succeed or throw an Exception, and any
// other outcome ends the test run with an error.
TEST(ObjectStreamTest, EveryDamagedByteEitherLoadsOrFailsWithAnError) {
  RegisterTestClasses();
  TRecordingMessages messages;  // unknown component classes are reported, not fatal
  auto doc = MakeSampleDoc();
  std::vector<uint8_t> bytes = StreamBytes(*doc);
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (uint8_t value : std::initializer_list<uint8_t>{0x00, 0x01, 0x0C, 0x7F, 0xFF}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[at] = value;
      TTestDoc back;
      try {
        back.LoadFromVariant(damaged);
      } catch (const Exception&) {
        // a clear error is the expected answer
      }
    }
  }
}

// Tags 10 and 12 carry a four-byte length of FFFFFFFF followed by a single byte of data, so the
// reader must not load.
TEST(ObjectStreamTest, LengthsBeyondTheEndOfTheFileAreRefusedBeforeAllocating) {
  for (uint8_t tag : std::initializer_list<uint8_t>{10, 12}) {
    TTextItem item(nullptr);
    std::vector<uint8_t> record = Bytes()
                                      .Str("TTextItem")
                                      .Str("")
                                      .Str("Value")
                                      .Raw({tag, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})
                                      .End()
                                      .End()
                                      .data;
    EXPECT_NE(LoadError(item, WithHeader("X", record)), "(loaded)");
  }
}

// The first record nests 100000 list openings, tag 1, as one property value. The second chains
// 100000 group records, none closed. Both must fail with an error message.
TEST(ObjectStreamTest, DeepNestingIsRefused) {
  // lists nested far deeper than any file of the system
  Bytes value;
  for (int i = 0; i < 100000; ++i) value.Raw({1});
  TIntItem item(nullptr);
  std::vector<uint8_t> record =
      Bytes().Str("TIntItem").Str("").Str("Bogus").Append(value.data).data;
  EXPECT_NE(LoadError(item, WithHeader("X", record)), "(loaded)");

  TTestGroupList groups(nullptr);
  Bytes nested;
  nested.Str("TTestGroupList").Str("").End();
  for (int i = 0; i < 100000; ++i) nested.Str("TTestGroup").Str("").End();
  EXPECT_NE(LoadError(groups, WithHeader("X", nested.data)), "(loaded)");
}

// Replays each saved input in the fuzz regression folder. Every file must either load or throw an
// Exception.
TEST(ObjectStreamTest, InputsOfPastFuzzCrashesFailCleanly) {
  RegisterTestClasses();
  TRecordingMessages messages;
  int replayed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(FUZZ_REGRESSIONS_DIR "/object_stream")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    TTestDoc doc;
    try {
      doc.LoadFromVariant(bytes);
    } catch (const Exception&) {
    }
    ++replayed;
  }
  // At least one file must have been replayed, so an empty folder does not pass silently.
  EXPECT_GT(replayed, 0);
}

// --- components ---

TEST(ObjectStreamTest, UnknownComponentClassesAreReportedAndSkipped) {
  // The class names are overwritten in place with names of the same length, so every length prefix
  // stays valid and only the class lookup fails.
  RegisterTestClasses();
  TRecordingMessages messages;
  auto doc = MakeSampleDoc();
  doc->Layout->AddChild(std::make_unique<TTestControl>());
  std::vector<uint8_t> bytes = StreamBytes(*doc);
  // rename the first child control's class in place: same length, unknown class
  std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("TTestControl");
  ASSERT_NE(at, std::string::npos);
  std::copy_n("TMysteryCtrl", 12, bytes.begin() + static_cast<long>(at));
  // The search runs on the unchanged copy, starting past the first hit, to reach the added
  // control.
  at = text.find("TTestControl", at + 1);
  std::copy_n("TControlHandle", 12,
              bytes.begin() + static_cast<long>(at));  // "TControlHand": unknown too

  TTestDoc back;
  back.LoadFromVariant(bytes);
  EXPECT_EQ(back.Layout->ChildCount(), 0);
  EXPECT_EQ(messages.warnings, (std::vector<std::string>{"Class TMysteryCtrl not found",
                                                         "Class TControlHand not found"}));
  // Both unknown records are skipped whole, each with one warning. Version, which comes later, is
  // still read.
  EXPECT_EQ(back.Version, 3) << "reading went on after the skipped records";
}

// A TControlHandle child is skipped with its properties and no warning. The panel's own name, its
// Width and its later child C are still read.
TEST(ObjectStreamTest, ControlHandleRecordsAreSkippedSilently) {
  RegisterTestClasses();
  TRecordingMessages messages;
  TTestPanel panel;
  std::vector<uint8_t> record = Bytes()
                                    .Str("TTestPanel")
                                    .Str("P")
                                    .Str("Width")
                                    .Raw({2, 5})
                                    .End()
                                    .Str("TControlHandle")
                                    .Str("H")
                                    .Str("Any")
                                    .Raw({2, 1})
                                    .End()
                                    .End()
                                    .Str("TTestControl")
                                    .Str("C")
                                    .End()
                                    .End()
                                    .End()
                                    .data;
  TMemoryStream memory(record);
  TMxReader reader(memory);
  // ReadObject reads a bare record with no header, straight into the given panel.
  reader.ReadObject(&panel);
  EXPECT_EQ(panel.Name(), "P");
  EXPECT_EQ(panel.Width, 5);
  ASSERT_EQ(panel.ChildCount(), 1);
  EXPECT_EQ(panel.Child(0)->Name(), "C");
  EXPECT_TRUE(messages.warnings.empty());
}

// The component record names a registered class that the Layout property cannot hold, so the load
// throws and Layout stays null.
TEST(ObjectStreamTest, component_of_another_class_is_not_taken_for_the_property) {
  RegisterTestClasses();
  TRecordingMessages messages;
  TTestDoc doc;
  // a registered component class that the Layout property cannot hold
  std::vector<uint8_t> record = Bytes()
                                    .Str("TTestDoc")
                                    .Str("")
                                    .End()
                                    .Str("TTestLeafList")
                                    .Str("")
                                    .End()
                                    .End()
                                    .Str("TTestControl")
                                    .Str("C")
                                    .End()
                                    .End()
                                    .End()
                                    .data;
  EXPECT_THROW(doc.LoadFromVariant(WithHeader("TTESTDOC", record)), Exception);
  EXPECT_EQ(doc.Layout, nullptr);
}

// A panel of a layout kit this build cannot interpret: it keeps its record as read.
class TKeptPanel : public TTestPanel {
  MX_CLASS(TKeptPanel, TTestPanel)
 public:
  // Returning true makes the reader pass this record to ReadOwnRecord once its class name has been
  // read.
  bool KeepsOwnRecord() const override { return true; }
  void ReadOwnRecord(TMxReader& reader, const std::string& className) override {
    readClass = className;
    // Reads everything after the class name up to the record's own end, unknown properties and
    // children included.
    kept = reader.ReadRecordRestBytes(className);
  }
  void WriteOwnRecord(TMxWriter& writer) override {
    // The class name comes first because kept starts just after it. The bytes then go back
    // unchanged.
    writer.WriteShortString(readClass);
    writer.WriteBytes(kept.data(), kept.size());
  }
  std::string readClass;
  std::vector<uint8_t> kept;
};

MX_PUBLISH(TKeptPanel) {}

TEST(ObjectStreamTest, ComponentKeepingItsRecordWritesBackTheBytesItRead) {
  RegisterTestClasses();
  RegisterComponentClass(TKeptPanel::StaticClass());
  TRecordingMessages messages;
  TTestDoc doc;
  doc.Version = 2;
  std::vector<uint8_t> record = RecordBytes(doc);
  // properties and children no class of this build knows, a nested list value included
  std::vector<uint8_t> layout = Bytes()
                                    .Str("TKeptPanel")
                                    .Str("Report")
                                    .Str("Frame.Width")
                                    .Raw({2, 7})
                                    .Str("Columns")
                                    .Raw({1, 6, 1, 'a', 8})
                                    .End()
                                    .End()
                                    .Str("TNobodyBand")
                                    .Str("Band1")
                                    .Str("Height")
                                    .Raw({3, 0x10, 0x01})
                                    .End()
                                    .Str("TNobodyLabel")
                                    .Str("")
                                    .End()
                                    .End()
                                    .End()
                                    .End()
                                    .data;
  // End is a single byte, so end() - 1 is the position just before the document's closing marker.
  record.insert(record.end() - 1, layout.begin(), layout.end());  // before the doc's end marker
  std::vector<uint8_t> file = WithHeader("TTESTDOC", record);

  TTestDoc back;
  back.LoadFromVariant(file);
  ASSERT_NE(back.Layout, nullptr);
  auto* kept = dynamic_cast<TKeptPanel*>(back.Layout.get());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->readClass, "TKeptPanel");
  // The class name takes one length byte plus the ten characters of "TKeptPanel", so 11 bytes are
  // not in kept.
  EXPECT_EQ(kept->kept.size(), layout.size() - 11) << "everything after the class name";
  EXPECT_TRUE(messages.warnings.empty()) << "unknown children are not reported: they are kept";
  EXPECT_EQ(back.Version, 2);
  // Writing the document back must rebuild the whole file byte for byte, header included.
  EXPECT_EQ(StreamBytes(back), file);
}

// Layout stays null when the stream has no component record, and the properties before it still
// load.
TEST(ObjectStreamTest, DocumentWithoutComponentRecordLoadsAndKeepsNoLayout) {
  RegisterTestClasses();
  TTestDoc doc;
  doc.Version = 4;
  TTestDoc back;
  back.LoadFromVariant(StreamBytes(doc));
  EXPECT_EQ(back.Layout, nullptr);
  EXPECT_EQ(back.Version, 4);
}

}  // namespace sorbelin::testing
