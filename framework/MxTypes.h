// Text lists of the whole system: TStrings (lines with attached objects, stored in files
// as a "Strings" value) and TConcatStringList, whose lines grow up to 255 characters and
// which holds SQL texts and criteria. The exception family lives in MxExceptions.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/MxExceptions.h"
#include "framework/MxPersistent.h"

namespace sorbelin {

class TStrings : public TPersistent {
  MX_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;
  TStrings(std::initializer_list<std::string> lines);
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void SetStrings(int index, const std::string& text);
  TObject* Objects(int index) const;
  void SetObjects(int index, TObject* object);
  int Add(const std::string& text) { return AddObject(text, nullptr); }
  int AddObject(const std::string& text, TObject* object);
  void Insert(int index, const std::string& text);
  void Delete(int index);
  void Clear();
  void Exchange(int i, int j);
  // Position of the first line equal to the text without regard to case, or -1.
  int IndexOf(std::string_view text) const;
  int IndexOfObject(const TObject* object) const;
  bool Empty() const { return lines_.empty(); }

  // Name=Value lines: names compared without regard to case.
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // Sets the value of a name; an empty value removes the line.
  void SetValue(std::string_view name, const std::string& value);
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;

  // All lines joined with line breaks ("\r\n" after each line, as text files hold them).
  std::string Text() const;
  // Replaces the content with the lines of a text (CR LF, LF or CR breaks).
  void SetText(std::string_view text);
  std::vector<std::string> ToVector() const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  std::function<void()> OnChange;  // called after each change outside updates

  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;

 protected:
  void Changed();

 private:
  struct Line {
    std::string text;
    TObject* object = nullptr;
  };
  std::vector<Line> lines_;
  int updateCount_ = 0;
};

// The platform's concrete string list.
class TStringList : public TStrings {
  MX_CLASS(TStringList, TStrings)
 public:
  using TStrings::TStrings;
};

// A list of text lines whose appending operations grow lines up to 255 characters.
class TConcatStringList : public TStringList {
  MX_CLASS(TConcatStringList, TStringList)
 public:
  using TStringList::TStringList;
  static constexpr size_t kMaxLine = 255;
  // Extends the last line with the text when the result stays within 255 characters,
  // else adds the text as a new line.
  void AppendText(const std::string& text);
  // Puts the text in front of line `index` when the result stays within 255 characters,
  // else inserts it as a line of its own before that line.
  void InsertText(int index, const std::string& text);
};

// Clears `list` and adds the pieces of `text` cut at every character of `separators`;
// empty pieces are dropped.
void SplitString(std::string_view text, TStrings& list, std::string_view separators);

}  // namespace sorbelin
