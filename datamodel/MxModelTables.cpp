// The model operations on tables: adding a table from its description in the database,
// refreshing tables whose columns changed (and removing what referred to the columns that
// disappeared), guessing links, and keeping the display names of fields unique. Models
// reach thousands of tables, so every operation that compares names works from an index
// instead of comparing every field with every other one.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxParams.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// Names are compared without regard to case through this key.
std::string FoldKey(std::string_view name) { return AnsiLowerCase(name); }

// The highest suffix MakeFullNamesUnique tries.
constexpr int kMaxNameSuffix = 10000;

// Positions of the primary index's fields by name (exact); the first one wins.
std::unordered_map<std::string, int> KeyPositions(const TIMxDataset& description) {
  std::unordered_map<std::string, int> positions;
  for (int i = 0; i < description.KeyFieldCount(); ++i)
    positions.emplace(description.KeyFieldName(i), i);
  return positions;
}

// What a field takes from column `index` of a table description.
void DescribeField(TDmField& field, const TIMxDataset& description, int index,
                   const std::unordered_map<std::string, int>& keyPositions) {
  auto key = keyPositions.find(field.GetName());
  field.Idx = key == keyPositions.end() ? 0 : key->second + 1;
  field.Size = description.FieldSize(index);
  field.Decimals = description.FieldDecimals(index);
  field.LongType = description.FieldTypeName(index);
  const auto& shortType = Services().ShortType;
  field.ShortType = shortType ? shortType(field.LongType) : '\0';
}

// The foreign keys a table description declares, kept with the table for the link
// analysis.
void ReadDeclaredKeys(TMxTable& table, const TIMxDataset& description) {
  table.DeclaredKeys.clear();
  for (const TIMxForeignKey& key : description.ForeignKeys) {
    TDeclaredKey declared{key.MasterTable, {}};
    for (size_t i = 0; i < key.DetailColumns.size() && i < key.MasterColumns.size(); ++i)
      declared.Columns.emplace_back(key.MasterColumns[i], key.DetailColumns[i]);
    if (!declared.Columns.empty()) table.DeclaredKeys.push_back(std::move(declared));
  }
  table.DeclaredKeysRead = true;
}

// The name of a table's first entity: CUSTOMER.DB gives Customer.
std::string EntityNameOf(const std::string& tableName) { return EntityNameFor(tableName, false); }

std::string_view WithoutExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }

[[noreturn]] void RaiseDuplicate(const TMxTable& table, const TMxTable& other,
                                 const std::string& name) {
  if (&table == &other)
    throw EMxException(
        TranslateFormat("La table %s possède deux champs nommés %s", table.GetName(), name));
  throw EMxException(TranslateFormat("Les tables %s et %s possèdent deux champs nommés %s",
                                     table.GetName(), other.GetName(), name));
}

// The position of a field in the model: table position, field position.
using TFieldPos = std::pair<int, int>;

// Every field of the model by its display name without regard to case, in model order.
std::unordered_map<std::string, std::vector<TFieldPos>> IndexFullNames(const TMxTableList& tables) {
  std::unordered_map<std::string, std::vector<TFieldPos>> index;
  for (int t = 0; t < tables.Count(); ++t) {
    const TDmFieldList& fields = *tables.Items(t)->Fields;
    for (int f = 0; f < fields.Count(); ++f)
      index[FoldKey(fields.Items(f)->FullName())].emplace_back(t, f);
  }
  return index;
}

// The key fields of a table by name without regard to case, in field order, and the folded
// names of all its fields: what GuessLink compares.
struct TLinkFields {
  explicit TLinkFields(const TMxTable& table) {
    folded.reserve(static_cast<size_t>(table.Fields->Count()));
    for (TDmField* field : *table.Fields) {
      folded.push_back(FoldKey(field->GetName()));
      if (field->Idx > 0) keys[folded.back()].push_back(field);
    }
  }
  std::vector<std::string> folded;
  std::unordered_map<std::string, std::vector<const TDmField*>> keys;
};

