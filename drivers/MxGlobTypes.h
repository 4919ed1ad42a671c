// The SQL syntax record that steps hold and driver operations receive by value, with the
// capability set of an SQL dialect.
#pragma once

#include <string>

#include "framework/MxPersistent.h"

namespace sorbelin {

MX_ENUM(TSQLCapabilities, scPrefixAsField, scLimitRows, scLimitTime, scQuoteTableName,
        scCalculatedSum, scCreateViews, scAgregateViews, scQuoteDates, scPrefixSourceField,
        scQuoteSourceField, scQuoteAsField);
using TSetSQLCapabilities = TSet<TSQLCapabilities>;

struct TSQLSyntaxProperties {
  std::string ConstantQuoter;
  std::string FieldQuoter;
  std::string SQLStringConcatOperator;  // at most 5 characters
  std::string SQLDateEditor;
  std::string SQLDateFormater;
  TSetSQLCapabilities SQLCapabilities;
  std::string SQLLimitRowsSyntax;
  int32_t SQLLimitRowCount = 0;
};

}  // namespace sorbelin
