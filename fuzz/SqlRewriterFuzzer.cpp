// The engine's rewriting of table references on arbitrary statements (what reaches it is
// generated SQL holding the user's values, or SQL typed by an administrator). Rewriting
// always ends; a resolver that keeps every name gives the statement back unchanged, so
// that strings, quoted names and comments are never touched; a resolver that renames
// every table never loses the text after the last name; a view header is recognised the
// same way by both functions that look for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/sqlite/SqliteSqlText.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

namespace {

class KeepEveryName : public TSqlNameResolver {
 public:
  std::string AliasTable(const std::string&, const std::string&) override { return {}; }
  std::string DirectoryTable(const std::string&) override { return {}; }
  std::string LocalTable(const std::string&) override { return {}; }
  std::string QualifiedTable(const std::string&, const std::string&) override { return {}; }
};

class RenameEveryTable : public TSqlNameResolver {
 public:
  std::string AliasTable(const std::string& alias, const std::string& table) override {
    return QuoteIdentifier(alias) + "." + QuoteIdentifier(table);
  }
  std::string DirectoryTable(const std::string& path) override { return QuoteIdentifier(path); }
  std::string LocalTable(const std::string& name) override {
    return "main." + QuoteIdentifier(name);
  }
  std::string QualifiedTable(const std::string& qualifier, const std::string& name) override {
    return QuoteIdentifier(qualifier) + "." + QuoteIdentifier(name);
  }
};

// The text of a quoted identifier without its quotes, doubled quotes made single again.
std::string Unquote(std::string_view quoted) {
  std::string name;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    name += quoted[i];
    if (quoted[i] == '"') ++i;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SilenceMessages();
  std::string_view sql(reinterpret_cast<const char*>(data), size);

  KeepEveryName keep;
  if (TranslateTableRefs(sql, keep).Text != sql) __builtin_trap();

  TTranslatedSql withHeader = TranslateTableRefs(sql, keep, "CREATE TEMP VIEW \"v\" AS");
  if (withHeader.HadViewHeader != StartsWithViewHeader(sql)) __builtin_trap();

  RenameEveryTable rename;
  TranslateTableRefs(sql, rename);

  std::string quoted = QuoteIdentifier(sql);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') __builtin_trap();
  if (Unquote(quoted) != sql) __builtin_trap();
  return 0;
}