std::unique_ptr<TMxLink> GuessLinkOf(const TMxTable& a, const TLinkFields& aFields,
                                     const TMxTable& b, const TLinkFields& bFields) {
  // pairs in the order of A's fields, then of B's
  std::vector<std::pair<const TDmField*, const TDmField*>> pairs;
  if (!bFields.keys.empty()) {
    for (int i = 0; i < a.Fields->Count(); ++i) {
      auto match = bFields.keys.find(aFields.folded[static_cast<size_t>(i)]);
      if (match == bFields.keys.end()) continue;
      const TDmField* field = a.Fields->Items(i);
      for (const TDmField* key : match->second)
        if (key->LongType == field->LongType) pairs.emplace_back(field, key);
    }
  }
  if (pairs.empty()) return nullptr;
  auto link = std::make_unique<TMxLink>(nullptr);
  link->Master = a.Id();
  link->Detail = b.Id();
  for (const auto& [master, detail] : pairs) {
    TMxFLink* fieldPair = link->FLinks->Add();
    fieldPair->TablesLink->Master = a.Id();
    fieldPair->TablesLink->Detail = b.Id();
    fieldPair->FieldsLink->MasterName = master->GetName();
    fieldPair->FieldsLink->DetailName = detail->GetName();
  }
  return link;
}

// A translated message split once at its %s directives: AutoLink writes millions of report
// lines. A translation with any other directive is formatted the ordinary way.
class TReportFormat {
 public:
  explicit TReportFormat(std::string_view key) : format_(Translate(key)) {
    std::string piece;
    for (size_t i = 0; i < format_.size(); ++i) {
      if (format_[i] != '%') {
        piece += format_[i];
      } else if (i + 1 < format_.size() && format_[i + 1] == '%') {
        piece += '%';
        ++i;
      } else if (i + 1 < format_.size() && format_[i + 1] == 's') {
        pieces_.push_back(std::move(piece));
        piece.clear();
        ++i;
      } else {
        plain_ = false;
      }
    }
    pieces_.push_back(std::move(piece));
  }

  std::string operator()(std::initializer_list<std::string_view> args) const {
    if (!plain_ || args.size() + 1 != pieces_.size()) {
      std::vector<FormatArg> values;
      for (std::string_view arg : args) values.emplace_back(std::string(arg));
      return FormatArgs(format_, values);
    }
    std::string text = pieces_[0];
    size_t i = 1;
    for (std::string_view arg : args) {
      text += arg;
      text += pieces_[i++];
    }
    return text;
  }

 private:
  std::string format_;
  std::vector<std::string> pieces_;
  bool plain_ = true;
};

// The state of one or more link attempts: the links of the model as a graph, the fields
// of the tables met so far, and the report texts translated once.
class TLinkGuesser {
 public:
  explicit TLinkGuesser(TMxDataModel& model)
      : model_(model),
        fields_(static_cast<size_t>(model.Tables->Count())),
        linkFormat_("Lien %s -> %s"),
        linkedFormat_("-Echec: La table %s est déjà liée"),
        masterFormat_("-Echec: La table %s est déjà maître de la table %s"),
        sharedMasterFormat_("-Echec: %s et %s sont deux détails de la table %s"),
        absentMasterFormat_("-Echec: La table %s n'est pas dans le modèle"),
        selfFormat_(
            "-Echec: La table %s se désigne elle-même : un lien d'une table à elle-même "
            "n'est pas possible"),
        existsFormat_("-Echec: Le lien %s -> %s existe déjà"),
        absentFieldFormat_("-Echec: Le champ %s n'est pas dans le modèle"),
        declared_(Translate("-SUCCES (clé étrangère déclarée)")),
        success_(Translate("-SUCCES")),
        noLink_(Translate("-Echec: Aucun lien supposable")) {
    for (TMxLink* link : *model.TLinks) masters_[link->Detail].push_back(link->Master);
  }

