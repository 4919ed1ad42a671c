#include "controls/WindowTexts.h"

#include "framework/MxTranslate.h"

namespace sorbelin {

QString WindowText(std::string_view text) {
  if (text.empty() || text.front() != '|') return ToQString(text);
  text.remove_prefix(1);
  if (text.empty()) return {};
  return ToQString(Translate(text));
}

}  // namespace sorbelin
