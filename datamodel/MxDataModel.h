// The data model: the root of an MDD file. It holds the databases, tables, links, sets,
// users and groups of a site, and the state every program derives after loading: the
// logged-in user, the sets that user may use, the current set and its entities, and the
// list of all fields.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datamodel/MxDomains.h"
#include "datamodel/MxEntities.h"
#include "datamodel/MxQueryFields.h"
#include "datamodel/MxTables.h"

namespace sorbelin {

class TDbEngDatasource;

class TMxDatabaseItem : public TMxItem {
  MX_CLASS(TMxDatabaseItem, TMxItem)
 public:
  using TMxItem::TMxItem;
  // Completes an alias entry from the engine (driver name, login); a directory has none.
  void FillFromEngine();
  // A server database rather than local files: a directory of table files (STANDARD)
  // and an SQLite database file have no login.
  bool NeedsLogin() const {
    return !DriverName.empty() && DriverName != "STANDARD" && DriverName != "SQLITE";
  }
  // The SQL dialect of the entry's driver (STANDARD for an empty driver name), or none.
  TDbEngDatasource* Datasource() const;

  std::string DriverName;
  std::string UserName;
  std::string Password;  // must reach the database: kept retrievable, never shown
};

class TMxDatabaseList : public TMxListOf<TMxDatabaseItem> {
  MX_CLASS(TMxDatabaseList, TMxListOf<TMxDatabaseItem>)
 public:
  using TMxListOf::TMxListOf;
  // The entry of a database name, compared as the model stores names.
  TMxDatabaseItem* FindDatabase(std::string_view name) const;
};

// The name a model stores for a database: without one trailing separator; an alias in
// upper case, a directory path as it is (paths are case-sensitive here).
std::string DatabaseKey(std::string_view name);

class TMxDataModel : public TMxFile {
  MX_CLASS(TMxDataModel, TMxFile)
 public:
  // A new model: the main set, the user Admin in the group Admins, no table.
  explicit TMxDataModel(TMxItem* owner = nullptr);
  ~TMxDataModel() override;
  void Assign(const TPersistent* source) override;

  void LoadFromFile(const std::string& fileName) override;
  // Loads with credentials known in advance; they are forgotten afterwards.
  void LoadFromFileAs(const std::string& fileName, const std::string& userName,
                      const std::string& password);
  void LoadFromVariant(std::span<const uint8_t> data) override;
  // The login check, the accessible sets and the list of all fields, after every load.
  void AfterLoad();
  void RebuildAllFields();
  void ComputeAccessibleSets();
  void SetCurrentSet(TMxDomain* set);
  void SetCurrentSetById(int id);
  void CheckUsersInGroups() const;
  // The login names of the users without password (anybody may open the model under
  // them), administrators first, each list in the model's order.
  std::vector<std::string> UsersWithoutPassword() const;
  void CreateMissingDatabases();

  // --- tables (administration) ---
  void AddTable(const std::string& database, const std::string& tableName);
  void AutoLink();
  bool TryLink(int masterPos, int detailPos);
  // A link of A to B over the fields of equal name and type where B's is a key field;
  // nullptr when there is none. The caller owns the result.
  std::unique_ptr<TMxLink> GuessLink(const TMxTable& a, const TMxTable& b) const;
  void AnalyseTables();
  void AnalyseTable(TMxTable& table);
  // Re-reads a table's columns; the fields that disappeared go to `removed`.
  void RefreshTable(TMxTable& table, TMxFieldList& removed);
  void RemoveFieldsFromSet(TMxDomain& set, const TMxFieldList& removed, TStrings* report);

  // --- display names (administration) ---
  // A field whose display name changed: its table's Id, its column name, the display
  // name before and after.
  struct TFieldRename {
    int TableId = 0;
    std::string FieldName;
    std::string OldFullName;
    std::string NewFullName;
  };
  // The fields of `after` (an edited copy of `before`) whose display names differ from
  // those of the same table and column in `before`.
  static std::vector<TFieldRename> FieldRenames(const TMxTableList& before,
                                                const TMxTableList& after);
  // The sets (their fields, calculated fields and criteria) and the entities' criteria
  // follow the renamed display names: sets name their fields by display
  // name, and a set left with the old name would lose the field. All renames apply at
  // once, so that two fields exchanging their names each keep their own place.
  void FollowFieldRenames(const std::vector<TFieldRename>& renames);
  // EMxException naming the first set and field when a set (other than the main one,
  // which is built from every field) offers a field the model does not have (under
  // that display name, as sets find their fields).
  void CheckSetFields() const;

  // --- stored ---
  std::string Version;
  TStringList Report;  // the log of the last analysis, and of the saves since
  // The logs of the analyses before it in this session, the latest last, at most
  // kEarlierReports of them; not stored.
  std::vector<TStringList> EarlierReports;
  static constexpr size_t kEarlierReports = 9;
  // Begins the log of a new analysis: the current one, when it holds lines, becomes the
  // latest of the earlier ones.
  void StartReport();
  int DesignW = 0, DesignH = 0;
  int WindowState = 0;
  std::unique_ptr<TMxDomainList> Domains;
  std::unique_ptr<TMxTableList> Tables;
  std::unique_ptr<TMxLinkList> TLinks;
  std::unique_ptr<TMxDatabaseList> Databases;
  std::unique_ptr<TMxUserList> Users;
  std::unique_ptr<TMxUserGroupList> Groups;

  // --- derived ---
  TMxDomain* MainSet() const { return Domains->Count() ? Domains->Items(0) : nullptr; }
  TMxUser* CurrentUser() const { return currentUser_; }
  // The user the accessible sets are computed for (the administration program browses a
  // model as its first user); ComputeAccessibleSets follows only when called.
  void SetCurrentUser(TMxUser* user) { currentUser_ = user; }
  TMxDomain* CurrentSet() const { return currentSet_; }
  TMxDomainList& AccessibleSets() const { return *accessibleSets_; }
  TMxEntityList& CurrentEntities() const { return *currentEntities_; }
  TMxQueryFieldList& AllFields() const { return *allFields_; }
  // The calculation table: its field list refers to the query fields of the sets, so
  // read it through TMxList (its entries are no TDmField).
  TMxTable& CalcTable() const { return *calcTable_; }
  // The query field of the all-fields list with that display name (indexed).
  TMxQueryField* FindAllField(std::string_view fullName) const;

 private:
  void CreateContent();
  void DestroyContent();
  void ResetToNewModel();
  std::string loginUser_, loginPassword_;
  bool loginGiven_ = false;
  TMxUser* currentUser_ = nullptr;
  TMxDomain* currentSet_ = nullptr;
  std::unique_ptr<TMxDomainList> accessibleSets_;
  std::unique_ptr<TMxEntityList> currentEntities_;
  std::unique_ptr<TMxQueryFieldList> allFields_;
  std::unique_ptr<TMxTable> calcTable_;
  mutable std::unordered_map<std::string, TMxQueryField*> allFieldsByName_;
  mutable bool allFieldsIndexed_ = false;
};

// Makes the data model classes known by name (mxconvert, record skipping).
void RegisterDataModelClasses();

}  // namespace sorbelin
