// Sets ("Ensembles"), users and groups: what part of a model a group may query, who may
// open it, and with which rights.
#pragma once

#include <memory>
#include <string>

#include "datamodel/MxFormulas.h"
#include "datamodel/MxParams.h"
#include "datamodel/MxQueryFields.h"

namespace sorbelin {

class TMxDomain : public TMxItem {
  MX_CLASS(TMxDomain, TMxItem)
 public:
  explicit TMxDomain(TMxItem* owner);
  ~TMxDomain() override;
  void Assign(const TPersistent* source) override;

  std::string Informations;
  int Parent = 0;
  std::unique_ptr<TMxList> Groups;  // names of the groups allowed to use the set
  std::unique_ptr<TMxList> Fields;  // full names of the model fields offered
  std::unique_ptr<TMxParamList> Variables;
  std::unique_ptr<TMxQueryFieldList> CalcFields;
  std::unique_ptr<TMxFormulaList> Criteria;
  TConcatStringList SQLCriteria;  // SQL text of the criterion; not stored
};

class TMxDomainList : public TMxListOf<TMxDomain> {
  MX_CLASS(TMxDomainList, TMxListOf<TMxDomain>)
 public:
  using TMxListOf::TMxListOf;
};

MX_ENUM(TUserRight, urModifyDomain, urCreateQueries, urCreateViews);
using TUserRights = TSet<TUserRight>;

class TMxUser : public TMxItem {
  MX_CLASS(TMxUser, TMxItem)
 public:
  using TMxItem::TMxItem;
  int Level() const { return level_; }
  void SetLevel(int value) { level_ = value == 0 ? 0 : 1; }  // 0 administrator, 1 user
  // What the file holds: a salted hash of the upper-cased password ("$..." as crypt
  // writes it), or a clear password of an older file.
  const std::string& Password() const { return password_; }
  void SetStoredPassword(const std::string& value) { password_ = value; }
  // Stores the hash of a new password.
  void SetPassword(const std::string& clear);
  // Compares a typed password without regard to case, against a hash or a clear one.
  bool CheckPassword(const std::string& typed) const;

  TUserRights Rights;
  std::string ViewPrefix;

 private:
  int level_ = 1;
  std::string password_;
};

class TMxUserList : public TMxListOf<TMxUser> {
  MX_CLASS(TMxUserList, TMxListOf<TMxUser>)
 public:
  using TMxListOf::TMxListOf;
  // The user of that login name, compared without regard to case.
  TMxUser* FindUser(const std::string& name) const;
};

class TMxUserGroup : public TMxItem {
  MX_CLASS(TMxUserGroup, TMxItem)
 public:
  explicit TMxUserGroup(TMxItem* owner);
  ~TMxUserGroup() override;
  std::string Informations;
  std::unique_ptr<TMxList> Users;  // login names of the members
};

class TMxUserGroupList : public TMxListOf<TMxUserGroup> {
  MX_CLASS(TMxUserGroupList, TMxListOf<TMxUserGroup>)
 public:
  using TMxListOf::TMxListOf;
};

}  // namespace sorbelin
