/*
 * Registers the stored properties of fonts, pictures, parameters and prompt controls, and
 * implements how they copy, store and notify. Most prompt control setters go through SetValue,
 * which raises Changed only when the value differs. The control's font forwards its own change
 * event to the control, so a font set through SetFont notifies through that path. A picture is
 * stored as one binary block: a length byte, the class name, then the image bytes. FindControlFor
 * and PromptValues let callers find a parameter's answers and show the dialog through the
 * installed service.
 */
#include "datamodel/MxParams.h"

#include <cmath>

#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TMxFont) {
  p.Property("Charset", &TMxFont::Charset);
  p.Property("Color", &TMxFont::Color);
  p.Property("Height", &TMxFont::Height);
  p.Property("Name", &TMxFont::Name);
  p.Property("Pitch", &TMxFont::Pitch);
  p.Property("Style", &TMxFont::Style);
}

MX_PUBLISH(TMxPicture) {}

MX_PUBLISH(TMxParamValue) {
  p.Property("Caption1", &TMxParamValue::Caption1);
  p.Property("Caption2", &TMxParamValue::Caption2);
  // a value is its captions: a value assigned keeps its place in its list
  p.NotAssigned({"Id", "Name"});
}

MX_PUBLISH(TMxParamValueList) {}

MX_PUBLISH(TMxParam) {
  p.Property("Entry", &TMxParam::Entry);
  p.Property("Size", &TMxParam::Size);
  p.Property("Prompt", &TMxParam::Prompt);
  p.Property("ParamType", &TMxParam::ParamType);
  p.Property("TblId", &TMxParam::TblId);
  p.Property("FldName", &TMxParam::FldName);
  p.Property("ExtId", &TMxParam::ExtId);
  p.Property("VarVal", &TMxParam::VarVal);
}

MX_PUBLISH(TMxParamList) {}

MX_PUBLISH(TMxParamControl) {
  p.Property("Kind", &TMxParamControl::Kind, &TMxParamControl::SetKind);
  p.Property("Values", &TMxParamControl::Values, &TMxParamControl::SetValues);
  p.Property("Caption", &TMxParamControl::Caption, &TMxParamControl::SetCaption);
  p.Property("CaptionAlign", &TMxParamControl::CaptionAlign, &TMxParamControl::SetCaptionAlign);
  p.Property("ParamName", &TMxParamControl::ParamName, &TMxParamControl::SetParamName);
  p.Property("DesignX", &TMxParamControl::DesignX, &TMxParamControl::SetDesignX);
  p.Property("DesignY", &TMxParamControl::DesignY, &TMxParamControl::SetDesignY);
  p.Property("DesignW", &TMxParamControl::DesignW, &TMxParamControl::SetDesignW);
  p.Property("DesignH", &TMxParamControl::DesignH, &TMxParamControl::SetDesignH);
  p.Property("Font", &TMxParamControl::Font, &TMxParamControl::SetFont);
  p.Property("TableId", &TMxParamControl::TableId, &TMxParamControl::SetTableId);
  p.Property("FieldName", &TMxParamControl::FieldName, &TMxParamControl::SetFieldName);
  p.Property("FieldFullName", &TMxParamControl::FieldFullName, &TMxParamControl::SetFieldFullName);
  p.Property("AllowMultiSelect", &TMxParamControl::AllowMultiSelect,
             &TMxParamControl::SetAllowMultiSelect);
  p.Property("Picture", &TMxParamControl::Picture, &TMxParamControl::SetPicture);
}

// Plain fields with no setter, so changing the dialog size raises no change notice.
MX_PUBLISH(TMxParamControlList) {
  p.Property("DesignW", &TMxParamControlList::DesignW);
  p.Property("DesignH", &TMxParamControlList::DesignH);
}

// --- font and picture ---

void TMxFont::Assign(const TPersistent* source) {
  TPersistent::Assign(source);
  // one notice for the whole font, as the window bound to it repaints once
  if (OnChange) OnChange();
}

