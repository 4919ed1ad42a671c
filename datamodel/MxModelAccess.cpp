// Who may use a model and what they see: the accessible sets of the logged-in user, the
// entities of the current set, and the group check before saving.
#include <algorithm>
#include <unordered_set>

#include "datamodel/MxDataModel.h"
#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

TMxUser* TMxUserList::FindUser(const std::string& name) const {
  TSwitchScope anyCase(NameLookupCaseSensitive, false);
  return FindByName(name);
}

void TMxDataModel::ComputeAccessibleSets() {
  accessibleSets_->Clear();
  // Without a logged-in user, every set is accessible, in Domains order.
  if (!currentUser_) {
    for (TMxDomain* set : *Domains) accessibleSets_->Append(set);
    return;
  }
  const std::string& user = currentUser_->StoredName();
  for (TMxDomain* set : *Domains) {
    for (TMxItem* groupName : *set->Groups) {
      TMxUserGroup* group = Groups->FindByName(groupName->GetName());
      if (!group) {
        // An unknown group name is reported for each set that names it, then skipped.
        Messages().ShowError(TranslateFormat("Group not found : %s", groupName->GetName()));
        continue;
      }
      // A set granted by several of the user's groups is still listed once.
      if (group->Users->FindByName(user)) accessibleSets_->AppendIfAbsent(set);
    }
  }
}

void TMxDataModel::SetCurrentSetById(int id) { SetCurrentSet(Domains->FindById(id)); }

void TMxDataModel::SetCurrentSet(TMxDomain* set) {
  // A null set leaves the current entity list empty.
  currentEntities_->Clear();
  currentSet_ = set;
  if (!set) return;
  // --- copy every entity, its entries sorted by field name ---
  for (TMxTable* table : *Tables)
    for (TMxEntity* entity : *table->Entities) {
      // The model's own entity is sorted, so its copy's entries come out in field name order too.
      entity->WFields->Sort();
      TMxEntity* copy = static_cast<TMxEntity*>(currentEntities_->Add());
      copy->Assign(entity);
    }
  // --- keep the entries whose field the set offers ---
  std::unordered_set<std::string> offered;
  offered.reserve(static_cast<size_t>(set->Fields->Count()));
  for (TMxItem* entry : *set->Fields) offered.insert(entry->GetName());
  // Backwards, so that freeing an entry or an entity leaves the indices still to visit unchanged.
  for (int e = currentEntities_->Count() - 1; e >= 0; --e) {
    TMxEntity* entity = currentEntities_->Items(e);
    for (int i = entity->WFields->Count() - 1; i >= 0; --i) {
      TMxField* field = entity->GetField(i);
      // Entries that resolve to no field are dropped as well, and an entity left without entries
      // is removed.
      if (!field || !offered.count(field->FullName())) entity->WFields->Items(i)->Free();
    }
    if (entity->WFields->Count() == 0) entity->Free();
  }
  // --- every field of the set ---
  TMxEntity* all = currentEntities_->NewEntity();
  all->SetName(Translate("Tous les champs"));
  all->SetId(currentEntities_->Count());
  for (TMxItem* entry : *set->Fields)
    if (TMxQueryField* field = FindAllField(entry->GetName())) all->AddField(field);
  all->WFields->Sort();
}

std::vector<std::string> TMxDataModel::UsersWithoutPassword() const {
  std::vector<std::string> names;
  // Administrators (level 0) come first, then users, each in list order.
  for (int level : {0, 1})
    for (TMxUser* user : *Users)
      if (user->Level() == level && user->Password().empty()) names.push_back(user->StoredName());
  return names;
}

void TMxDataModel::CheckUsersInGroups() const {
  std::unordered_set<std::string> members;
  for (TMxUserGroup* group : *Groups)
    for (TMxItem* member : *group->Users) members.insert(member->GetName());
  // Membership is checked by name; the first user in Users order who belongs to no group stops the
  // check with the exception.
  for (TMxUser* user : *Users)
    if (!members.count(user->StoredName()))
      throw EMxException(
          TranslateFormat("L'utilisateur %s n'appartient à aucun groupe", user->StoredName()));
}

}  // namespace sorbelin
