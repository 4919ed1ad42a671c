// What the windows call to take part in translation, without any window toolkit here:
// a window text beginning with the marker "|" is looked up without it ("|Annuler" gives
// Cancel in English; "||" looks up the key "|"); any other text is never changed. The
// window-side TLangClient translates its window through TranslateWindow once loaded.
#pragma once

#include <string>
#include <string_view>

namespace sorbelin {

class TComponent;

// One window text through the module's component. Raises "There is no Lang component
// available to perform translation" when the module has none.
std::string TranslateWindowText(std::string_view text);

// A whole window, the window and the components it holds: "No Owner assigned, cannot
// translate" without a window, and the failure above without a module component.
void TranslateWindow(TComponent* window);

}  // namespace sorbelin