  // A link the detail's database declares: the field pairs of the key, in key order,
  // whatever the master's key or the links the table has already (a line of an order and
  // of a product has two masters).
  bool TryDeclared(TMxTable& detail, const TDeclaredKey& key) {
    TMxTable* master = nullptr;
    for (TMxTable* table : *model_.Tables)
      if (SameText(table->GetName(), key.MasterTable) &&
          (!master || SameText(table->Database, detail.Database)))
        master = table;
    model_.Report.Add(
        linkFormat_({master ? master->GetName() : key.MasterTable, detail.GetName()}));
    if (!master) {
      model_.Report.Add(absentMasterFormat_({key.MasterTable}));
      return false;
    }
    if (master == &detail) {
      model_.Report.Add(selfFormat_({detail.GetName()}));
      return false;
    }
    if (model_.TLinks->FindLink(master->Id(), detail.Id())) {
      model_.Report.Add(existsFormat_({master->GetName(), detail.GetName()}));
      return false;
    }
    if (Reaches(detail.Id(), master->Id())) {
      model_.Report.Add(masterFormat_({detail.GetName(), master->GetName()}));
      return false;
    }
    auto link = std::make_unique<TMxLink>(nullptr);
    link->Master = master->Id();
    link->Detail = detail.Id();
    for (const auto& [masterColumn, detailColumn] : key.Columns) {
      const TDmField* masterField = FieldNamed(*master, masterColumn);
      const TDmField* detailField = FieldNamed(detail, detailColumn);
      if (!masterField || !detailField) {
        model_.Report.Add(absentFieldFormat_({masterField ? detailColumn : masterColumn}));
        return false;
      }
      TMxFLink* pair = link->FLinks->Add();
      pair->TablesLink->Master = master->Id();
      pair->TablesLink->Detail = detail.Id();
      pair->FieldsLink->MasterName = masterField->GetName();
      pair->FieldsLink->DetailName = detailField->GetName();
    }
    auto* added = new TMxLink(model_.TLinks.get());
    added->Assign(link.get());
    model_.TLinks->NotifyAdd(added);
    masters_[detail.Id()].push_back(master->Id());
    model_.Report.Add(declared_);
    return true;
  }

  bool Try(int masterPos, int detailPos) {
    TMxTable& a = *model_.Tables->Items(masterPos);
    TMxTable& b = *model_.Tables->Items(detailPos);
    const std::string aName = a.GetName(), bName = b.GetName();
    model_.Report.Add(linkFormat_({aName, bName}));
    // a table has at most one master
    if (masters_.count(b.Id())) {
      model_.Report.Add(linkedFormat_({bName}));
      return false;
    }
    // links never form a cycle
    if (Reaches(b.Id(), a.Id())) {
      model_.Report.Add(masterFormat_({bName, aName}));
      return false;
    }
    std::unique_ptr<TMxLink> guess = GuessLinkOf(a, Fields(masterPos), b, Fields(detailPos));
    if (!guess) {
      model_.Report.Add(noLink_);
      return false;
    }
    // two details of one master (the orders and the invoices of a customer) share its key
    // field, which would pair them many to many
    if (const TMxTable* master = CommonMaster(a, b, *guess)) {
      model_.Report.Add(sharedMasterFormat_({aName, bName, master->GetName()}));
      return false;
    }
    auto* link = new TMxLink(model_.TLinks.get());
    link->Assign(guess.get());
    model_.TLinks->NotifyAdd(link);
    masters_[link->Detail].push_back(link->Master);
    model_.Report.Add(success_);
    return true;
  }

 private:
  const TLinkFields& Fields(int pos) {
    auto& entry = fields_[static_cast<size_t>(pos)];
    if (!entry) entry = std::make_unique<TLinkFields>(*model_.Tables->Items(pos));
    return *entry;
  }

  // True when `target` is reached from `from` following links from master to detail,
  // `target` equal to `from` included: a walk up from `target` through its masters.
  bool Reaches(int from, int target) const {
    if (from == target) return true;
    std::vector<int> pending{target};
    std::unordered_set<int> seen{target};
    while (!pending.empty()) {
      int id = pending.back();
      pending.pop_back();
      auto up = masters_.find(id);
      if (up == masters_.end()) continue;
      for (int master : up->second) {
        if (master == from) return true;
        if (seen.insert(master).second) pending.push_back(master);
      }
    }
    return false;
  }

  static const TDmField* FieldNamed(const TMxTable& table, const std::string& name) {
    for (TDmField* field : *table.Fields)
      if (SameText(field->GetName(), name)) return field;
    return nullptr;
  }

