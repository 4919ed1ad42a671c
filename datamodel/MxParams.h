// Parameters a query or a set asks for at run time, and the controls of the prompt
// dialog that supply their values (with their font and picture).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxFormulas.h"
#include "framework/MxClass.h"
#include "framework/MxTypes.h"

namespace sorbelin {

class TMxDataModel;
class TMxFieldList;

MX_ENUM(TDlgControlKind, ckNone, ckLabel, ckEdit, ckListBox, ckCombo, ckCheck, ckRadio, ckBevel,
        ckImage);
MX_ENUM(TCaptionAlign, caLeft, caRight, caTop, caBottom);
MX_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed);
MX_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);
using TFontStyles = TSet<TFontStyle>;

// The font of a prompt control, stored as nested "Font." properties.
class TMxFont : public TPersistent {
  MX_CLASS(TMxFont, TPersistent)
 public:
  TMxFont() = default;
  // A copy takes the values, never the change event: that belongs to the font's holder,
  // which the copy may outlive.
  TMxFont(const TMxFont& other) : TPersistent(other) { CopyValues(other); }
  TMxFont& operator=(const TMxFont& other) {
    CopyValues(other);
    return *this;
  }
  void Assign(const TPersistent* source) override;
  bool operator==(const TMxFont& other) const;
  // Size in points at 96 dots per inch, derived from Height (-11 is size 8).
  int Size() const;
  void SetSize(int points);

  int Charset = 1;
  int Color = -16777208;  // the window-text colour
  int Height = -11;
  std::string Name = "MS Sans Serif";
  TFontPitch Pitch = fpDefault;
  TFontStyles Style;
  std::function<void()> OnChange;  // a change inside the font

 private:
  void CopyValues(const TMxFont& other);
};

// A picture kept as the bytes of its image file with its class name (TBitmap, TIcon,
// TMetafile, TPngImage); only the windows decode it. Stored as the byte block "Data".
class TMxPicture : public TPersistent {
  MX_CLASS(TMxPicture, TPersistent)
 public:
  TMxPicture() = default;
  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;
  bool Empty() const { return ImageBytes.empty(); }
  void Clear();
  bool operator==(const TMxPicture& other) const {
    return ImageClass == other.ImageClass && ImageBytes == other.ImageBytes;
  }

  std::string ImageClass;
  std::vector<uint8_t> ImageBytes;
};

class TMxParamValue : public TMxItem {
  MX_CLASS(TMxParamValue, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string Caption1, Caption2;
};

class TMxParamValueList : public TMxListOf<TMxParamValue> {
  MX_CLASS(TMxParamValueList, TMxListOf<TMxParamValue>)
 public:
  using TMxListOf::TMxListOf;
};

class TMxParam : public TMxItem {
  MX_CLASS(TMxParam, TMxItem)
 public:
  explicit TMxParam(TMxItem* owner);
  // The name without any character other than A-Z, a-z, 0-9 and _, for SQL texts.
  std::string SQLName() const;

  char Entry = 'S';  // F: bound to the field TblId/FldName
  int Size = 0;
  TStringList Prompt;
  TParamType ParamType = ptString;
  int TblId = 0;
  std::string FldName;
  int ExtId = 0;
  std::unique_ptr<TMxParamValueList> VarVal;
};

class TMxParamList : public TMxListOf<TMxParam> {
  MX_CLASS(TMxParamList, TMxListOf<TMxParam>)
 public:
  using TMxListOf::TMxListOf;
  // Unbinds the parameters bound to removed fields, reporting each when a report is given.
  void RemoveFieldRefs(const TMxFieldList& removed, TStrings* report);
};

class TMxParamControl : public TMxItem {
  MX_CLASS(TMxParamControl, TMxItem)
 public:
  explicit TMxParamControl(TMxItem* owner);
  void Assign(const TPersistent* source) override;
  void Destroying() override;

  TDlgControlKind Kind() const { return kind_; }
  void SetKind(TDlgControlKind value);
  const TStringList& Values() const { return values_; }
  TStringList& EditValues() { return values_; }
  void SetValues(const TStrings& value);
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  TCaptionAlign CaptionAlign() const { return captionAlign_; }
  void SetCaptionAlign(TCaptionAlign value);
  const std::string& ParamName() const { return paramName_; }
  // A caption that showed the old parameter name follows the new one.
  void SetParamName(const std::string& value);
  int DesignX() const { return designX_; }
  void SetDesignX(int value);
  int DesignY() const { return designY_; }
  void SetDesignY(int value);
  int DesignW() const { return designW_; }
  void SetDesignW(int value);
  int DesignH() const { return designH_; }
  void SetDesignH(int value);
  const TMxFont& Font() const { return font_; }
  void SetFont(const TMxFont& value);
  int TableId() const { return tableId_; }
  void SetTableId(int value);
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value);
  const std::string& FieldFullName() const { return fieldFullName_; }
  void SetFieldFullName(const std::string& value);
  bool AllowMultiSelect() const { return allowMultiSelect_; }
  void SetAllowMultiSelect(bool value);
  const TMxPicture& Picture() const { return picture_; }
  void SetPicture(const TMxPicture& value);

  // Reads at most `maxCount` selectable values of the control's field from the database.
  void FillValues(TMxDataModel& model, int maxCount);

  // What the prompt dialog answered; never stored or copied.
  TStringList Answers;
  // The type letter of the parameter the control answers, set by the query before it asks
  // (0 when unknown), so that a prompt reads a date as dates are typed; not stored.
  char AnswerType = 0;

 private:
  template <typename T>
  void SetValue(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
  TDlgControlKind kind_ = ckEdit;
  TStringList values_;
  std::string caption_;
  TCaptionAlign captionAlign_ = caLeft;
  std::string paramName_;
  int designX_ = 0, designY_ = 0, designW_ = 0, designH_ = 0;
  TMxFont font_;
  int tableId_ = 0;
  std::string fieldName_;
  std::string fieldFullName_;
  bool allowMultiSelect_ = false;
  TMxPicture picture_;
};

class TMxParamControlList : public TMxListOf<TMxParamControl> {
  MX_CLASS(TMxParamControlList, TMxListOf<TMxParamControl>)
 public:
  using TMxListOf::TMxListOf;
  // The control holding the value of a parameter: the first bound to it (without regard
  // to case, labels skipped) that has answers, else the first bound to it.
  TMxParamControl* FindControlFor(const std::string& paramName) const;
  // Shows the prompt dialog through the installed handler; false without one.
  bool PromptValues(TMxDataModel* model, const std::string& caption, bool test);

  int DesignW = 400;
  int DesignH = 300;
};

}  // namespace sorbelin
