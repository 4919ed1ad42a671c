/*
 * Publishes the stored properties of database entries and of the model, and turns database names
 * into the keys the model stores. It also builds, destroys, copies and loads a model together with
 * the state derived from it. A new model holds the main set, the user Admin and the group Admins.
 * Each load goes through AfterLoad, which checks the login, computes the accessible sets and
 * rebuilds the list of all fields. The accessible sets and the calculation table's fields hold
 * references they do not own, so they are cleared before the lists owning those objects are
 * replaced or destroyed.
 */
#include "datamodel/MxDataModel.h"

#include <filesystem>

#include "datamodel/MxGlob.h"
#include "drivers/MxIntf.h"
#include "framework/MxClassRegistry.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

MX_PUBLISH(TMxDatabaseItem) {
  p.Property("DriverName", &TMxDatabaseItem::DriverName);
  p.Property("UserName", &TMxDatabaseItem::UserName);
  p.Property("Password", &TMxDatabaseItem::Password);
}

MX_PUBLISH(TMxDatabaseList) {}

MX_PUBLISH(TMxDataModel) {
  p.Property("Version", &TMxDataModel::Version);
  p.Property("Report", &TMxDataModel::Report);
  p.Property("DesignW", &TMxDataModel::DesignW);
  p.Property("DesignH", &TMxDataModel::DesignH);
  p.Property("WindowState", &TMxDataModel::WindowState);
  p.Property("Domains", &TMxDataModel::Domains);
  p.Property("Tables", &TMxDataModel::Tables);
  p.Property("TLinks", &TMxDataModel::TLinks);
  p.Property("Databases", &TMxDataModel::Databases);
  p.Property("Users", &TMxDataModel::Users);
  p.Property("Groups", &TMxDataModel::Groups);
  // a copy of a model is not its file: the file's version, the log of its last analysis
  // and its window stay as they are
  p.NotAssigned({"Version", "Report", "WindowState"});
}

// ---------------------------------------------------------------- databases

