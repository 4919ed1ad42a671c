/*
 * Wires TMxPgDriver's hooks to the libpq layer: each cursor and catalogue call takes the current
 * connection's sessions (Sessions() raises when not connected) and forwards to the Pg functions,
 * while name lists pass through a TStringList into the caller's buffer.
 */
#include "PgIntf.h"

#include "PgCursor.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"

namespace sorbelin {

bool TMxPgDriver::IsDriverFor(const std::string& engineName) {
  // Upper-casing first makes the match case-blind, so "qd32pg" selects this driver too.
  return UpperCaseAscii(engineName) == "QD32PG";
}

std::unique_ptr<TDataCursor> TMxPgDriver::OpenCursor(const std::string& sql) {
  // The cursor shares the sessions pointer, so a result still open keeps reading after the
  // connection closes.
  return std::make_unique<TPgCursor>(Connection()->Sessions(), sql);
}

std::vector<std::string> TMxPgDriver::TableNames() {
  return PgTableNames(*Connection()->Sessions());
}

std::vector<TDataCursor::FieldDef> TMxPgDriver::TableFields(const std::string& table) {
  std::vector<TDataCursor::FieldDef> fields;
  for (const TPgColumn& column : PgTableColumns(*Connection()->Sessions(), table))
    fields.push_back(
        PgFieldDef(column.Name, column.TypeOid, column.TypeModifier, TPgDescription::Catalogue));
  return fields;
}

std::vector<std::string> TMxPgDriver::PrimaryKey(const std::string& table) {
  return PgPrimaryKey(*Connection()->Sessions(), table);
}

std::vector<TIMxForeignKey> TMxPgDriver::ForeignKeys(const std::string& table) {
  return PgForeignKeys(*Connection()->Sessions(), table);
}

void TMxPgDriver::GetDatabaseNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const std::string& name : PgServiceNames()) names.Add(name);
  ListToBuffer(names, buffer, bufferSize);
}

void TMxPgDriver::GetDriverNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  names.Add(kPgDialect);
  ListToBuffer(names, buffer, bufferSize);
}

}  // namespace sorbelin
