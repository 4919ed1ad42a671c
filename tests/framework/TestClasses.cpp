/*
 * Publishes the properties of the test classes by name so the object streams can write and read
 * them. It also builds the document's child lists and adds a custom "Blob" byte property. It
 * registers the component classes, and fills a sample document that holds values of every kind.
 * Tests, fuzz targets and mxconvert's tests can then stream that one document and compare the
 * result.
 */
#include "tests/framework/TestClasses.h"

#include "framework/MxPublish.h"

namespace sorbelin::testing {

MX_PUBLISH(TTestFont) {
  p.Property("Height", &TTestFont::Height);
  // The stream name "Name" differs from the field FaceName, so streams carry "Name" for it.
  p.Property("Name", &TTestFont::FaceName);
  p.Property("Style", &TTestFont::Style);
}

MX_PUBLISH(TTestLeaf) {
  p.Property("Count", &TTestLeaf::Count);
  p.Property("Flag", &TTestLeaf::Flag);
  p.Property("Letter", &TTestLeaf::Letter);
  p.Property("Kind", &TTestLeaf::Kind);
  p.Property("Styles", &TTestLeaf::Styles);
  p.Property("Ratio", &TTestLeaf::Ratio);
  p.Property("Text", &TTestLeaf::Text);
  p.Property("Font", &TTestLeaf::Font);
  p.Property("Lines", &TTestLeaf::Lines);
  p.Property("Target", &TTestLeaf::Target);
  p.Property("Small", &TTestLeaf::Small);
}

// These lists publish no properties of their own.
MX_PUBLISH(TTestLeafList) {}
MX_PUBLISH(TTestRefList) {}
MX_PUBLISH(TTestGroup) { p.Property("Weight", &TTestGroup::Weight); }
MX_PUBLISH(TTestGroupList) {}

MX_PUBLISH(TTestControl) {
  p.Property("Left", &TTestControl::Left);
  p.Property("Caption", &TTestControl::Caption);
}

MX_PUBLISH(TTestPanel) { p.Property("Width", &TTestPanel::Width); }

MX_PUBLISH(TTestDoc) {
  p.Property("Title", &TTestDoc::Title);
  p.Property("Leaves", &TTestDoc::Leaves);
  p.Property("Favourites", &TTestDoc::Favourites);
  p.Property("Groups", &TTestDoc::Groups);
  p.Property("Layout", &TTestDoc::Layout);
  p.Property("Version", &TTestDoc::Version);
}

// Each list is created with the document as its owner.
TTestDoc::TTestDoc(TMxItem* owner)
    : TMxFile(owner),
      Leaves(std::make_unique<TTestLeafList>(this)),
      Favourites(std::make_unique<TTestRefList>(this)),
      Groups(std::make_unique<TTestGroupList>(this)) {}

void TTestDoc::DefineProperties(TFiler& filer) {
  TMxFile::DefineProperties(filer);
  // The reader copies the stored bytes into Blob and the writer copies Blob out. The final
  // argument makes the entry written only when Blob is not empty.
  filer.DefineBinaryProperty(
      "Blob", [this](std::span<const uint8_t> bytes) { Blob.assign(bytes.begin(), bytes.end()); },
      [this](std::vector<uint8_t>& out) { out = Blob; }, !Blob.empty());
}

void RegisterTestClasses() {
  RegisterComponentClass(TTestControl::StaticClass());
  RegisterComponentClass(TTestPanel::StaticClass());
  // make every class known by name (mxconvert and record skipping need lists of lists)
  TTestDoc::StaticClass();
  TTestGroupList::StaticClass();
  TTestRefList::StaticClass();
}

std::unique_ptr<TTestDoc> MakeSampleDoc() {
  auto doc = std::make_unique<TTestDoc>();
  doc->SetId(7);
  doc->SetName("Démo");
  doc->Title = "Commandes de l'année";
  doc->Version = 3;
  // The bytes include 0x00 and 0xFF, the two ends of the byte range.
  doc->Blob = {0x00, 0x01, 0xFE, 0xFF};
  TTestLeaf* first = doc->Leaves->Add();
  first->SetName("Clients");
  first->Count = 128;
  first->Flag = true;
  first->Letter = 'N';
  first->Kind = tkSecond;
  first->Styles = {tsBold, tsUnderline};
  first->Ratio = 1.5;
  first->Text = "Ville = 'Paris' € œ";
  first->Font.Height = -11;
  first->Font.FaceName = "Arial";
  first->Font.Style = {tsItalic};
  first->Lines.Add("SELECT *");
  first->Lines.Add("FROM CUSTOMER");
  first->Small = -300;
  TTestLeaf* second = doc->Leaves->Add();
  second->SetName("Commandes");
  // This is one below the smallest 16-bit value, -32768, so it needs a wider integer.
  second->Count = -32769;
  // The text is 300 characters long, more than a single length byte can count (at most 255).
  second->Text = std::string(300, 'x');
  second->Target = first;
  // Favourites holds the leaves in reverse order without owning them, so both stay owned by
  // Leaves.
  doc->Favourites->Append(second);
  doc->Favourites->Append(first);
  TTestGroup* group = doc->Groups->Add();
  group->Weight = 2;
  group->Add()->SetName("Dans le groupe");
  // The second group is left empty, so both a filled and an empty nested list are streamed.
  doc->Groups->Add()->SetName("Vide");
  auto layout = std::make_unique<TTestPanel>();
  layout->SetName("Report");
  layout->Width = 640;
  auto control = std::make_unique<TTestControl>();
  control->SetName("Title");
  control->Caption = "Ventes";
  control->Left = 12;
  // The control is moved into the panel, and the panel is then moved into the document.
  layout->AddChild(std::move(control));
  doc->SetLayout(std::move(layout));
  return doc;
}

}  // namespace sorbelin::testing
