// Tables, fields and links of a data model: where the tables live, their columns with the
// display names users see, and how two tables join field by field; and the names the SQL
// text gives them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/MxGlobTypes.h"
#include "framework/MxClass.h"
#include "framework/MxTypes.h"

namespace sorbelin {

class TMxTable;
class TMxEntityList;

// The common base of model fields and query fields.
class TMxField : public TMxItem {
  MX_CLASS(TMxField, TMxItem)
 public:
  using TMxItem::TMxItem;
  std::string GetSortKey() const override { return fullName_; }
  // The table the field belongs to, and its Id.
  virtual TMxTable* Table() const = 0;
  virtual int TableId() const = 0;

  const std::string& FullName() const { return fullName_; }
  void SetFullName(const std::string& value);  // notifies when it changes

  char ShortType = '\0';
  std::string LongType;
  int Size = 0;

 private:
  std::string fullName_;
};

class TMxFieldList : public TMxList {
  MX_CLASS(TMxFieldList, TMxList)
 public:
  using TMxList::TMxList;
  TMxField* Items(int index) const { return static_cast<TMxField*>(TMxList::Items(index)); }
};

// A column of a model table.
class TDmField : public TMxField {
  MX_CLASS(TDmField, TMxField)
 public:
  using TMxField::TMxField;
  std::string TagName() const override;
  TMxTable* Table() const override;
  int TableId() const override;

  int Idx = 0;  // 1-based position in the primary index, 0 when not part of it
  // Digits after the point the column declares (NUMERIC(10,2) gives 2): its values and
  // totals are shown with that many. 0 when it declares none; stored only when set, so
  // that models without any are written as before.
  int Decimals = 0;
  bool DuplicateMark = false;  // set by MarkDuplicateFullNames; not stored
};

using TDmFieldListBase = TMxListOf<TDmField, TMxFieldList>;

class TDmFieldList : public TDmFieldListBase {
  MX_CLASS(TDmFieldList, TDmFieldListBase)
 public:
  using TDmFieldListBase::TDmFieldListBase;
  int KeyCount() const;
};

// A foreign key the table's database declares: the table it refers to (as the catalogue
// names it) and the columns paired, master's then the table's own, in key order.
struct TDeclaredKey {
  std::string MasterTable;
  std::vector<std::pair<std::string, std::string>> Columns;
};

class TMxTable : public TMxItem {
  MX_CLASS(TMxTable, TMxItem)
 public:
  explicit TMxTable(TMxItem* owner);
  ~TMxTable() override;

  int DesignX = 0, DesignY = 0;
  std::string FullName;
  std::string Database;  // an engine alias, or a directory path
  std::unique_ptr<TDmFieldList> Fields;
  std::unique_ptr<TMxEntityList> Entities;
  int DesignMode = 1;

  // The foreign keys its database declared when the table was last read (AddTable,
  // RefreshTable), for the link analysis; not stored, and not known until then.
  std::vector<TDeclaredKey> DeclaredKeys;
  bool DeclaredKeysRead = false;
};

// A column or table name as a user reads it: words split at underscores, spaces and case
// changes ("OrderDate", "customer_id", "HTTPServer" give "Order date", "Customer id",
// "Http server"), the first word capitalised and the others in lower case; a name in one
// case keeps one word ("CUSTNO" gives "Custno"). An extension is left out (CUSTOMER.DB).
std::string ReadableName(std::string_view name);
// The name of a table's entity: its name without extension, capitalised (CUSTOMER.DB gives
// Customer), or as written when it mixes cases and `keepMixedCase` (OrderLine).
std::string EntityNameFor(std::string_view tableName, bool keepMixedCase);

class TMxTableList : public TMxListOf<TMxTable> {
  MX_CLASS(TMxTableList, TMxListOf<TMxTable>)
 public:
  using TMxListOf::TMxListOf;
  // Nothing for none or an Id already present; else a copy (owning list) or the table.
  void AddIfAbsentById(TMxTable* table);
  // Gives every display name that another field of any table also has (without regard
  // to case) the suffix "_k" with the smallest free k; key fields keep theirs first.
  void MakeFullNamesUnique();
  // Display names an end user can read, proposed for every field (by table position, then
  // field position): the column's ReadableName, preceded by the name of its table's first
  // entity where another field of the model reads the same ("Supplier city" rather than
  // "City_1"), numbered after that when even those meet. Nothing is changed.
  std::vector<std::vector<std::string>> ReadableFullNames() const;
  void CheckAllFullNames();
  void MarkDuplicateFullNames();
  // Compares `name` with every other field's display name: raises (raise flag) or marks
  // the other field.
  void CheckFullName(int tablePos, int fieldPos, bool raise, const std::string& name);
  bool HasMarkedField(const TMxTable& table) const;
};

MX_ENUM(TLinkType, ltOneToOne, ltOneToMany);

class TMxFLinkList;

class TMxLink : public TMxItem {
  MX_CLASS(TMxLink, TMxItem)
 public:
  explicit TMxLink(TMxItem* owner);
  ~TMxLink() override;

  int Master = 0;                      // Id of the master table
  int Detail = 0;                      // Id of the detail table
  std::string MasterName, DetailName;  // field names inside a field pair
  TLinkType LinkType = ltOneToOne;
  bool LeftOuter = false, LeftDefault = false;
  std::string LeftCaption;
  bool RightOuter = false, RightDefault = false;
  std::string RightCaption;
  std::unique_ptr<TMxFLinkList> FLinks;
};

// One pair of joined fields: a link of the two tables and a link of the two fields,
// stored as two records after the pair's child lists.
class TMxFLink : public TMxItem {
  MX_CLASS(TMxFLink, TMxItem)
 public:
  explicit TMxFLink(TMxItem* owner);
  void Assign(const TPersistent* source) override;
  void ReadItems(TMxReader& reader) override;
  void WriteItems(TMxWriter& writer) override;

  std::unique_ptr<TMxLink> TablesLink;
  std::unique_ptr<TMxLink> FieldsLink;
};

class TMxFLinkList : public TMxListOf<TMxFLink> {
  MX_CLASS(TMxFLinkList, TMxListOf<TMxFLink>)
 public:
  using TMxListOf::TMxListOf;
};

class TMxLinkList : public TMxListOf<TMxLink> {
  MX_CLASS(TMxLinkList, TMxListOf<TMxLink>)
 public:
  using TMxListOf::TMxListOf;
  // The first table link (no field names) from master to detail.
  TMxLink* FindLink(int master, int detail) const;
};

// --- names in SQL ---
// The table as the engine names it: a directory database gives "<dir>/<name>", an alias
// ":ALIAS:NAME".
std::string TableRef(const TMxTable& table);
// The correlation name: "D12"; "DT2" for the table -2 that stands for a step's result.
std::string TableAlias(const TMxTable& table);
std::string TableAlias(int tableId);
// The column reference: alias prefix and quoting as the syntax asks.
std::string SourceRef(const TMxField& field, const TSQLSyntaxProperties& syntax);
// True when a database name designates a directory of table files rather than an alias.
bool IsDirectoryDatabase(std::string_view database);

}  // namespace sorbelin
