/*
 * Rewrites the table references of an SQL statement before SQLite sees it. TLexer cuts the text
 * into tokens that keep their offsets, and TTranslator walks them once, copying each token's
 * original text. It tracks whether the next name stands in a table position (after FROM, JOIN,
 * INTO or UPDATE, after a comma of a FROM list, or inside a parenthesized join) and hands such
 * names, alias references and paths to the resolver; an empty answer keeps the text as written.
 * Names of common table expressions are gathered beforehand so they are never resolved, and a
 * leading CREATE VIEW header can be swapped for one the caller supplies.
 */
#include "drivers/sqlite/SqliteSqlText.h"

#include <set>
#include <vector>

#include "framework/MxText.h"

namespace sorbelin {

namespace {

enum class TTokenKind {
  tkSpace,     // white space and comments
  tkString,    // '...'
  tkQuoted,    // "...", [...] or `...`
  tkWord,      // identifier, keyword or number
  tkAliasRef,  // :ALIAS:TABLE
  tkPath,      // dir/TABLE.EXT (only in table positions)
  tkPunct,     // any other single character
  tkEnd,
};

struct TToken {
  TTokenKind Kind = TTokenKind::tkEnd;
  // Half-open offsets into the statement, so Original copies the token exactly as written,
  // comments and quotes included.
  size_t Begin = 0, End = 0;
  std::string Value;  // word text, unquoted identifier, path; the character for tkPunct
  std::string Table;  // table part of an alias reference (Value holds the alias)
};

// Bytes from 0x80 up count as word characters, so a UTF-8 identifier stays one word; '$' does too.
bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u == '$' || u >= 0x80;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Characters that end a bare table reference (path or alias reference).
bool EndsReference(char c) { return IsSpace(c) || c == ',' || c == '(' || c == ')' || c == ';'; }

// Splits ":ALIAS:TABLE" into its parts.
bool SplitAliasRef(std::string_view text, std::string& alias, std::string& table) {
  // ":SALES:ORDERS" gives alias SALES and table ORDERS. "::T" (empty alias) and ":A:" (empty
  // table) are refused. Only the second colon is searched for, so the table part may hold more
  // colons or a path.
  if (text.size() < 4 || text[0] != ':') return false;
  size_t second = text.find(':', 1);
  if (second == std::string_view::npos || second == 1 || second + 1 >= text.size()) return false;
  alias = std::string(text.substr(1, second - 1));
  table = std::string(text.substr(second + 1));
  return true;
}

// Any slash or backslash makes a name a file reference such as "dir/TABLE.EXT".
bool LooksLikePath(std::string_view text) {
  return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

class TLexer {
 public:
  explicit TLexer(std::string_view sql) : sql_(sql) {}
  size_t Position() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }

  // The next token; a table position lets bare paths through as one token.
  TToken Next(bool tablePosition) {
    // Checks run in order: an alias reference is tried before a path, and a path before a word, so
    // "dir/T.DB" in a table position becomes one token instead of the word "dir" followed by
    // punctuation.
    TToken token;
    token.Begin = pos_;
    if (pos_ >= sql_.size()) {
      token.End = pos_;
      return token;
    }
    char c = sql_[pos_];
    // Comments are folded into the space token, so they pass through unchanged and never count as
    // significant.
    if (IsSpace(c) || StartsComment()) {
      SkipSpace();
      token.Kind = TTokenKind::tkSpace;
    } else if (c == '\'') {
      // A string literal keeps no Value; the translator only ever emits its original text.
      ReadQuoted('\'', '\'');
      token.Kind = TTokenKind::tkString;
    } else if (c == '"' || c == '`' || c == '[') {
      token.Value = ReadQuoted(c, c == '[' ? ']' : c);
      token.Kind = TTokenKind::tkQuoted;
    } else if (c == ':' && ReadAliasRef(token)) {
      token.Kind = TTokenKind::tkAliasRef;
    } else if (tablePosition && ReadPath(token)) {
      token.Kind = TTokenKind::tkPath;
    } else if (IsWordChar(c)) {
      while (pos_ < sql_.size() && IsWordChar(sql_[pos_])) ++pos_;
      token.Value = std::string(sql_.substr(token.Begin, pos_ - token.Begin));
      token.Kind = TTokenKind::tkWord;
    } else {
      ++pos_;
      token.Value = std::string(1, c);
      token.Kind = TTokenKind::tkPunct;
    }
    token.End = pos_;
    return token;
  }

  // The next token that is not space, without moving.
  TToken PeekSignificant(bool tablePosition) {
    // Restores the position, so a look ahead never consumes text.
    size_t saved = pos_;
    TToken token = Next(tablePosition);
    while (token.Kind == TTokenKind::tkSpace) token = Next(tablePosition);
    pos_ = saved;
    return token;
  }

 private:
  bool StartsComment() const {
    if (pos_ + 1 >= sql_.size()) return false;
    return (sql_[pos_] == '-' && sql_[pos_ + 1] == '-') ||
           (sql_[pos_] == '/' && sql_[pos_ + 1] == '*');
  }

  void SkipSpace() {
    while (pos_ < sql_.size()) {
      if (IsSpace(sql_[pos_])) {
        ++pos_;
      } else if (StartsComment() && sql_[pos_] == '-') {
        size_t end = sql_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
      } else if (StartsComment()) {
        size_t end = sql_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
      } else {
        break;
      }
    }
  }

  // Reads a quoted text whose closing quote is doubled inside; answers the content.
  std::string ReadQuoted(char open, char close) {
    std::string content;
    ++pos_;
    while (pos_ < sql_.size()) {
      char c = sql_[pos_++];
      if (c == close) {
        if (open != '[' && pos_ < sql_.size() && sql_[pos_] == close) {
          content += c;
          ++pos_;
          continue;
        }
        return content;
      }
      content += c;
    }
    return content;  // unterminated: SQLite will say so
  }

  // A reference runs up to white space, a comma, a parenthesis or a semicolon; dots and colons do
  // not end it, so "dir/T.DB AS x" ends at the space.
  size_t ReferenceEnd(size_t from) const {
    size_t end = from;
    while (end < sql_.size() && !EndsReference(sql_[end])) ++end;
    return end;
  }

  bool ReadAliasRef(TToken& token) {
    size_t end = ReferenceEnd(pos_);
    std::string alias, table;
    if (!SplitAliasRef(sql_.substr(pos_, end - pos_), alias, table)) return false;
    // Only the alias has to be made of word characters; the table part may hold anything up to the
    // end of the reference.
    for (char c : alias)
      if (!IsWordChar(c)) return false;
    token.Value = std::move(alias);
    token.Table = std::move(table);
    pos_ = end;
    return true;
  }

  bool ReadPath(TToken& token) {
    char c = sql_[pos_];
    // A quote or delimiter at the start means no bare path; quoted paths are resolved in
    // TableItem.
    if (c == '\'' || c == '"' || c == '`' || c == '[' || EndsReference(c)) return false;
    size_t end = ReferenceEnd(pos_);
    std::string_view text = sql_.substr(pos_, end - pos_);
    if (!LooksLikePath(text)) return false;
    token.Value = std::string(text);
    pos_ = end;
    return true;
  }

  std::string_view sql_;
  size_t pos_ = 0;
};

bool IsKeyword(const TToken& token, std::string_view keyword) {
  return token.Kind == TTokenKind::tkWord && SameTextAscii(token.Value, keyword);
}

bool IsPunct(const TToken& token, char c) {
  return token.Kind == TTokenKind::tkPunct && token.Value.size() == 1 && token.Value[0] == c;
}

bool IsName(const TToken& token) {
  return token.Kind == TTokenKind::tkWord || token.Kind == TTokenKind::tkQuoted;
}

// Names defined by common table expressions ("name [(columns)] AS ("), which a FROM list
// names like tables but which are no tables of any database.
std::set<std::string> CteNames(std::string_view sql) {
  // Scans the whole statement, not just a WITH clause: any name followed by an optional
  // parenthesized list and then AS ( counts. "WITH t(a) AS (SELECT 1) SELECT * FROM t" yields T;
  // names are upper-cased to match how TableItem looks them up.
  std::vector<TToken> tokens;
  TLexer lexer(sql);
  for (TToken token = lexer.Next(false); token.Kind != TTokenKind::tkEnd; token = lexer.Next(false))
    if (token.Kind != TTokenKind::tkSpace) tokens.push_back(std::move(token));
  std::set<std::string> names;
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!IsName(tokens[i])) continue;
    size_t next = i + 1;
    if (IsPunct(tokens[next], '(')) {  // column list
      // Depth becomes 1 on the list's '(' and the loop stops at its matching ')'; next then steps
      // past it. With unbalanced parentheses next runs to the end and the AS check fails.
      int depth = 0;
      for (; next < tokens.size(); ++next) {
        if (IsPunct(tokens[next], '(')) ++depth;
        if (IsPunct(tokens[next], ')') && --depth == 0) break;
      }
      ++next;
    }
    if (next + 1 < tokens.size() && IsKeyword(tokens[next], "AS")) {
      size_t body = next + 1;
      // Allows AS NOT MATERIALIZED ( and AS MATERIALIZED ( as well.
      if (IsKeyword(tokens[body], "NOT")) ++body;
      if (body < tokens.size() && IsKeyword(tokens[body], "MATERIALIZED")) ++body;
      if (body < tokens.size() && IsPunct(tokens[body], '('))
        names.insert(UpperCaseAscii(tokens[i].Value));
    }
  }
  return names;
}