  // A third table C of which A and B are both details, when the guess pairs C's key: A
  // and B hold C's whole key, which is not their own (the contacts and the addresses of a
  // customer, keyed by the customer and a number). Pairing them on it would combine every
  // contact of a customer with every address of the same customer.
  const TMxTable* CommonMaster(const TMxTable& a, const TMxTable& b, const TMxLink& guess) const {
    std::unordered_set<std::string> paired;
    for (TMxFLink* pair : *guess.FLinks) paired.insert(FoldKey(pair->FieldsLink->MasterName));
    auto keyOf = [](const TMxTable& table) {
      std::unordered_set<std::string> key;
      for (TDmField* field : *table.Fields)
        if (field->Idx > 0) key.insert(FoldKey(field->GetName()));
      return key;
    };
    auto holds = [](const TMxTable& table, const std::unordered_set<std::string>& names) {
      size_t found = 0;
      for (TDmField* field : *table.Fields) found += names.count(FoldKey(field->GetName()));
      return found >= names.size();
    };
    const std::unordered_set<std::string> aKey = keyOf(a), bKey = keyOf(b);
    for (TMxTable* other : *model_.Tables) {
      if (other == &a || other == &b) continue;
      const std::unordered_set<std::string> key = keyOf(*other);
      if (key.empty() || key == aKey || key == bKey) continue;
      bool pairsItsKey = std::all_of(key.begin(), key.end(), [&paired](const std::string& name) {
        return paired.count(name) != 0;
      });
      if (pairsItsKey && holds(a, key) && holds(b, key)) return other;
    }
    return nullptr;
  }

  TMxDataModel& model_;
  std::unordered_map<int, std::vector<int>> masters_;  // detail Id -> master Ids
  std::vector<std::unique_ptr<TLinkFields>> fields_;   // by table position, made when needed
  TReportFormat linkFormat_, linkedFormat_, masterFormat_, sharedMasterFormat_;
  TReportFormat absentMasterFormat_, selfFormat_, existsFormat_, absentFieldFormat_;
  std::string declared_;
  std::string success_, noLink_;
};

}  // namespace

// ---------------------------------------------------------------- table list

void TMxTableList::AddIfAbsentById(TMxTable* table) {
  if (!table || FindById(table->Id())) return;
  if (OwnsItems())
    table->Duplicate(this);
  else
    Append(table);
}

std::string ReadableName(std::string_view name) {
  name = WithoutExtension(name);
  const bool mixed = std::any_of(name.begin(), name.end(), IsUpperAscii) &&
                     std::any_of(name.begin(), name.end(), IsLowerAscii);
  std::vector<std::string> words;
  std::string word;
  auto endWord = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == ' ' || c == '-') {
      endWord();
      continue;
    }
    if (mixed && IsUpperAscii(c) && !word.empty()) {
      const char before = name[i - 1];
      const bool afterLower = IsLowerAscii(before) || (before >= '0' && before <= '9');
      // "HTTPServer": the capital before a lower-case letter begins the next word
      const bool endsCapitals =
          IsUpperAscii(before) && i + 1 < name.size() && IsLowerAscii(name[i + 1]);
      if (afterLower || endsCapitals) endWord();
    }
    word += c;
  }
  endWord();
  std::string readable;
  for (const std::string& part : words) {
    if (!readable.empty()) readable += ' ';
    readable += readable.empty() ? Capitalised(part) : AnsiLowerCase(part);
  }
  return readable.empty() ? std::string(name) : readable;
}

std::string EntityNameFor(std::string_view tableName, bool keepMixedCase) {
  std::string_view name = WithoutExtension(tableName);
  const bool mixed = std::any_of(name.begin(), name.end(), IsUpperAscii) &&
                     std::any_of(name.begin(), name.end(), IsLowerAscii);
  if (keepMixedCase && mixed) return std::string(name);
  return Capitalised(name);
}

std::vector<std::vector<std::string>> TMxTableList::ReadableFullNames() const {
  std::vector<std::vector<std::string>> names(static_cast<size_t>(Count()));
  std::unordered_map<std::string, int> uses;  // folded readable name -> fields reading it
  for (int t = 0; t < Count(); ++t)
    for (TDmField* field : *Items(t)->Fields) {
      names[static_cast<size_t>(t)].push_back(ReadableName(field->GetName()));
      ++uses[FoldKey(names[static_cast<size_t>(t)].back())];
    }
  // a name two fields read takes its table's entity in front ("Supplier city")
  for (int t = 0; t < Count(); ++t) {
    const TMxTable& table = *Items(t);
    const std::string entity = table.Entities->Count() ? table.Entities->Items(0)->GetName()
                                                       : EntityNameFor(table.GetName(), true);
    for (std::string& name : names[static_cast<size_t>(t)])
      if (uses[FoldKey(name)] > 1 && !entity.empty()) name = entity + " " + AnsiLowerCase(name);
  }
  // and what still meets is numbered, the first one keeping its name
  std::unordered_map<std::string, int> taken;
  for (auto& table : names)
    for (std::string& name : table) {
      int& count = taken[FoldKey(name)];
      if (++count > 1) {
        std::string numbered;
        for (int k = count;; ++k) {
          numbered = name + " " + std::to_string(k);
          if (!taken.count(FoldKey(numbered))) break;
        }
        taken[FoldKey(numbered)] = 1;
        name = numbered;
      }
    }
  return names;
}

