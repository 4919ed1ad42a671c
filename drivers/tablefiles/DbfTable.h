// dBASE tables: .DBF files of dBASE III and IV (with their .DBT memo files) read, and
// dBASE III files with memos written by DumpTable. Texts are code page 1252 on disk.
#pragma once

#include <memory>
#include <string>

#include "drivers/tablefiles/TableFiles.h"

namespace sorbelin {

// A reader over the table's bytes and its memo file's (nullptr when there is none).
std::unique_ptr<TLocalTableReader> OpenDbfTable(std::unique_ptr<TTableBytes> table,
                                                std::unique_ptr<TTableBytes> memo);
// The memo file written beside a .DBF: the same name with ".dbt".
std::string DbfMemoFileName(const std::string& fileName);
// The memo file of a .DBF as it is on disk: ".dbt", else ".DBT", else the name in any
// case; the written name when there is none.
std::string FindDbfMemoFile(const std::string& fileName);
// True when the first 32 bytes are those of a dBASE III or IV header.
bool LooksLikeDbfHeader(const unsigned char* header, size_t size);

// Writes the planned rows (PlanDump done) as a dBASE III table, with a .DBT memo file
// when a column is a memo.
void WriteDbfTable(const std::string& fileName, TDumpRows& rows);

}  // namespace sorbelin