// Start and end of "CREATE [TEMP|TEMPORARY] VIEW [IF NOT EXISTS] name", if the statement
// starts so.
bool FindViewHeader(std::string_view sql, size_t& begin, size_t& end) {
  // On success begin is the offset of CREATE and end lies just after the view name (with its
  // schema), so the span covers the whole header.
  TLexer lexer(sql);
  auto next = [&lexer]() {
    TToken token = lexer.Next(false);
    while (token.Kind == TTokenKind::tkSpace) token = lexer.Next(false);
    return token;
  };
  TToken token = next();
  if (!IsKeyword(token, "CREATE")) return false;
  begin = token.Begin;
  token = next();
  if (IsKeyword(token, "TEMP") || IsKeyword(token, "TEMPORARY")) token = next();
  if (!IsKeyword(token, "VIEW")) return false;
  token = next();
  if (IsKeyword(token, "IF")) {
    // When IF is not followed by NOT EXISTS the lexer goes back and IF itself is taken as the view
    // name.
    size_t saved = lexer.Position();
    TToken notToken = next(), existsToken = next();
    if (IsKeyword(notToken, "NOT") && IsKeyword(existsToken, "EXISTS"))
      token = next();
    else
      lexer.Seek(saved);
  }
  if (!IsName(token)) return false;
  end = token.End;
  // schema.name
  if (end < sql.size() && sql[end] == '.') {
    lexer.Seek(end + 1);
    TToken name = lexer.Next(false);
    if (IsName(name)) end = name.End;
  }
  return true;
}