void TMxTableList::MakeFullNamesUnique() {
  // How many fields carry each display name (folded), and, per folded base name, a suffix
  // below which every "base_k" is known to be taken, so that thousands of equal names do
  // not try the same suffixes over and over. A field is renamed only while another field
  // shares its name, so no name is ever left free again and the hints stay true.
  std::unordered_map<std::string, int> counts;
  std::unordered_map<std::string, int> firstFree;
  std::vector<std::vector<std::string>> folded(static_cast<size_t>(Count()));
  for (int t = 0; t < Count(); ++t) {
    auto& names = folded[static_cast<size_t>(t)];
    for (TDmField* field : *Items(t)->Fields) {
      names.push_back(FoldKey(field->FullName()));
      ++counts[names.back()];
    }
  }
  auto taken = [&counts](const std::string& key) {
    auto it = counts.find(key);
    return it != counts.end() && it->second > 0;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 0; t < Count(); ++t) {
      TDmFieldList& fields = *Items(t)->Fields;
      auto& names = folded[static_cast<size_t>(t)];
      // the first pass leaves the key fields, which come first, their names
      for (int f = pass == 0 ? fields.KeyCount() : 0; f < fields.Count(); ++f) {
        std::string& key = names[static_cast<size_t>(f)];
        if (counts[key] < 2) continue;
        int& k = firstFree.try_emplace(key, 1).first->second;
        while (k <= kMaxNameSuffix && taken(key + "_" + std::to_string(k))) ++k;
        if (k > kMaxNameSuffix) continue;  // every suffix is taken: the name stays
        TDmField* field = fields.Items(f);
        std::string suffix = "_" + std::to_string(k);
        ++k;
        --counts[key];
        key += suffix;
        ++counts[key];
        field->SetFullName(field->FullName() + suffix);
      }
    }
  }
}

void TMxTableList::CheckFullName(int tablePos, int fieldPos, bool raise, const std::string& name) {
  TMxTable* table = Items(tablePos);
  for (int t = 0; t < Count(); ++t) {
    TMxTable* other = Items(t);
    for (int f = 0; f < other->Fields->Count(); ++f) {
      if (t == tablePos && f == fieldPos) continue;
      TDmField* field = other->Fields->Items(f);
      if (!SameText(field->FullName(), name)) continue;
      if (raise) RaiseDuplicate(*table, *other, name);
      field->DuplicateMark = true;
    }
  }
}

void TMxTableList::CheckAllFullNames() {
  // Same outcome as CheckFullName with the raise flag for every field in order: the first
  // field whose name another field shares, against the first such field in model order.
  auto index = IndexFullNames(*this);
  for (int t = 0; t < Count(); ++t) {
    const TDmFieldList& fields = *Items(t)->Fields;
    for (int f = 0; f < fields.Count(); ++f) {
      const std::string& name = fields.Items(f)->FullName();
      const auto& same = index[FoldKey(name)];
      if (same.size() < 2) continue;
      TFieldPos other = same[0] == TFieldPos(t, f) ? same[1] : same[0];
      RaiseDuplicate(*Items(t), *Items(other.first), name);
    }
  }
}

void TMxTableList::MarkDuplicateFullNames() {
  // Checking every field marks the others of its name: every field of a shared name ends
  // up marked.
  for (TMxTable* table : *this)
    for (TDmField* field : *table->Fields) field->DuplicateMark = false;
  for (const auto& [key, same] : IndexFullNames(*this)) {
    if (same.size() < 2) continue;
    for (const TFieldPos& pos : same)
      Items(pos.first)->Fields->Items(pos.second)->DuplicateMark = true;
  }
}

bool TMxTableList::HasMarkedField(const TMxTable& table) const {
  for (TDmField* field : *table.Fields)
    if (field->DuplicateMark) return true;
  return false;
}

// ---------------------------------------------------------------- links

TMxLink* TMxLinkList::FindLink(int master, int detail) const {
  for (TMxLink* link : *this)
    if (link->Master == master && link->Detail == detail && link->MasterName.empty() &&
        link->DetailName.empty())
      return link;
  return nullptr;
}

