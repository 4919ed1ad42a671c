// The local table files of directory databases in the engine (their formats live in
// drivers/tablefiles): a table file named by a statement becomes an SQLite virtual table
// of the session's temporary schema (module "sorbelin_local_table"), whose cursor reads
// the file row by row; and a result is dumped into a table file.
#pragma once

#include <string>
#include <vector>

#include "drivers/DataIntf.h"

struct sqlite3;

namespace sorbelin {

// Makes `fileName` of `directory` readable in `session` and answers the SQL name of its
// table. A table replaced on disk since gets a new virtual table.
std::string OpenLocalTableInSession(sqlite3* session, const std::string& directory,
                                    const std::string& fileName);

// Writes every row of `rows` (a statement's result or a table description) into
// `fileName` in the format its extension gives. Nothing is left behind on failure.
// `queryTypes` (the query's type letter of each column, 0 when unknown) types the
// columns whose type the engine took from their first value: without a value (an empty
// result) they keep the step's types instead of becoming texts.
void DumpLocalTable(TDataCursor& rows, const std::string& fileName,
                    const std::vector<char>& queryTypes = {});

}  // namespace sorbelin
