/*
 * Registers the stored properties of fields, tables and links with the publishing framework, and
 * gives model fields their table through the list that owns them. TMxFLink keeps its two link
 * records outside the published properties, so it copies, reads and writes them itself. The free
 * functions build the names used in SQL text: TableRef gives the table as the engine addresses it,
 * TableAlias its correlation name, and SourceRef a column, prefixed and quoted as the engine's
 * capabilities ask.
 */
#include "datamodel/MxTables.h"

#include "datamodel/MxEntities.h"
#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_PUBLISH(TMxField) {
  p.Property("FullName", &TMxField::FullName, &TMxField::SetFullName);
  p.Property("ShortType", &TMxField::ShortType);
  p.Property("LongType", &TMxField::LongType);
  p.Property("Size", &TMxField::Size);
}

MX_PUBLISH(TMxFieldList) {}
MX_PUBLISH(TDmField) {
  p.Property("Idx", &TDmField::Idx);
  // A default of 0 is what keeps a field that declares no decimals out of the stored model.
  p.Property("Decimals", &TDmField::Decimals).DefaultValue(0);
}
MX_PUBLISH(TDmFieldList) {}

MX_PUBLISH(TMxTable) {
  p.Property("DesignX", &TMxTable::DesignX);
  p.Property("DesignY", &TMxTable::DesignY);
  p.Property("FullName", &TMxTable::FullName);
  p.Property("Database", &TMxTable::Database);
  p.Property("Fields", &TMxTable::Fields);
  p.Property("Entities", &TMxTable::Entities);
  p.Property("DesignMode", &TMxTable::DesignMode);
  // the diagram's display of a table is not copied with it
  p.NotAssigned({"DesignMode"});
}

MX_PUBLISH(TMxTableList) {}

MX_PUBLISH(TMxLink) {
  p.Property("Master", &TMxLink::Master);
  p.Property("Detail", &TMxLink::Detail);
  p.Property("MasterName", &TMxLink::MasterName);
  p.Property("DetailName", &TMxLink::DetailName);
  p.Property("LinkType", &TMxLink::LinkType);
  p.Property("LeftOuter", &TMxLink::LeftOuter);
  p.Property("LeftDefault", &TMxLink::LeftDefault);
  p.Property("LeftCaption", &TMxLink::LeftCaption);
  p.Property("RightOuter", &TMxLink::RightOuter);
  p.Property("RightDefault", &TMxLink::RightDefault);
  p.Property("RightCaption", &TMxLink::RightCaption);
  p.Property("FLinks", &TMxLink::FLinks);
  // a link given another's tables and fields (a guessed link put into place) stays the
  // link it was
  p.NotAssigned({"Id", "Name"});
}

MX_PUBLISH(TMxFLink) {}
MX_PUBLISH(TMxFLinkList) {}
MX_PUBLISH(TMxLinkList) {}

// --- fields ---

void TMxField::SetFullName(const std::string& value) {
  // An equal name returns before Changed, so setting the same name again raises no notification.
  if (value == fullName_) return;
  fullName_ = value;
  Changed();
}

TMxTable* TDmField::Table() const {
  // A model field's table is the owner of the list that holds it. The result is null when the
  // field is in no list or when that list's owner is not a table.
  TMxList* list = OwnerList();
  return list ? dynamic_cast<TMxTable*>(list->Owner()) : nullptr;
}

int TDmField::TableId() const {
  TMxTable* table = Table();
  // 0 stands for no table.
  return table ? table->Id() : 0;
}

std::string TDmField::TagName() const {
  TMxTable* table = Table();
  // With no table the tag ends in a bare "-".
  return TMxItem::TagName() + "-" + (table ? table->GetName() : std::string());
}

int TDmFieldList::KeyCount() const {
  int count = 0;
  for (TMxItem* entry : *this)
    if (static_cast<TDmField*>(entry)->Idx > 0) ++count;
  return count;
}

// --- tables ---

TMxTable::TMxTable(TMxItem* owner)
    : TMxItem(owner),
      Fields(std::make_unique<TDmFieldList>(this)),
      Entities(std::make_unique<TMxEntityList>(this)) {}

TMxTable::~TMxTable() = default;

// --- links ---

TMxLink::TMxLink(TMxItem* owner) : TMxItem(owner), FLinks(std::make_unique<TMxFLinkList>(this)) {}

TMxLink::~TMxLink() = default;

TMxFLink::TMxFLink(TMxItem* owner)
    : TMxItem(owner),
      TablesLink(std::make_unique<TMxLink>(this)),
      FieldsLink(std::make_unique<TMxLink>(this)) {}

void TMxFLink::Assign(const TPersistent* source) {
  TMxItem::Assign(source);
  // the two links are records of the pair's own, not published properties
  const auto& s = SourceAs<TMxFLink>(source);
  // The records are filled in place, so the unique_ptrs keep owning the same two links.
  TablesLink->Assign(s.TablesLink.get());
  FieldsLink->Assign(s.FieldsLink.get());
}

void TMxFLink::ReadItems(TMxReader& reader) {
  // Reading and writing use the same order, tables link then fields link. Changing one order
  // without the other would swap the two links on load.
  TablesLink->ReadFrom(reader);
  FieldsLink->ReadFrom(reader);
}

void TMxFLink::WriteItems(TMxWriter& writer) {
  TablesLink->WriteTo(writer);
  FieldsLink->WriteTo(writer);
}

// --- names in SQL ---

bool IsDirectoryDatabase(std::string_view database) {
  // Paths here hold "/"; files written elsewhere may hold a drive letter or "\\".
  return database.find('/') != std::string_view::npos ||
         database.find('\\') != std::string_view::npos ||
         database.find(':') != std::string_view::npos;
}

std::string TableRef(const TMxTable& table) {
  // An alias database "SALES" with table "CUST" gives ":SALES:CUST".
  if (!IsDirectoryDatabase(table.Database)) return ":" + table.Database + ":" + table.GetName();
  std::string path = table.Database;
  // The separator follows the path: any "/" gives "/", otherwise "\". Database "C:\data" with
  // table "CUST.DB" gives "C:\data\CUST.DB". The path cannot be empty here, because
  // IsDirectoryDatabase needed a separator or colon in it, so back() is defined.
  char separator = path.find('/') != std::string::npos ? '/' : '\\';
  if (path.back() != '/' && path.back() != '\\') path += separator;
  return path + table.GetName();
}

std::string TableAlias(int tableId) {
  // The negation is done in long long so that even the lowest int gives a positive number. -2
  // gives "DT2" and 12 gives "D12".
  return tableId < 0 ? "DT" + std::to_string(-static_cast<long long>(tableId))
                     : "D" + std::to_string(tableId);
}

std::string TableAlias(const TMxTable& table) { return TableAlias(table.Id()); }

std::string SourceRef(const TMxField& field, const TSQLSyntaxProperties& syntax) {
  std::string ref;
  // With both capabilities and a double-quote quoter, field NAME of table 12 gives D12."NAME".
  // With neither capability it gives just NAME.
  if (syntax.SQLCapabilities.Contains(scPrefixSourceField)) ref = TableAlias(field.TableId()) + ".";
  if (syntax.SQLCapabilities.Contains(scQuoteSourceField))
    ref += syntax.FieldQuoter + field.GetName() + syntax.FieldQuoter;
  else
    ref += field.GetName();
  return ref;
}

}  // namespace sorbelin