std::unique_ptr<TMxLink> TMxDataModel::GuessLink(const TMxTable& a, const TMxTable& b) const {
  return GuessLinkOf(a, TLinkFields(a), b, TLinkFields(b));
}

bool TMxDataModel::TryLink(int masterPos, int detailPos) {
  TLinkGuesser guesser(*this);
  return guesser.Try(masterPos, detailPos);
}

void TMxDataModel::StartReport() {
  if (Report.Count() == 0) return;
  EarlierReports.push_back(Report);
  if (EarlierReports.size() > kEarlierReports) EarlierReports.erase(EarlierReports.begin());
  Report.Clear();
}

void TMxDataModel::AutoLink() {
  StartReport();
  Report.Add(Translate("Début d'analyse des liens."));
  Report.Add("");
  TLinkGuesser guesser(*this);
  // --- the links the databases declare, first ---
  std::vector<bool> declares(static_cast<size_t>(Tables->Count()), false);
  for (int i = 0; i < Tables->Count(); ++i) {
    TMxTable& table = *Tables->Items(i);
    declares[static_cast<size_t>(i)] = !table.DeclaredKeys.empty();
    for (const TDeclaredKey& key : table.DeclaredKeys) {
      guesser.TryDeclared(table, key);
      Report.Add("");
    }
  }
  // --- then the guesses by name, for the details whose database declares no key ---
  for (int i = 0; i < Tables->Count(); ++i)
    for (int j = i + 1; j < Tables->Count(); ++j) {
      if (!declares[static_cast<size_t>(j)]) {
        guesser.Try(i, j);
        Report.Add("");
      }
      if (!declares[static_cast<size_t>(i)]) {
        guesser.Try(j, i);
        Report.Add("");
      }
    }
  Report.Add(Translate("Analyse des liens terminée."));
}

// ---------------------------------------------------------------- reading tables

void TMxDataModel::AddTable(const std::string& database, const std::string& tableName) {
  TIMxDriver& driver = EnsureDriver();
  TDatasetHolder description(driver, driver.GetTable(database, tableName));
  if (!description) {
    Messages().ShowError(TranslateFormat("Ouverture de la table %s impossible", tableName));
    return;
  }
  if (description->FieldCount() == 0) return;

  TMxTable* table = Tables->Add();
  table->SetId(Tables->NextId());
  table->SetName(tableName);
  table->FullName = TranslateFormat("Table %s", tableName);
  table->Database = database;

  TMxEntity* entity = table->Entities->NewEntity();
  entity->SetId(table->Entities->NextId());
  entity->SetName(EntityNameOf(tableName));

  ReadDeclaredKeys(*table, *description.get());
  auto keyPositions = KeyPositions(*description.get());
  for (int i = 0; i < description->FieldCount(); ++i) {
    auto* field = new TDmField(table->Fields.get());  // appended without notification
    field->SetName(description->FieldName(i));
    field->SetFullName(field->GetName());
    DescribeField(*field, *description.get(), i, keyPositions);
    table->Fields->NotifyAdd(field);
    entity->AddField(field);
  }
  table->Changed();
}

void TMxDataModel::RefreshTable(TMxTable& table, TMxFieldList& removed) {
  TIMxDriver& driver = EnsureDriver();
  TDatasetHolder description(driver, driver.GetTable(table.Database, table.GetName()));
  if (!description) {
    Report.Add(TranslateFormat("Analyse de la table %s impossible", table.GetName()));
    return;
  }
  // existing fields by exact name (the first of a name, as FindByName would give)
  std::unordered_map<std::string, TDmField*> byName;
  for (TDmField* field : *table.Fields) byName.emplace(field->GetName(), field);
  std::unordered_set<std::string> columns;  // folded: a field survives in any case
  ReadDeclaredKeys(table, *description.get());
  auto keyPositions = KeyPositions(*description.get());
  for (int i = 0; i < description->FieldCount(); ++i) {
    std::string name = description->FieldName(i);
    columns.insert(FoldKey(name));
    TDmField* field;
    bool created = false;
    if (auto it = byName.find(name); it != byName.end()) {
      field = it->second;
    } else {
      field = new TDmField(table.Fields.get());  // new columns come last
      byName.emplace(name, field);
      created = true;
    }
    field->SetName(name);
    if (field->FullName().empty()) field->SetFullName(name);
    DescribeField(*field, *description.get(), i, keyPositions);
    if (created) table.Fields->NotifyAdd(field);
  }
  for (int i = table.Fields->Count() - 1; i >= 0; --i) {
    TDmField* field = table.Fields->Items(i);
    if (columns.count(FoldKey(field->GetName()))) continue;
    // the copy carries the table's Id, by which references to the field are found
    field->Duplicate(&removed)->SetId(table.Id());
    field->Free();
  }
}

