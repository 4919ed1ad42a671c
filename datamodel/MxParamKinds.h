// What each kind of prompt control shows and which properties apply to it: the one table
// the design surface, the properties dialog and the prompt window all read.
#pragma once

#include <cstdint>

#include "datamodel/MxParams.h"

namespace sorbelin {

// Which values a kind of control takes from its Values list.
enum TParamValueType {
  vtNone,  // no values
  vtOne,   // one initial value: the first of Values
  vtTwo,   // a check box: the first value when unchecked, the second when checked
  vtAll,   // a list to choose from, typed by the author or read from a field
};

// Flag bits of a kind (one byte, as stored in the kinds table).
enum TParamKindFlag : uint8_t {
  kfParameter = 1,   // must be bound to a parameter
  kfCaption = 2,     // the Caption property applies
  kfOwnCaption = 4,  // shows its caption itself: no caption label, no alignment
  kfFont = 8,        // the Font property applies
  kfPicture = 16,    // the Picture property applies
};

// The untranslated name of a kind ("Texte", "Saisie"...); empty for ckNone.
const char* ControlKindName(TDlgControlKind kind);
TParamValueType KindValueType(TDlgControlKind kind);
uint8_t KindFlags(TDlgControlKind kind);

bool KindHasParameter(TDlgControlKind kind);
bool KindHasCaption(TDlgControlKind kind);
bool KindHasOwnCaption(TDlgControlKind kind);
bool KindHasFont(TDlgControlKind kind);
bool KindHasPicture(TDlgControlKind kind);

}  // namespace sorbelin
