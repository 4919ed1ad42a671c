/*
 * Publishes the stored properties of sets, users and groups, builds the sub-lists that each set
 * and group owns, and lets a copied set carry its unstored SQL criterion.
 */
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
  // Level and Password are published with setters; Password is read back through
  // SetStoredPassword.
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

// Each sub-list is created with the set as its owner.
TMxDomain::TMxDomain(TMxItem* owner)
    : TMxItem(owner),
      Groups(std::make_unique<TMxList>(this)),
      Fields(std::make_unique<TMxList>(this)),
      Variables(std::make_unique<TMxParamList>(this)),
      CalcFields(std::make_unique<TMxQueryFieldList>(this)),
      Criteria(std::make_unique<TMxFormulaList>(this)) {}

TMxDomain::~TMxDomain() = default;

void TMxDomain::Assign(const TPersistent* source) {
  // The published properties are copied first, then the SQL criterion, which is not published, is
  // copied separately.
  TMxItem::Assign(source);
  // the SQL text of the criterion is not stored, but a copy of the set keeps it
  SQLCriteria.Assign(&SourceAs<TMxDomain>(source).SQLCriteria);
}

TMxUserGroup::TMxUserGroup(TMxItem* owner)
    : TMxItem(owner), Users(std::make_unique<TMxList>(this)) {}

TMxUserGroup::~TMxUserGroup() = default;

}  // namespace sorbelin