void TMxDataModel::AnalyseTable(TMxTable& table) {
  TMxFieldList removed(nullptr);
  Report.Add("");
  Report.Add(TranslateFormat("Début analyse de la table '%s'", table.GetName()));
  Report.Add("");
  RefreshTable(table, removed);

  std::unordered_map<std::string, const TMxField*> removedByName;
  for (int i = 0; i < removed.Count(); ++i)
    removedByName.emplace(removed.Items(i)->GetName(), removed.Items(i));
  for (TMxEntity* entity : *table.Entities) {
    for (int i = 0; i < entity->WFields->Count();) {
      TMxItem* entry = entity->WFields->Items(i);
      // entries of Id 0 name calculated fields of a set, never a column of the table
      if (entry->Id() == 0 || entity->GetField(i)) {
        ++i;
        continue;
      }
      auto gone = removedByName.find(entry->GetName());
      std::string fullName =
          gone == removedByName.end() ? entry->GetName() : gone->second->FullName();
      entry->Free();
      Report.Add(TranslateFormat("Suppression du champ '%s' de l'entité '%s'.", fullName,
                                 entity->GetName()));
    }
    for (TMxEntityCriteria* criteria : *entity->Criterias)
      criteria->Criteria->RemoveFieldRefs(removed, &Report);
  }

  Report.Add("");
  Report.Add(TranslateFormat("Fin analyse de la table '%s'", table.GetName()));
  Report.Add("");
  for (TMxDomain* set : *Domains) RemoveFieldsFromSet(*set, removed, &Report);
}

void TMxDataModel::AnalyseTables() {
  StartReport();
  Report.Add("");
  Report.Add(Translate("Début analyse des tables."));
  TScopeExit finish([this] {
    Report.Add("");
    Report.Add(Translate("Fin analyse des tables."));
  });
  TIMxDriver& driver = EnsureDriver();
  for (int i = 0; i < Tables->Count(); ++i) {
    CheckInterrupt();  // a window's Cancel ends the analysis between two tables
    TMxTable& table = *Tables->Items(i);
    if (TMxDatabaseItem* entry = Databases->FindDatabase(table.Database))
      driver.OpenDatabase(table.Database, entry->UserName, entry->Password);
    AnalyseTable(table);
  }
}

// ---------------------------------------------------------------- removed fields

void TMxDataModel::RemoveFieldsFromSet(TMxDomain& set, const TMxFieldList& removed,
                                       TStrings* report) {
  // the set's entries by folded name, last to first
  std::unordered_map<std::string, std::vector<TMxItem*>> entries;
  for (int i = set.Fields->Count() - 1; i >= 0; --i) {
    TMxItem* entry = set.Fields->Items(i);
    entries[FoldKey(entry->GetName())].push_back(entry);
  }
  for (int r = 0; r < removed.Count(); ++r) {
    const TMxField* field = removed.Items(r);
    auto same = entries.find(FoldKey(field->FullName()));
    if (same == entries.end()) continue;
    for (TMxItem* entry : same->second) {
      if (report)
        report->Add(TranslateFormat("Suppression du champ '%s' de l'ensemble '%s'",
                                    field->FullName(), set.GetName()));
      entry->Free();
    }
    entries.erase(same);  // gone: a later field of the same name finds nothing
  }
  set.Variables->RemoveFieldRefs(removed, report);
  for (TMxQueryField* calculated : *set.CalcFields)
    calculated->FormulaList->RemoveFieldRefs(removed, report);
  // The set's own criterion would otherwise keep naming a column that no longer exists,
  // and every query on the set would fail on it.
  set.Criteria->RemoveFieldRefs(removed, report);
}

// ---------------------------------------------------------------- renamed display names

