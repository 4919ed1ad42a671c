// The texts windows show: captions marked with "|" are looked up in the dictionary when
// the window is built, other texts are shown as written; and the conversions between
// the core's UTF-8 texts and Qt's.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace sorbelin {

// A window text: "|Annuler" is the dictionary's text for "Annuler" ("||" looks up "|",
// "|" alone is empty); a text without the marker is returned as it stands.
QString WindowText(std::string_view text);

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace sorbelin