// OnChange is left alone and never called here, so the copy constructor and operator= stay silent;
// only Assign and SetSize notify.
void TMxFont::CopyValues(const TMxFont& other) {
  Charset = other.Charset;
  Color = other.Color;
  Height = other.Height;
  Name = other.Name;
  Pitch = other.Pitch;
  Style = other.Style;
}

// OnChange is not compared: fonts with equal values but different holders compare equal.
bool TMxFont::operator==(const TMxFont& other) const {
  return Charset == other.Charset && Color == other.Color && Height == other.Height &&
         Name == other.Name && Pitch == other.Pitch && Style == other.Style;
}

// Height is negative pixels at 96 dpi: -11 gives 11 * 72 / 96 = 8.25, rounded to 8; -13 gives
// 9.75, rounded to 10.
int TMxFont::Size() const { return static_cast<int>(std::lround(-Height * 72.0 / 96.0)); }

void TMxFont::SetSize(int points) {
  // SetSize(8) gives 8 * 96 / 72 = 10.67, rounded to 11, so Height is -11 and Size() returns 8
  // again; the notice is raised even when Height does not change.
  Height = -static_cast<int>(std::lround(points * 96.0 / 72.0));
  if (OnChange) OnChange();
}

// The image as it is, also one a file could not hold; an empty source empties the copy,
// which a copy of the stored value would not.
void TMxPicture::Assign(const TPersistent* source) {
  auto* picture = dynamic_cast<const TMxPicture*>(source);
  if (!picture) {
    TPersistent::Assign(source);
    return;
  }
  ImageClass = picture->ImageClass;
  ImageBytes = picture->ImageBytes;
}

void TMxPicture::Clear() {
  ImageClass.clear();
  ImageBytes.clear();
}

void TMxPicture::DefineProperties(TFiler& filer) {
  // A short string with the image class, then the image file's bytes as they are.
  filer.DefineBinaryProperty(
      "Data",
      [this](std::span<const uint8_t> bytes) {
        // Cleared first, so a block that is rejected below leaves an empty picture rather than the
        // previous image.
        Clear();
        // The block needs the length byte plus that many name bytes: with bytes[0] = 7, the block
        // must have at least 8 bytes; exactly 8 gives an empty image.
        if (bytes.empty() || bytes[0] + 1u > bytes.size()) return;
        std::string cls(reinterpret_cast<const char*>(bytes.data() + 1), bytes[0]);
        // Any other class name leaves the picture empty.
        if (cls != "TBitmap" && cls != "TIcon" && cls != "TMetafile" && cls != "TPngImage") return;
        ImageClass = cls;
        // The image bytes are everything after the length byte and the name.
        ImageBytes.assign(bytes.begin() + 1 + bytes[0], bytes.end());
      },
      [this](std::vector<uint8_t>& out) {
        // Mirrors the reader: length byte, class name, image bytes. The last argument below writes
        // the block only when there are both image bytes and a class name.
        out.push_back(static_cast<uint8_t>(ImageClass.size()));
        out.insert(out.end(), ImageClass.begin(), ImageClass.end());
        out.insert(out.end(), ImageBytes.begin(), ImageBytes.end());
      },
      !Empty() && !ImageClass.empty());
}

// --- parameters ---

TMxParam::TMxParam(TMxItem* owner)
    : TMxItem(owner), VarVal(std::make_unique<TMxParamValueList>(this)) {}

// Each byte outside the listed ASCII ranges is dropped, accented letters included: "Date de fin-1"
// gives "Datedefin1". A name made only of such characters gives an empty string.
std::string TMxParam::SQLName() const {
  std::string out;
  for (char c : GetName())
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
      out += c;
  return out;
}

// --- prompt controls ---

TMxParamControl::TMxParamControl(TMxItem* owner) : TMxItem(owner) {
  // Bound once here; CopyValues never touches OnChange, so assigning another font into font_ keeps
  // this binding.
  font_.OnChange = [this] { Changed(); };
}

// Through SetValue this raises Changed before the base teardown, unless the kind is already
// ckNone.
void TMxParamControl::Destroying() {
  SetKind(ckNone);
  TMxItem::Destroying();
}