std::vector<TMxDataModel::TFieldRename> TMxDataModel::FieldRenames(const TMxTableList& before,
                                                                   const TMxTableList& after) {
  std::vector<TFieldRename> renames;
  for (TMxTable* edited : after) {
    const TMxTable* original = before.FindById(edited->Id());
    if (!original) continue;
    std::unordered_map<std::string, const TDmField*> columns;
    for (TDmField* field : *original->Fields) columns.emplace(field->GetName(), field);
    for (TDmField* field : *edited->Fields) {
      auto old = columns.find(field->GetName());
      if (old != columns.end() && old->second->FullName() != field->FullName())
        renames.push_back(
            {edited->Id(), field->GetName(), old->second->FullName(), field->FullName()});
    }
  }
  return renames;
}

void TMxDataModel::FollowFieldRenames(const std::vector<TFieldRename>& renames) {
  if (renames.empty()) return;
  std::unordered_map<std::string, const TFieldRename*> byOldName;
  std::unordered_map<std::string, const TFieldRename*> byColumn;
  auto columnKey = [](int tableId, const std::string& fieldName) {
    return std::to_string(tableId) + '\n' + fieldName;
  };
  for (const TFieldRename& rename : renames) {
    byOldName.emplace(FoldKey(rename.OldFullName), &rename);
    byColumn.emplace(columnKey(rename.TableId, rename.FieldName), &rename);
  }
  // formulas name a field by its table and column; the display name they keep is shown
  auto followFormula = [&](TMxFormulaList& formula) {
    for (TMxFormula* token : formula) {
      if (token->Operator != foField) continue;
      auto found = byColumn.find(columnKey(token->FieldTblId, token->FieldName));
      if (found != byColumn.end()) token->FieldFullName = found->second->NewFullName;
    }
  };
  for (TMxDomain* set : *Domains) {
    for (TMxItem* entry : *set->Fields) {
      auto found = byOldName.find(FoldKey(entry->GetName()));
      if (found != byOldName.end()) entry->SetName(found->second->NewFullName);
    }
    for (TMxQueryField* calculated : *set->CalcFields) followFormula(*calculated->FormulaList);
    followFormula(*set->Criteria);
  }
  for (TMxTable* table : *Tables)
    for (TMxEntity* entity : *table->Entities)
      for (TMxEntityCriteria* criteria : *entity->Criterias) followFormula(*criteria->Criteria);
}

void TMxDataModel::CheckSetFields() const {
  std::unordered_set<std::string> names;
  for (TMxTable* table : *Tables)
    for (TDmField* field : *table->Fields) names.insert(field->FullName());
  for (TMxDomain* set : *Domains) {
    if (set == MainSet()) continue;
    std::unordered_set<std::string> own;
    for (TMxQueryField* calculated : *set->CalcFields) own.insert(calculated->FullName());
    for (TMxItem* entry : *set->Fields)
      if (!names.count(entry->GetName()) && !own.count(entry->GetName()))
        throw EMxException(
            TranslateFormat("L'ensemble %s offre le champ %s, que le modèle de données n'a pas.",
                            set->GetName(), entry->GetName()));
  }
}

void TMxFormulaList::RemoveFieldRefs(const TMxFieldList& removed, TStrings* report) {
  std::string formulaName = Owner() ? Owner()->GetName() : std::string();
  for (int r = 0; r < removed.Count(); ++r) {
    const TMxField* field = removed.Items(r);
    for (TMxFormula* token : *this) {
      if (token->Operator != foField || token->FieldFullName != field->FullName() ||
          token->FieldName != field->GetName() || token->FieldTblId != field->Id())
        continue;
      if (report)
        report->Add(TranslateFormat("Suppression du champ '%s' de la formule '%s'",
                                    field->FullName(), formulaName));
      token->FieldTblId = 0;
      token->FieldName.clear();
      token->FieldStepId = 0;
      token->FieldFullName.clear();
    }
  }
}

void TMxParamList::RemoveFieldRefs(const TMxFieldList& removed, TStrings* report) {
  for (int r = 0; r < removed.Count(); ++r) {
    const TMxField* field = removed.Items(r);
    for (TMxParam* param : *this) {
      if (param->Entry != 'F' || param->FldName != field->GetName() || param->TblId != field->Id())
        continue;
      if (report)
        report->Add(TranslateFormat("Suppression du champ '%s' du paramètre '%s'", field->GetName(),
                                    param->GetName()));
      param->TblId = 0;
      param->FldName.clear();
    }
  }
}

}  // namespace sorbelin
