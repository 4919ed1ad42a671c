/*
 * Maps each prompt control kind to a row of one constant table giving its untranslated name, which
 * entries of Values it uses and a byte of property flags. Every public function goes through
 * Describe, which falls back to the ckNone row for any value past the table. Each KindHas*
 * predicate tests one bit of that byte.
 */
#include "datamodel/MxParamKinds.h"

#include <iterator>

namespace sorbelin {
namespace {

// One row per kind; rows must stay in the order of the TDlgControlKind enumerators, since the kind
// itself is the index.
struct TKindDescription {
  const char* Name;
  TParamValueType ValueType;
  uint8_t Flags;
};

// Indexed by TDlgControlKind.
constexpr TKindDescription kKinds[] = {
    {"", vtNone, kfOwnCaption},
    {"Texte", vtNone, kfCaption | kfOwnCaption | kfFont},
    {"Saisie", vtOne, kfParameter | kfCaption | kfFont},
    {"Liste", vtAll, kfParameter | kfCaption | kfFont},
    {"Combo", vtAll, kfParameter | kfCaption},
    {"Choix", vtTwo, kfParameter | kfCaption | kfOwnCaption | kfFont},
    {"Option", vtOne, kfParameter | kfCaption | kfOwnCaption | kfFont},
    {"Cadre", vtNone, kfOwnCaption},
    {"Image", vtNone, kfOwnCaption | kfPicture},
};

// A kind read from a damaged file may lie outside the table: it is described as ckNone.
const TKindDescription& Describe(TDlgControlKind kind) {
  auto index = static_cast<size_t>(kind);
  // A negative kind converts to a huge size_t and falls back as well; the fallback row has an
  // empty name, vtNone and only kfOwnCaption.
  return index < std::size(kKinds) ? kKinds[index] : kKinds[0];
}

}  // namespace

const char* ControlKindName(TDlgControlKind kind) { return Describe(kind).Name; }
TParamValueType KindValueType(TDlgControlKind kind) { return Describe(kind).ValueType; }
uint8_t KindFlags(TDlgControlKind kind) { return Describe(kind).Flags; }

// For example ckListBox has flags 1|2|8 = 11: 11 & kfFont is 8, so it has a font, while 11 &
// kfPicture is 0.
bool KindHasParameter(TDlgControlKind kind) { return (KindFlags(kind) & kfParameter) != 0; }
bool KindHasCaption(TDlgControlKind kind) { return (KindFlags(kind) & kfCaption) != 0; }
bool KindHasOwnCaption(TDlgControlKind kind) { return (KindFlags(kind) & kfOwnCaption) != 0; }
bool KindHasFont(TDlgControlKind kind) { return (KindFlags(kind) & kfFont) != 0; }
bool KindHasPicture(TDlgControlKind kind) { return (KindFlags(kind) & kfPicture) != 0; }

}  // namespace sorbelin