class TTranslator {
 public:
  TTranslator(std::string_view sql, TSqlNameResolver& resolver)
      : sql_(sql), resolver_(resolver), lexer_(sql), cteNames_(CteNames(sql)) {}

  // The header check runs before every token; the header starts at the CREATE token, so the
  // position meets headerBegin exactly once and the original span is skipped. An npos begin never
  // matches.
  std::string Run(size_t headerBegin, size_t headerEnd, const std::string& header) {
    std::string out;
    out.reserve(sql_.size() + 64);
    levels_.assign(1, false);
    for (;;) {
      if (!header.empty() && lexer_.Position() == headerBegin) {
        out += header;
        lexer_.Seek(headerEnd);
      }
      TToken token = lexer_.Next(expectTable_);
      if (token.Kind == TTokenKind::tkEnd) break;
      out += Handle(token);
    }
    return out;
  }

 private:
  std::string Original(const TToken& token) const {
    return std::string(sql_.substr(token.Begin, token.End - token.Begin));
  }

  // Answers the text to append for the token; tkEnd never reaches here, because Run stops first.
  std::string Handle(const TToken& token) {
    switch (token.Kind) {
      case TTokenKind::tkSpace:
      case TTokenKind::tkString:
        return Original(token);
      case TTokenKind::tkAliasRef: {
        expectTable_ = false;
        std::string text = resolver_.AliasTable(token.Value, token.Table);
        return text.empty() ? Original(token) : text;
      }
      case TTokenKind::tkPath: {
        expectTable_ = false;
        std::string text = resolver_.DirectoryTable(token.Value);
        return text.empty() ? Original(token) : text;
      }
      case TTokenKind::tkQuoted:
        if (expectTable_) return TableItem(token);
        return Original(token);
      case TTokenKind::tkWord:
        // In a table position a clause keyword is treated as a keyword, not resolved as a table
        // name.
        if (expectTable_ && !IsClauseKeyword(token)) return TableItem(token);
        Keyword(token);
        return Original(token);
      case TTokenKind::tkPunct:
        Punctuation(token);
        return Original(token);
      case TTokenKind::tkEnd:
        break;
    }
    return {};
  }

