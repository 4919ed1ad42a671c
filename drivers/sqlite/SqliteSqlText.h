// Table references of the system's SQL, rewritten before SQLite sees a statement.
//
// The query engine names a table of another database ":ALIAS:TABLE" and a table file of a
// directory "dir/TABLE.EXT" (quoted or not), and the tables of the statement's own
// database by their bare name. One SQLite session holds every database as an attached
// schema, so each of these becomes a schema-qualified name; a bare name must be qualified
// too, or SQLite would look it up in every attached database in turn. The rewrite is
// lexical: strings, quoted identifiers and comments are copied untouched, and only names
// in table positions (after FROM, JOIN, INTO, UPDATE and between the tables of a FROM
// list) are treated as tables.
#pragma once

#include <string>
#include <string_view>

namespace sorbelin {

// How the rewrite asks about the names it meets; each answer is SQL text, or empty text
// to keep the name as written. Names are given without their quotes.
class TSqlNameResolver {
 public:
  virtual ~TSqlNameResolver() = default;
  // ":ALIAS:TABLE", in any position.
  virtual std::string AliasTable(const std::string& alias, const std::string& table) = 0;
  // "dir/TABLE.EXT" (the path as written) in a table position.
  virtual std::string DirectoryTable(const std::string& path) = 0;
  // A bare name in a table position (not a common table expression, not a function).
  virtual std::string LocalTable(const std::string& name) = 0;
  // "QUALIFIER.NAME" in a table position.
  virtual std::string QualifiedTable(const std::string& qualifier, const std::string& name) = 0;
};

struct TTranslatedSql {
  std::string Text;
  bool HadViewHeader = false;  // the statement started with CREATE [TEMP] VIEW name
};

// Rewrites the table references of `sql`. When `viewHeader` is not empty and the
// statement starts with "CREATE [TEMP|TEMPORARY] VIEW [IF NOT EXISTS] name", that part
// is replaced by `viewHeader`.
TTranslatedSql TranslateTableRefs(std::string_view sql, TSqlNameResolver& resolver,
                                  const std::string& viewHeader = {});

// True when the statement starts with CREATE [TEMP|TEMPORARY] VIEW.
bool StartsWithViewHeader(std::string_view sql);

// "name" with embedded double quotes doubled: an identifier SQLite takes as written.
std::string QuoteIdentifier(std::string_view name);

}  // namespace sorbelin
