/*
 * Implements the string lists. Each TStrings method that takes an index checks it and throws
 * EListError, and each change ends in Changed, which calls OnChange only while no BeginUpdate is
 * open. SetText, Assign, reading from a filer and SplitString wrap their work in one update so
 * that listeners hear once. TConcatStringList grows lines through Strings, SetStrings, Add and
 * Insert up to kMaxLine, counted in UTF-8 characters.
 */
#include "framework/MxTypes.h"

#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TStrings) {}
MX_PUBLISH(TStringList) {}
MX_PUBLISH(TConcatStringList) {}

namespace {
// Every index check below raises this; the format is translated before the index is put into it.
[[noreturn]] void IndexError(int index) {
  throw EListError(TranslateFormat("Indice de liste hors limites (%d)", index));
}
}  // namespace

TStrings::TStrings(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) lines_.push_back({line, nullptr});
}

const std::string& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return lines_[index].text;
}

void TStrings::SetStrings(int index, const std::string& text) {
  if (index < 0 || index >= Count()) IndexError(index);
  lines_[index].text = text;
  Changed();
}

TObject* TStrings::Objects(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return lines_[index].object;
}

void TStrings::SetObjects(int index, TObject* object) {
  if (index < 0 || index >= Count()) IndexError(index);
  lines_[index].object = object;
  Changed();
}

int TStrings::AddObject(const std::string& text, TObject* object) {
  lines_.push_back({text, object});
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int index, const std::string& text) {
  // Count() itself is accepted here, so Insert(Count(), text) appends; the other checks stop at
  // Count() - 1.
  if (index < 0 || index > Count()) IndexError(index);
  lines_.insert(lines_.begin() + index, Line{text, nullptr});
  Changed();
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  lines_.erase(lines_.begin() + index);
  Changed();
}

// An empty list stays silent: a Clear that changes nothing sends no OnChange.
void TStrings::Clear() {
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

void TStrings::Exchange(int i, int j) {
  if (i < 0 || i >= Count()) IndexError(i);
  if (j < 0 || j >= Count()) IndexError(j);
  std::swap(lines_[i], lines_[j]);
  Changed();
}

int TStrings::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[i].text, text)) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (lines_[i].object == object) return i;
  return -1;
}

// Only lines holding '=' can match, and the name is the part before the first '=', so "a=b=c" has
// name "a" and value "b=c"; a bare "a" never matches.
int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[i].text;
    size_t equal = line.find('=');
    if (equal != std::string::npos && SameText(std::string_view(line).substr(0, equal), name))
      return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  // An absent name and a name with an empty value both give an empty string.
  return index < 0 ? std::string() : ValueFromIndex(index);
}

// SetValue("Lang", "") deletes a Lang line if there is one; SetValue("lang", "FR") over "Lang=EN"
// rewrites the line as "lang=FR", with the caller's spelling of the name.
void TStrings::SetValue(std::string_view name, const std::string& value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line = std::string(name) + "=" + value;
  if (index < 0)
    Add(line);
  else
    SetStrings(index, line);
}

std::string TStrings::Names(int index) const {
  const std::string& line = Strings(index);
  size_t equal = line.find('=');
  return equal == std::string::npos ? std::string() : line.substr(0, equal);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  size_t equal = line.find('=');
  return equal == std::string::npos ? std::string() : line.substr(equal + 1);
}

std::string TStrings::Text() const {
  std::string text;
  for (const Line& line : lines_) {
    text += line.text;
    text += "\r\n";
  }
  return text;
}

// For "a\r\nb\n", "a" ends at the CR, the LF after it is skipped, and "b" ends at the last LF,
// giving ["a", "b"]. A final break adds no empty line, "a\n\nb" keeps its empty middle line, and
// objects are dropped.
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines_.push_back({std::string(text.substr(start, end - start)), nullptr});
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  // The open update swallows this; the notification comes from EndUpdate when this is the
  // outermost update.
  Changed();
  EndUpdate();
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const Line& line : lines_) out.push_back(line.text);
  return out;
}

// An unmatched EndUpdate at zero does nothing; reaching zero always notifies, even if nothing
// changed in between.
void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TStrings::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange();
}

// The Line structs are copied with their object pointers, so both lists point at the same objects;
// sources that are not TStrings go to the base Assign.
void TStrings::Assign(const TPersistent* source) {
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    if (strings == this) return;
    BeginUpdate();
    lines_ = strings->lines_;
    Changed();
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
  // A list without lines writes no entry at all.
  filer.DefineProperty(
      "Strings",
      [this](TMxReader& reader) {
        BeginUpdate();
        lines_.clear();
        reader.ReadListBegin();
        while (!reader.EndOfList()) lines_.push_back({reader.ReadString(), nullptr});
        reader.ReadListEnd();
        Changed();
        EndUpdate();
      },
      [this](TMxWriter& writer) {
        writer.WriteListBegin();
        for (const Line& line : lines_) writer.WriteString(line.text);
        writer.WriteListEnd();
      },
      !lines_.empty());
}

// --- growing lines ---

void TConcatStringList::AppendText(const std::string& text) {
  if (Empty()) {
    Add(text);
    return;
  }
  int last = Count() - 1;
  const std::string& line = Strings(last);
  // A last line of 250 characters takes a 5-character text in place (255), but a 6-character text
  // starts a new line.
  if (Utf8Length(line) + Utf8Length(text) <= kMaxLine)
    SetStrings(last, line + text);
  else
    Add(text);
}

void TConcatStringList::InsertText(int index, const std::string& text) {
  // On an empty list the index is ignored; otherwise Strings checks it, so it must name an
  // existing line.
  if (Empty()) {
    Add(text);
    return;
  }
  const std::string& line = Strings(index);
  if (Utf8Length(text) + Utf8Length(line) <= kMaxLine)
    SetStrings(index, text + line);
  else
    Insert(index, text);
}

void SplitString(std::string_view text, TStrings& list, std::string_view separators) {
  std::vector<std::string_view> separatorChars;
  // Separators are cut into whole UTF-8 characters, so a multi-byte separator matches as one
  // character, not byte by byte.
  for (size_t pos = 0; pos < separators.size();) {
    size_t length = Utf8CharLength(separators, pos);
    separatorChars.push_back(separators.substr(pos, length));
    pos += length;
  }
  list.BeginUpdate();
  list.Clear();
  std::string piece;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = Utf8CharLength(text, pos);
    std::string_view character = text.substr(pos, length);
    pos += length;
    bool isSeparator = false;
    for (std::string_view separator : separatorChars)
      if (separator == character) isSeparator = true;
    if (!isSeparator) {
      piece += character;
      continue;
    }
    // Runs of separators give no empty pieces: "a,,b;" with separators ",;" gives ["a", "b"].
    if (!piece.empty()) list.Add(piece);
    piece.clear();
  }
  if (!piece.empty()) list.Add(piece);
  list.EndUpdate();
}

}  // namespace sorbelin