  static bool IsClauseKeyword(const TToken& token) {
    static const char* const kKeywords[] = {"SELECT", "VALUES", "WITH", "WHERE", "GROUP",
                                            "ORDER",  "LIMIT",  "SET",  "ON",    "USING"};
    for (const char* keyword : kKeywords)
      if (IsKeyword(token, keyword)) return true;
    return false;
  }

  void Keyword(const TToken& token) {
    // FROM and JOIN mark the current parenthesis level as a FROM list, so a later comma at this
    // level expects another table. INTO and UPDATE expect a single table that may be followed by a
    // column list.
    if (IsKeyword(token, "FROM") || IsKeyword(token, "JOIN")) {
      levels_.back() = true;
      expectTable_ = true;
      columnsMayFollow_ = false;
    } else if (IsKeyword(token, "INTO") || IsKeyword(token, "UPDATE")) {
      expectTable_ = true;
      columnsMayFollow_ = true;
    } else {
      static const char* const kEnders[] = {"WHERE",  "GROUP", "HAVING",    "ORDER",  "LIMIT",
                                            "WINDOW", "UNION", "INTERSECT", "EXCEPT", "SELECT",
                                            "VALUES", "SET",   "RETURNING", "DEFAULT"};
      for (const char* ender : kEnders) {
        if (IsKeyword(token, ender)) {
          // Any of these ends the FROM list at this level, so later commas (such as GROUP BY a, b)
          // expect no table.
          levels_.back() = false;
          expectTable_ = false;
          return;
        }
      }
    }
  }

