// Text tables: a .TXT file of delimited rows and a schema file beside it (.SCH) that
// names and types the fields. The format is the system's own: the schema is a settings
// file with a [Table] section (CharSet=1252, Separator, Quote, Fields=n and one line
// "FieldN=NAME,TYPE,WIDTH,DECIMALS" per field, TYPE among CHAR, MEMO, INTEGER, NUMBER,
// DATE, TIMESTAMP and BOOL); each row is one line (CR LF) of values separated by the
// separator: texts, dates and times quoted (the quote doubled inside, line breaks kept),
// numbers as written, logicals T or F, and NULL as nothing at all (an empty text is "").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/tablefiles/TableFiles.h"

namespace sorbelin {

struct TTextField {
  std::string Name;
  std::string Type;  // CHAR, MEMO, INTEGER, NUMBER, DATE, TIMESTAMP, BOOL
  int Width = 0;
  int Decimals = 0;
};

struct TTextSchema {
  std::string FileName;  // for messages
  char Separator = ',';
  char Quote = '"';
  std::vector<TTextField> Fields;
};

// The schema file beside a text table: the same name with ".SCH" (in the case of the
// extension).
std::string TextSchemaFileName(const std::string& tableFileName);
// Reads and checks a schema file; raises naming it when it is missing or wrong.
TTextSchema ReadTextSchema(const std::string& schemaFileName);
std::unique_ptr<TLocalTableReader> OpenTextTable(TTextSchema schema,
                                                 std::unique_ptr<TTableBytes> data);

// Writes the planned rows (PlanDump done) and their schema file.
void WriteTextTable(const std::string& fileName, TDumpRows& rows);

}  // namespace sorbelin
