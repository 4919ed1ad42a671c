#include "datamodel/MxDomains.h"

#include "framework/MxPublish.h"

namespace sorbelin {

MX_PUBLISH(TMxDomain) {
  p.Property("Informations", &TMxDomain::Informations);
  p.Property("Parent", &TMxDomain::Parent);
  p.Property("Groups", &TMxDomain::Groups);
  p.Property("Fields", &TMxDomain::Fields);
  p.Property("Variables", &TMxDomain::Variables);
  p.Property("CalcFields", &TMxDomain::CalcFields);
  p.Property("Criteria", &TMxDomain::Criteria);
}

MX_PUBLISH(TMxDomainList) {}

MX_PUBLISH(TMxUser) {
  p.Property("Level", &TMxUser::Level, &TMxUser::SetLevel);
  p.Property("Rights", &TMxUser::Rights);
  p.Property("Password", &TMxUser::Password, &TMxUser::SetStoredPassword);
  p.Property("ViewPrefix", &TMxUser::ViewPrefix);
}

MX_PUBLISH(TMxUserList) {}

MX_PUBLISH(TMxUserGroup) {
  p.Property("Informations", &TMxUserGroup::Informations);
  p.Property("Users", &TMxUserGroup::Users);
}

MX_PUBLISH(TMxUserGroupList) {}

TMxDomain::TMxDomain(TMxItem* owner)
    : TMxItem(owner),
      Groups(std::make_unique<TMxList>(this)),
      Fields(std::make_unique<TMxList>(this)),
      Variables(std::make_unique<TMxParamList>(this)),
      CalcFields(std::make_unique<TMxQueryFieldList>(this)),
      Criteria(std::make_unique<TMxFormulaList>(this)) {}

TMxDomain::~TMxDomain() = default;

void TMxDomain::Assign(const TPersistent* source) {
  TMxItem::Assign(source);
  const auto& s = SourceAs<TMxDomain>(source);
  Informations = s.Informations;
  Parent = s.Parent;
  Fields->Assign(s.Fields.get());
  Groups->Assign(s.Groups.get());
  Variables->Assign(s.Variables.get());
  CalcFields->Assign(s.CalcFields.get());
  SQLCriteria.Assign(&s.SQLCriteria);
  Criteria->Assign(s.Criteria.get());
}

void TMxUser::Assign(const TPersistent* source) {
  TMxItem::Assign(source);
  const auto& s = SourceAs<TMxUser>(source);
  password_ = s.password_;
  level_ = s.level_;
  Rights = s.Rights;
  ViewPrefix = s.ViewPrefix;
}

TMxUserGroup::TMxUserGroup(TMxItem* owner)
    : TMxItem(owner), Users(std::make_unique<TMxList>(this)) {}

TMxUserGroup::~TMxUserGroup() = default;

void TMxUserGroup::Assign(const TPersistent* source) {
  TMxItem::Assign(source);
  const auto& s = SourceAs<TMxUserGroup>(source);
  Informations = s.Informations;
  Users->Assign(s.Users.get());
}

}  // namespace sorbelin