  void Punctuation(const TToken& token) {
    // In a table position, '(' followed by SELECT, WITH, VALUES or another '(' opens a subquery;
    // anything else opens a parenthesized join whose items are tables. "FROM (a JOIN b)" pushes
    // true and "FROM (SELECT ...)" pushes false. Outside a table position, as for function
    // arguments, it pushes false.
    if (IsPunct(token, '(')) {
      bool parenthesizedJoin = false;
      if (expectTable_) {
        TToken next = lexer_.PeekSignificant(true);
        parenthesizedJoin = !(IsKeyword(next, "SELECT") || IsKeyword(next, "WITH") ||
                              IsKeyword(next, "VALUES") || IsPunct(next, '('));
      }
      levels_.push_back(parenthesizedJoin);
      expectTable_ = parenthesizedJoin;
    } else if (IsPunct(token, ')')) {
      // The outermost level is never popped, so a stray ')' cannot empty the stack. After ')' an
      // alias or join keyword follows, not a table.
      if (levels_.size() > 1) levels_.pop_back();
      expectTable_ = false;
    } else if (IsPunct(token, ',')) {
      // A comma expects a table only inside a FROM list at this level, so "SELECT a, b" resolves
      // nothing.
      expectTable_ = levels_.back();
    } else if (IsPunct(token, ';')) {
      // A semicolon starts the next statement from a clean state.
      levels_.assign(1, false);
      expectTable_ = false;
    }
  }

  // A name in a table position: NAME, QUALIFIER.NAME, a table function NAME(...), or a
  // quoted alias reference or path.
  std::string TableItem(const TToken& first) {
    // Clears the table position before resolving, so only one name per position is taken.
    expectTable_ = false;
    if (first.Kind == TTokenKind::tkQuoted) {
      std::string alias, table;
      if (SplitAliasRef(first.Value, alias, table)) {
        std::string text = resolver_.AliasTable(alias, table);
        return text.empty() ? Original(first) : text;
      }
      if (LooksLikePath(first.Value)) {
        std::string text = resolver_.DirectoryTable(first.Value);
        return text.empty() ? Original(first) : text;
      }
    }
    size_t end = first.End;
    TToken second;
    // A qualifier counts only when a dot follows without space; the lexer is left just after the
    // last name read, which the look ahead below relies on.
    if (end < sql_.size() && sql_[end] == '.') {
      lexer_.Seek(end + 1);
      second = lexer_.Next(false);
      if (IsName(second))
        end = second.End;
      else
        second = TToken();
      lexer_.Seek(end);
    }
    std::string original(sql_.substr(first.Begin, end - first.Begin));
    // A name followed by '(' is a table-valued function and kept as written, except after INTO or
    // UPDATE, where the parentheses hold a column list.
    if (!columnsMayFollow_ && IsPunct(lexer_.PeekSignificant(false), '('))
      return original;  // a table-valued function
    std::string text;
    if (second.Kind != TTokenKind::tkEnd)
      text = resolver_.QualifiedTable(first.Value, second.Value);
    else if (!cteNames_.count(UpperCaseAscii(first.Value)))
      text = resolver_.LocalTable(first.Value);
    return text.empty() ? original : text;
  }

  std::string_view sql_;
  TSqlNameResolver& resolver_;
  TLexer lexer_;
  std::set<std::string> cteNames_;
  std::vector<bool> levels_;  // per parenthesis depth: inside a FROM list
  bool expectTable_ = false;
  bool columnsMayFollow_ = false;  // INSERT INTO t(columns): not a function call
};

}  // namespace

// Wraps the name in double quotes and doubles each embedded one: a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool StartsWithViewHeader(std::string_view sql) {
  size_t begin, end;
  return FindViewHeader(sql, begin, end);
}

// HadViewHeader tells the caller whether the statement began with a view header. A non-empty
// viewHeader replaces that header's span; an empty one, or a statement without a header, leaves
// the text as written.
TTranslatedSql TranslateTableRefs(std::string_view sql, TSqlNameResolver& resolver,
                                  const std::string& viewHeader) {
  TTranslatedSql result;
  size_t begin = std::string_view::npos, end = 0;
  result.HadViewHeader = FindViewHeader(sql, begin, end);
  TTranslator translator(sql, resolver);
  result.Text = translator.Run(result.HadViewHeader ? begin : std::string_view::npos, end,
                               result.HadViewHeader ? viewHeader : std::string());
  return result;
}

}  // namespace sorbelin