void TMxParamControl::SetKind(TDlgControlKind value) { SetValue(kind_, value); }

// Always notifies, even when the strings are the same, unlike the SetValue setters.
void TMxParamControl::SetValues(const TStrings& value) {
  values_.Assign(&value);
  Changed();
}

void TMxParamControl::SetCaption(const std::string& value) { SetValue(caption_, value); }
void TMxParamControl::SetCaptionAlign(TCaptionAlign value) { SetValue(captionAlign_, value); }

void TMxParamControl::SetParamName(const std::string& value) {
  if (value == paramName_) return;
  // With caption and parameter both "Client", renaming the parameter to "Customer" makes the
  // caption "Customer". A caption such as "Nom du client" stays, and an empty old name never
  // touches the caption. Both changes raise one notice.
  if (caption_ == paramName_ && !paramName_.empty()) caption_ = value;
  paramName_ = value;
  Changed();
}

void TMxParamControl::SetDesignX(int value) { SetValue(designX_, value); }
void TMxParamControl::SetDesignY(int value) { SetValue(designY_, value); }
void TMxParamControl::SetDesignW(int value) { SetValue(designW_, value); }
void TMxParamControl::SetDesignH(int value) { SetValue(designH_, value); }

void TMxParamControl::SetFont(const TMxFont& value) {
  font_.Assign(&value);  // the font's own change event notifies
}

void TMxParamControl::SetTableId(int value) { SetValue(tableId_, value); }
void TMxParamControl::SetFieldName(const std::string& value) { SetValue(fieldName_, value); }
void TMxParamControl::SetFieldFullName(const std::string& value) {
  SetValue(fieldFullName_, value);
}
void TMxParamControl::SetAllowMultiSelect(bool value) { SetValue(allowMultiSelect_, value); }

void TMxParamControl::SetPicture(const TMxPicture& value) {
  // Always notifies, like SetValues.
  picture_.Assign(&value);
  Changed();
}

// Not the published order: the geometry is copied without notice, then every other
// property through its setter in this order, each notifying the control's window.
void TMxParamControl::Assign(const TPersistent* source) {
  // A null source throws EConvertError naming this class.
  if (!source) throw EConvertError(TranslateFormat("Cannot assign NIL to %s", ClassName()));
  const auto& s = SourceAs<TMxParamControl>(source);
  AnswerType = s.AnswerType;  // first: the views the setters notify read it
  SetId(s.Id());
  SetName(s.StoredName());
  designX_ = s.designX_;
  designY_ = s.designY_;
  designW_ = s.designW_;
  designH_ = s.designH_;
  // SetValues and SetPicture always notify, SetFont notifies through the font's event, and the
  // rest notify only on a real change. Answers is not copied.
  SetKind(s.kind_);
  SetFont(s.font_);
  SetValues(s.values_);
  SetCaption(s.caption_);
  SetCaptionAlign(s.captionAlign_);
  SetParamName(s.paramName_);
  SetTableId(s.tableId_);
  SetFieldName(s.fieldName_);
  SetFieldFullName(s.fieldFullName_);
  SetAllowMultiSelect(s.allowMultiSelect_);
  SetPicture(s.picture_);
}

TMxParamControl* TMxParamControlList::FindControlFor(const std::string& paramName) const {
  TMxParamControl* first = nullptr;
  for (TMxParamControl* control : *this) {
    // Names compare without regard to case.
    if (control->Kind() == ckLabel || !SameText(control->ParamName(), paramName)) continue;
    // A bound control with answers is returned at once, even when an earlier bound control has
    // none.
    if (!control->Answers.Empty()) return control;
    if (!first) first = control;
  }
  // Null when no non-label control is bound to the name.
  return first;
}

bool TMxParamControlList::PromptValues(TMxDataModel* model, const std::string& caption, bool test) {
  const TPromptHandler& prompt = Services().Prompt;
  // Without an installed handler nothing is shown.
  if (!prompt) return false;
  return prompt(model, caption, *this, test);
}

}  // namespace sorbelin
