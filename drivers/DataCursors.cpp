#include "drivers/DataCursors.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// Kept rows: at most this many, and about this many bytes.
constexpr size_t kMaxWindowRows = 1024;
constexpr size_t kMinWindowRows = 16;
constexpr size_t kWindowBytes = 4 << 20;

[[noreturn]] void RaiseClosed() {
  throw EMxException(
      Translate("Impossible d'effectuer cette opération sur un jeu de données fermé"));
}

// A bookmark of a statement cursor: the row number, and who made it.
struct TRowMark {
  const void* Tag;
  const TStreamingCursor* Owner;
  long long Row;
};
const char kRowMarkTag = 0;

// Reads the words of a view header; every step moves past blanks first.
class THeaderReader {
 public:
  explicit THeaderReader(const std::string& text) : text_(text) {}
  bool Word(const char* word) {
    Blanks();
    size_t length = std::strlen(word);
    if (pos_ + length > text_.size() || !SameTextAscii(text_.substr(pos_, length), word))
      return false;
    if (pos_ + length < text_.size() && IsNameChar(text_[pos_ + length])) return false;
    pos_ += length;
    return true;
  }
  // A name, quoted or not (possibly schema.name).
  bool Name() {
    Blanks();
    size_t start = pos_;
    while (pos_ < text_.size()) {
      if (text_[pos_] == '"' || text_[pos_] == '[' || text_[pos_] == '`') {
        char close = text_[pos_] == '[' ? ']' : text_[pos_];
        size_t end = text_.find(close, pos_ + 1);
        if (end == std::string::npos) return false;
        pos_ = end + 1;
      } else if (IsNameChar(text_[pos_]) || text_[pos_] == '.') {
        ++pos_;
      } else {
        break;
      }
    }
    return pos_ > start;
  }
  // A parenthesised list of column names, when there is one.
  bool OptionalColumns() {
    Blanks();
    if (pos_ >= text_.size() || text_[pos_] != '(') return true;
    for (++pos_; pos_ < text_.size(); ++pos_) {
      char c = text_[pos_];
      if (c == '"') {
        size_t end = text_.find('"', pos_ + 1);
        if (end == std::string::npos) return false;
        pos_ = end;
      } else if (c == ')') {
        ++pos_;
        return true;
      }
    }
    return false;
  }
  std::string Rest() const { return TrimLeft(text_.substr(pos_)); }

