// Small persistent classes that exercise every kind of published property, child
// lists, reference lists, lists of lists, custom values and components. Shared by the
// framework tests, the fuzz targets and mxconvert's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/MxClass.h"
#include "framework/MxComponent.h"
#include "framework/MxTypes.h"

namespace sorbelin::testing {

MX_ENUM(TTestKind, tkNone, tkFirst, tkSecond, tkThird);
MX_ENUM(TTestStyle, tsBold, tsItalic, tsUnderline, tsStrikeOut, tsWide);

class TTestFont : public TPersistent {
  MX_CLASS(TTestFont, TPersistent)
 public:
  int Height = 0;
  std::string FaceName;
  TSet<TTestStyle> Style;
};

class TTestLeaf : public TMxItem {
  MX_CLASS(TTestLeaf, TMxItem)
 public:
  using TMxItem::TMxItem;
  int Count = 0;
  bool Flag = false;
  char Letter = 'A';
  TTestKind Kind = tkNone;
  TSet<TTestStyle> Styles;
  double Ratio = 0;
  std::string Text;
  TTestFont Font;
  TStringList Lines;
  TMxItem* Target = nullptr;  // a reference, stored as the target's TagName
  int16_t Small = 0;
};

class TTestLeafList : public TMxListOf<TTestLeaf> {
  MX_CLASS(TTestLeafList, TMxListOf<TTestLeaf>)
 public:
  using TMxListOf::TMxListOf;
};

// Refers to leaves owned elsewhere.
class TTestRefList : public TMxListOf<TTestLeaf> {
  MX_CLASS(TTestRefList, TMxListOf<TTestLeaf>)
 public:
  explicit TTestRefList(TMxItem* owner) : TMxListOf(owner) { SetOwnsItems(false); }
};

class TTestGroup : public TMxListOf<TTestLeaf> {
  MX_CLASS(TTestGroup, TMxListOf<TTestLeaf>)
 public:
  using TMxListOf::TMxListOf;
  int Weight = 0;
};

// A list whose entries are lists.
class TTestGroupList : public TMxListOf<TTestGroup> {
  MX_CLASS(TTestGroupList, TMxListOf<TTestGroup>)
 public:
  using TMxListOf::TMxListOf;
};

class TTestControl : public TComponent {
  MX_CLASS(TTestControl, TComponent)
 public:
  int Left = 0;
  std::string Caption;
};

class TTestPanel : public TComponent {
  MX_CLASS(TTestPanel, TComponent)
 public:
  bool IsWindowed() const override { return true; }
  int Width = 0;
};

class TTestDoc : public TMxFile {
  MX_CLASS(TTestDoc, TMxFile)
 public:
  explicit TTestDoc(TMxItem* owner = nullptr);
  std::string Title;
  std::unique_ptr<TTestLeafList> Leaves;
  std::unique_ptr<TTestRefList> Favourites;
  std::unique_ptr<TTestGroupList> Groups;
  std::unique_ptr<TTestPanel> Layout;
  std::vector<uint8_t> Blob;  // a custom byte block, written when not empty
  int Version = 0;            // declared after the lists: still written with the properties
  void DefineProperties(TFiler& filer) override;
  void SetLayout(std::unique_ptr<TTestPanel> layout) { Layout = std::move(layout); }
};

// Registers the component classes above for reading.
void RegisterTestClasses();

// A document with one of everything.
std::unique_ptr<TTestDoc> MakeSampleDoc();

}  // namespace sorbelin::testing