std::string DatabaseKey(std::string_view name) {
  std::string key(name);
  // Only one trailing separator is removed. For example, the alias "sales/" becomes "SALES", while
  // a directory keeps its case.
  if (!key.empty() && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return IsDirectoryDatabase(key) ? key : AnsiUpperCase(key);
}

void TMxDatabaseItem::FillFromEngine() {
  TIMxDriver& driver = EnsureDriver();
  if (IsDirectoryDatabase(GetName())) {
    // A directory entry gets an empty driver name; its user name and password are left as they
    // were.
    DriverName.clear();
    return;
  }
  DriverName = driver.GetDatabaseDriver(GetName());
  Password = driver.GetPassword(GetName());
  UserName = driver.GetUserName(GetName());
}

TDbEngDatasource* TMxDatabaseItem::Datasource() const {
  return DbEngDatasources().FindDatasource(DriverName);
}

TMxDatabaseItem* TMxDatabaseList::FindDatabase(std::string_view name) const {
  // Names are compared without regard to case, whatever kind of database they name.
  std::string key = DatabaseKey(name);
  for (TMxDatabaseItem* item : *this)
    if (SameText(DatabaseKey(item->GetName()), key)) return item;
  return nullptr;
}

// ---------------------------------------------------------------- the model

TMxDataModel::TMxDataModel(TMxItem* owner) : TMxFile(owner) { CreateContent(); }

TMxDataModel::~TMxDataModel() { DestroyContent(); }

// The main set gets Id 1 and Parent 0. Membership and access are recorded by name: Admins lists
// "Admin", and the main set lists "Admins".
void TMxDataModel::CreateContent() {
  Domains = std::make_unique<TMxDomainList>(this);
  TMxDomain* main = Domains->Add();
  main->SetId(1);
  main->SetName(Translate("Ensemble principal"));
  main->Informations = Translate("Cet ensemble permet d'accéder à la totalité des données.");
  main->Parent = 0;
  allFields_ = std::make_unique<TMxQueryFieldList>(this);
  Tables = std::make_unique<TMxTableList>(this);
  TLinks = std::make_unique<TMxLinkList>(this);
  Databases = std::make_unique<TMxDatabaseList>(this);
  Users = std::make_unique<TMxUserList>(this);
  TMxUser* admin = Users->Add();
  admin->SetName("Admin");
  admin->SetLevel(0);
  admin->Rights = {urCreateQueries};
  Groups = std::make_unique<TMxUserGroupList>(this);
  TMxUserGroup* admins = Groups->Add();
  admins->SetName("Admins");
  admins->Users->Add()->SetName("Admin");
  main->Groups->Add()->SetName("Admins");
  currentEntities_ = std::make_unique<TMxEntityList>(this);
  // The calculation table has no owner. Its field list does not own its entries, because those
  // belong to the sets' CalcFields.
  calcTable_ = std::make_unique<TMxTable>(nullptr);
  calcTable_->Fields->SetOwnsItems(false);
  accessibleSets_ = std::make_unique<TMxDomainList>(this);
  // The accessible sets point into Domains and do not own them.
  accessibleSets_->SetOwnsItems(false);
  currentUser_ = nullptr;
  SetCurrentSet(main);
  allFieldsIndexed_ = false;
}

void TMxDataModel::DestroyContent() {
  // views of the derived lists go first: they refer to the stored objects
  currentSet_ = nullptr;
  currentUser_ = nullptr;
  accessibleSets_.reset();
  currentEntities_.reset();
  // The references are dropped before the table is freed; the sets that own those fields are
  // destroyed further down.
  if (calcTable_) calcTable_->Fields->Clear();
  calcTable_.reset();
  allFields_.reset();
  allFieldsByName_.clear();
  allFieldsIndexed_ = false;
  // The stored lists are destroyed in the reverse order of their creation.
  Groups.reset();
  Users.reset();
  Databases.reset();
  TLinks.reset();
  Tables.reset();
  Domains.reset();
}

void TMxDataModel::ResetToNewModel() {
  // Assign leaves Version, Report and WindowState untouched, so they are cleared by hand
  // afterwards. EarlierReports is not published, so it is cleared by hand as well.
  TMxDataModel fresh;
  Assign(&fresh);
  Version.clear();
  Report.Clear();
  EarlierReports.clear();
  WindowState = 0;
}

void TMxDataModel::Assign(const TPersistent* source) {
  auto* model = dynamic_cast<const TMxDataModel*>(source);
  // A null source or one of another class throws EConvertError, naming the class or "nil".
  if (!model)
    throw EConvertError(Translate("Can not assign a MxDataModel to ") +
                        (source ? source->ClassName() : std::string("nil")));
  // the derived state refers to the lists about to be replaced
  SetCurrentSet(nullptr);
  currentUser_ = nullptr;
  accessibleSets_->Clear();
  calcTable_->Fields->Clear();
  // Copies the published properties, which replace this model's stored lists.
  TMxFile::Assign(source);
  // the list of all fields is derived, not published, but copied with the model
  allFields_->Assign(model->allFields_.get());
  allFieldsIndexed_ = false;
  // the copied query fields must refer to this model's tables
  for (TMxQueryField* field : *allFields_) {
    if (TMxTable* table = Tables->FindById(field->TableId())) field->SetTable(table);
    if (TMxTable* table = Tables->FindById(field->QueryTableId())) field->SetQueryTable(table);
  }
  // Attaches the copied sets' calculated fields to this model's calculation table, in the same way
  // RebuildAllFields does.
  for (TMxDomain* set : *Domains)
    for (TMxQueryField* field : *set->CalcFields) {
      field->SetTable(calcTable_.get());
      field->SetQueryTable(calcTable_.get());
      calcTable_->Fields->Append(field);
    }
  // The current set and user are matched by Id. They become null when the source has none or when
  // the Id is not found.
  SetCurrentSet(model->currentSet_ ? Domains->FindById(model->currentSet_->Id()) : nullptr);
  currentUser_ = model->currentUser_ ? Users->FindById(model->currentUser_->Id()) : nullptr;
}

void TMxDataModel::LoadFromFile(const std::string& fileName) {
  // Cleared before TMxFile::LoadFromFile replaces Domains, so the current set does not refer to a
  // set that no longer exists.
  SetCurrentSet(nullptr);
  TMxFile::LoadFromFile(fileName);
  AfterLoad();
}

void TMxDataModel::LoadFromFileAs(const std::string& fileName, const std::string& userName,
                                  const std::string& password) {
  // AfterLoad reads these members. The scope guard clears them whether loading returns normally or
  // throws.
  loginUser_ = userName;
  loginPassword_ = password;
  loginGiven_ = true;
  TScopeExit forgetLogin([this] {
    loginUser_.clear();
    loginPassword_.clear();
    loginGiven_ = false;
  });
  LoadFromFile(fileName);
}

void TMxDataModel::LoadFromVariant(std::span<const uint8_t> data) {
  // Follows the same order as LoadFromFile, but reads the model from bytes instead of a file.
  SetCurrentSet(nullptr);
  TMxFile::LoadFromVariant(data);
  AfterLoad();
}

void TMxDataModel::AfterLoad() {
  calcTable_->Fields->Clear();
  allFields_->Clear();
  allFieldsIndexed_ = false;
  currentUser_ = nullptr;
  if (Users->Count() > 0) {
    std::string name = loginUser_, password = loginPassword_;
    if (!loginGiven_) {
      const auto& login = Services().Login;
      // If no login service is available, or the user cancels, the model is reset to a new one and
      // EMxAbort is thrown with an empty message.
      if (!login) {
        ResetToNewModel();
        throw EMxAbort("");
      }
      std::string caption =
          TranslateFormat("Accès à %s", std::filesystem::path(FileName()).filename().string());
      if (!login(caption, name, password)) {
        ResetToNewModel();
        throw EMxAbort("");
      }
    }
    // If an exception is thrown from here on, whether for an unknown user, a wrong password or a
    // failure in ComputeAccessibleSets, the model is reset to a new one.
    TScopeFailure reset([this] { ResetToNewModel(); });
    currentUser_ = Users->FindUser(name);
    // Both an unknown user and a wrong password give the same message.
    if (!currentUser_) throw EMxException(Translate("Accès refusé."));
    if (!currentUser_->CheckPassword(password)) throw EMxException(Translate("Accès refusé."));
    ComputeAccessibleSets();
  } else {
    ComputeAccessibleSets();
  }
  // This runs after the guard's scope has ended, so a failure here does not reset the model.
  RebuildAllFields();
}

void TMxDataModel::RebuildAllFields() {
  // The main set is rebuilt to list every table field by its display name. A model without sets
  // only fills the list of all fields.
  TMxDomain* main = MainSet();
  if (main) main->Fields->Clear();
  allFields_->Clear();
  allFieldsIndexed_ = false;
  calcTable_->Fields->Clear();
  for (TMxDomain* set : *Domains)
    for (TMxQueryField* field : *set->CalcFields) {
      field->SetTable(calcTable_.get());
      field->SetQueryTable(calcTable_.get());
      calcTable_->Fields->Append(field);
    }
  // One query field is created per table field, in table order and then field order, and each is
  // bound to its own table.
  for (TMxTable* table : *Tables)
    for (TDmField* field : *table->Fields) {
      auto* query = new TMxQueryField(allFields_.get());  // appended without notification
      query->SetTable(table);
      query->SetQueryTable(table);
      query->SetName(field->GetName());
      query->FieldType = field->ShortType;
      query->SetFullName(field->FullName());
      query->BaseName = field->FullName();
      query->SourceName = field->GetName();
      query->ExtPath.clear();
      query->Calculated = false;
      query->SetChecked(false);
      if (main) {
        auto* entry = new TMxItem(main->Fields.get());
        entry->SetName(field->FullName());
      }
    }
}

TMxQueryField* TMxDataModel::FindAllField(std::string_view fullName) const {
  // The index is built lazily on the first lookup after any change cleared the flag. With
  // duplicate display names, emplace keeps the first field found.
  if (!allFieldsIndexed_) {
    allFieldsByName_.clear();
    allFieldsByName_.reserve(static_cast<size_t>(allFields_->Count()));
    for (TMxQueryField* field : *allFields_) allFieldsByName_.emplace(field->FullName(), field);
    allFieldsIndexed_ = true;
  }
  auto it = allFieldsByName_.find(std::string(fullName));
  return it == allFieldsByName_.end() ? nullptr : it->second;
}

void TMxDataModel::CreateMissingDatabases() {
  for (TMxTable* table : *Tables) {
    // The entry added for one table is found by the next table on the same database, so each
    // missing database gets exactly one entry.
    if (Databases->FindDatabase(table->Database)) continue;
    TMxDatabaseItem* item = Databases->Add();
    item->SetName(DatabaseKey(table->Database));
    item->FillFromEngine();
  }
}

void RegisterDataModelClasses() {
  // Registers the framework classes first, then each model class and each reference-table class
  // through its StaticClass.
  RegisterFrameworkClasses();
  TMxDataModel::StaticClass();
  TMxDomainList::StaticClass();
  TMxDomain::StaticClass();
  TMxTableList::StaticClass();
  TMxTable::StaticClass();
  TDmFieldList::StaticClass();
  TDmField::StaticClass();
  TMxEntityList::StaticClass();
  TMxEntity::StaticClass();
  TMxEntityCriteriaList::StaticClass();
  TMxEntityCriteria::StaticClass();
  TMxFormulaList::StaticClass();
  TMxFormula::StaticClass();
  TMxLinkList::StaticClass();
  TMxLink::StaticClass();
  TMxFLinkList::StaticClass();
  TMxFLink::StaticClass();
  TMxDatabaseList::StaticClass();
  TMxDatabaseItem::StaticClass();
  TMxUserList::StaticClass();
  TMxUser::StaticClass();
  TMxUserGroupList::StaticClass();
  TMxUserGroup::StaticClass();
  TMxQueryFieldList::StaticClass();
  TMxQueryField::StaticClass();
  TMxParamList::StaticClass();
  TMxParam::StaticClass();
  TMxParamValueList::StaticClass();
  TMxParamControlList::StaticClass();
  TMxParamControl::StaticClass();
  TMxSQLFunctionList::StaticClass();
  TMxSQLFunction::StaticClass();
  TMxSQLFunctionParamList::StaticClass();
  TMxSQLFunctionParam::StaticClass();
  // the reference tables of the installation (MxGlob.h)
  TMxQueryGlobal::StaticClass();
  TFormulaCheckList::StaticClass();
  TFormulaCheckItem::StaticClass();
  TFilterCheckList::StaticClass();
  TFilterCheckItem::StaticClass();
  TFormulaOperatorList::StaticClass();
  TFormulaOperator::StaticClass();
  TFieldTypeList::StaticClass();
  TFieldTypeItem::StaticClass();
  TDbEngDatasourceList::StaticClass();
  TDbEngDatasource::StaticClass();
}

}  // namespace sorbelin
