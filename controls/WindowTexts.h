// The translation of a window's texts when it is built: every text beginning with the
// marker "|" is looked up in the dictionary without it (localisation/LangClient.h), any
// other text stays as written. Every window of every folder calls TranslateWidgetTexts
// once, at the end of its construction.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace sorbelin {

// The window and everything it holds: window titles, label, button and group box texts,
// tab and tool box titles, menu titles and actions (text, tooltip, status text), the
// entries of combo boxes, list, tree and table widgets, placeholder texts, tooltips and
// status texts of widgets. A tooltip of two parts, "tooltip|status text", gives the
// tooltip and, when the control has none, its status-line text; a second part beginning
// with "*" is instead the short caption of a tool-bar action shown with large icons.
// Call it once per window: a translated text is no longer marked, save one whose
// translation begins with the marker itself (the key "|").
void TranslateWidgetTexts(QWidget& window);

// One window text: "|Annuler" gives Cancel in English, "||" looks up the key "|", "|"
// alone gives an empty text. Without a translation component in the module (a tool, a
// test) the marker is only removed, as when the dictionary library is missing.
QString TranslatedWindowText(const QString& text);
// The same for a text of the core (UTF-8), as the dialogs build their captions.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }
inline QString WindowText(std::string_view text) { return TranslatedWindowText(ToQString(text)); }

// The parts of a hint "tooltip|status text" or "tooltip|*short caption".
struct THint {
  QString ToolTip;
  QString StatusTip;
  QString ShortCaption;
};
THint SplitHint(const QString& hint);

}  // namespace sorbelin
