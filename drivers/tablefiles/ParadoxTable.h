// Paradox tables (.DB): files of Paradox 3.0 to 7 read (alpha, number, money, short,
// long, autoincrement, date, time, timestamp and logical fields, memos whose text is
// held in the record, and the primary key of keyed tables), and Paradox 7 tables
// without key written by DumpTable. Texts are code page 1252.
#pragma once

#include <memory>
#include <string>

#include "drivers/tablefiles/TableFiles.h"

namespace sorbelin {

std::unique_ptr<TLocalTableReader> OpenParadoxTable(std::unique_ptr<TTableBytes> table);
// True when the first bytes (at least 32) are those of a Paradox table header.
bool LooksLikeParadoxHeader(const unsigned char* header, size_t size);
// Writes the planned rows (PlanDump done) as a Paradox 7 table without key.
void WriteParadoxTable(const std::string& fileName, TDumpRows& rows);

}  // namespace sorbelin