 private:
  static bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  void Blanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

// Reading the statement again from its start must change nothing: only queries are run
// again (a text beginning with a comment or a parenthesis is looked at past them).
bool IsQueryText(const std::string& sql) {
  size_t i = 0;
  for (;;) {
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
      ++i;
    if (sql.compare(i, 2, "--") == 0) {
      i = sql.find('\n', i);
      if (i == std::string::npos) return false;
    } else if (sql.compare(i, 2, "/*") == 0) {
      i = sql.find("*/", i + 2);
      if (i == std::string::npos) return false;
      i += 2;
    } else {
      break;
    }
  }
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  std::string word = UpperCaseAscii(sql.substr(i, end - i));
  return word == "SELECT" || word == "WITH" || word == "VALUES";
}

std::string PlainQueryText(const std::string& sql) {
  THeaderReader reader(sql);
  if (!reader.Word("CREATE")) return sql;
  if (reader.Word("OR") && !reader.Word("REPLACE")) return sql;
  if (!reader.Word("TEMPORARY")) reader.Word("TEMP");
  if (!reader.Word("VIEW")) return sql;
  if (reader.Word("IF") && !(reader.Word("NOT") && reader.Word("EXISTS"))) return sql;
  if (!reader.Name() || !reader.OptionalColumns() || !reader.Word("AS")) return sql;
  return reader.Rest();
}

std::string StatementLines(const uint8_t* sql, size_t sqlSize) {
  TStringList lines;
  BufferToStrings(sql, sqlSize, lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string StatementText(const uint8_t* sql, size_t sqlSize) {
  return PlainQueryText(StatementLines(sql, sqlSize));
}

std::string WithoutStatementEnd(std::string sql) {
  while (!sql.empty() &&
         (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';'))
    sql.pop_back();
  return sql;
}

// --- TStreamingCursor ---

void TStreamingCursor::CheckOpen() const {
  if (!Active()) RaiseClosed();
}

void TStreamingCursor::ReadFirstRow() {
  if (Step(false)) {
    pos_ = 0;
    bof_ = true;
    eof_ = false;
  }
}

void TStreamingCursor::HasNoResult() {
  count_ = 0;
  statementHasRow_ = false;
  statementDone_ = true;
}

void TStreamingCursor::ForgetRows() {
  window_.clear();
  windowOn_ = false;
  windowCount_ = 0;
  statementHasRow_ = false;
  pos_ = -1;
  bof_ = eof_ = true;
}

bool TStreamingCursor::Step(bool keep) {
  // a statement is never read past its end: some engines would start it again
  if (statementDone_) return false;
  bool read;
  {
    TScopeFailure stop([this] {
      statementHasRow_ = false;
      statementDone_ = true;  // a failed statement is not read further
    });
    // every row read is a point where an interrupted run stops, whoever reads
    CheckInterrupt();
    read = FetchRow();
  }
  if (!read) {
    statementHasRow_ = false;
    statementDone_ = true;
    count_ = statementRow_ + 1;
    return false;
  }
  ++statementRow_;
  statementHasRow_ = true;
  if (keep) KeepStatementRow();
  return true;
}

void TStreamingCursor::Restart() {
  if (!rerunnable_)
    throw EMxException(Translate("Ce résultat ne peut pas être relu depuis son début"));
  RunAgain();
  statementRow_ = -1;
  statementHasRow_ = false;
  statementDone_ = false;
}

bool TStreamingCursor::InWindow(long long row) const {
  return windowCount_ > 0 && row >= windowFirst_ &&
         row < windowFirst_ + static_cast<long long>(windowCount_);
}

void TStreamingCursor::EnableWindow() {
  if (windowOn_) return;
  // the row at hand gives the measure of the rows to keep
  size_t rowBytes = 64;
  for (size_t i = 0; i < defs_.size(); ++i)
    rowBytes += 32 + (statementHasRow_ ? RowText(static_cast<int>(i)).size() : 0);
  windowSize_ = std::clamp(kWindowBytes / rowBytes, kMinWindowRows, kMaxWindowRows);
  window_.assign(windowSize_, std::vector<std::string>(defs_.size()));
  windowHead_ = 0;
  windowCount_ = 0;
  windowOn_ = true;
  if (statementHasRow_) KeepStatementRow();
}

void TStreamingCursor::KeepStatementRow() {
  long long row = statementRow_;
  if (InWindow(row)) return;
  size_t slot;
  if (windowCount_ > 0 && row == windowFirst_ + static_cast<long long>(windowCount_)) {
    if (windowCount_ < windowSize_) {
      slot = (windowHead_ + windowCount_) % windowSize_;
      ++windowCount_;
    } else {  // the oldest row makes room
      slot = windowHead_;
      windowHead_ = (windowHead_ + 1) % windowSize_;
      ++windowFirst_;
    }
  } else {
    windowHead_ = 0;
    windowFirst_ = row;
    windowCount_ = 1;
    slot = 0;
  }
  std::vector<std::string>& values = window_[slot];
  for (size_t i = 0; i < values.size(); ++i) values[i] = RowText(static_cast<int>(i));
}

bool TStreamingCursor::Locate(long long row) {
  if (row < 0) return false;
  if (count_ >= 0 && row >= count_) return false;
  if (statementHasRow_ && statementRow_ == row) return true;
  if (InWindow(row)) return true;
  if (row <= statementRow_ || statementDone_) {
    // Whoever comes back once is likely to come back again: keep rows from now on.
    if (row > 0) EnableWindow();
    Restart();
  }
  long long keepFrom = row - static_cast<long long>(windowSize_) + 1;
  while (statementRow_ < row)
    if (!Step(windowOn_ && statementRow_ + 1 >= keepFrom)) return false;
  return true;
}

std::string TStreamingCursor::FieldText(int index) {
  // a closed cursor has no current row (Close forgets the rows): no call to Active() on
  // this path, which runs for every value of a dump
  if (index < 0 || static_cast<size_t>(index) >= defs_.size() || pos_ < 0) return {};
  if (statementHasRow_ && statementRow_ == pos_) return RowText(index);
  if (!InWindow(pos_) && !Locate(pos_)) return {};
  if (statementHasRow_ && statementRow_ == pos_) return RowText(index);
  return window_[(windowHead_ + static_cast<size_t>(pos_ - windowFirst_)) % windowSize_][index];
}

bool TStreamingCursor::RawValue(int index, TEngineValue& value) {
  // only the statement's own row: a row kept in the window is kept as text
  if (index < 0 || static_cast<size_t>(index) >= defs_.size() || pos_ < 0) return false;
  return statementHasRow_ && statementRow_ == pos_ && RowRaw(index, value);
}

std::string TStreamingCursor::RawText(int index, const TEngineValue& value) const {
  if (index < 0 || static_cast<size_t>(index) >= defs_.size()) return {};
  return RawDisplayText(value, defs_[static_cast<size_t>(index)].DataType);
}

int TStreamingCursor::FieldDisplayWidth(int index) {
  if (index < 0 || static_cast<size_t>(index) >= defs_.size()) return 0;
  return DisplayWidthOf(defs_[index]);
}

void TStreamingCursor::First() {
  CheckOpen();
  bof_ = true;
  if (pos_ < 0 || !Locate(0)) {
    eof_ = true;
    return;
  }
  pos_ = 0;
  eof_ = false;
}

void TStreamingCursor::Last() {
  CheckOpen();
  if (pos_ < 0) {
    bof_ = eof_ = true;
    return;
  }
  EnableWindow();  // the last rows stay readable, for the moves back that usually follow
  if (count_ < 0) {
    if (statementDone_) Restart();
    while (Step(true)) {
    }
  }
  if (count_ > 0 && Locate(count_ - 1)) pos_ = count_ - 1;
  bof_ = false;
  eof_ = true;
}

void TStreamingCursor::MoveBy(int distance) {
  CheckOpen();
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return;
  bof_ = eof_ = false;
  if (pos_ < 0) {
    bof_ = eof_ = true;
    return;
  }
  long long target = pos_ + distance;
  if (distance > 0) {
    if (Locate(target)) {
      pos_ = target;
    } else {  // past the end: the last row stays current
      if (count_ > 0) pos_ = count_ - 1;
      eof_ = true;
    }
    return;
  }
  if (target < 0) {  // before the first row: the first one becomes current
    target = 0;
    bof_ = true;
  }
  if (Locate(target)) pos_ = target;
}

TBookmark TStreamingCursor::GetBookmark() {
  CheckOpen();
  return std::make_shared<TRowMark>(TRowMark{&kRowMarkTag, this, pos_});
}

void TStreamingCursor::GotoBookmark(const TBookmark& bookmark) {
  CheckOpen();
  const auto* mark = static_cast<const TRowMark*>(bookmark.get());
  if (!mark || mark->Tag != &kRowMarkTag || mark->Owner != this)
    throw EMxException(Translate("Signet incorrect"));
  if (mark->Row < 0) return;
  if (!Locate(mark->Row)) throw EMxException(Translate("Enregistrement introuvable"));
  pos_ = mark->Row;
  bof_ = eof_ = false;
}

int TStreamingCursor::RecordCount() {
  CheckOpen();
  if (count_ < 0) count_ = CountAllRows();
  return static_cast<int>(std::min<long long>(count_, INT_MAX));
}

// --- TTableCursor ---

int TTableCursor::FieldDisplayWidth(int index) {
  if (index < 0 || static_cast<size_t>(index) >= defs_.size()) return 0;
  return DisplayWidthOf(defs_[index]);
}

void TTableCursor::Closed() { RaiseClosed(); }

}  // namespace sorbelin
