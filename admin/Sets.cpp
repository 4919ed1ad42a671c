/*
 * Implements two nested dialogs for editing the model's field sets. EditSets copies the model's
 * domains into a local list, which TfmSets edits directly; on OK the copy replaces the model's
 * domains and the dependent state is rebuilt, while Cancel discards the copy. TfmSets opens TfmSet
 * through EditSet for a single set. EditSet likewise hands TfmSet a copy and assigns it back only
 * on OK. Row 0 is the main set, which cannot be deleted or have its fields changed; its fields are
 * what AddFields offers to the other sets.
 */
#include "admin/Sets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "admin/ListWindows.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "designer/FormulaEditor.h"
#include "designer/dialogs/SelectItem.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// A set's description stays under this length (the file format's short text).
constexpr qsizetype kSetInformationsLimit = 255;

// The buddy lets the label's mnemonic focus the list or field it names.
QLabel* Caption(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// Skips empty lines and any line that would push the total to the limit, while later shorter lines
// can still fit; for example, "ab", "", "cd" gives "ab cd".
QString JoinSetInformations(const QStringList& lines) {
  QString joined;
  for (const QString& line : lines) {
    if (line.isEmpty() || line.size() + joined.size() >= kSetInformationsLimit) continue;
    // The separating space is not counted in the check above.
    if (!joined.isEmpty()) joined += QLatin1Char(' ');
    joined += line;
  }
  return joined;
}

// ---------------------------------------------------------------- the sets

TfmSets::TfmSets(TMxDomainList& sets, TMxDataModel& model, QWidget* parent)
    : QDialog(parent),
      sets_(sets),
      model_(model),
      lbSets_(new QListWidget(this)),
      lbFields_(new QListWidget(this)),
      sbAddFields_(ListButton(this, "sbAddFields", "+", "|Ajouter des champs au domaine")),
      sbRemoveFields_(ListButton(this, "sbRemoveFields", "-", "|Retirer les champs sélectionnés")) {
  setObjectName(QStringLiteral("fmSets"));
  setWindowTitle(QStringLiteral("|Ensembles"));
  lbSets_->setObjectName(QStringLiteral("lbSets"));
  lbFields_->setObjectName(QStringLiteral("lbFields"));
  lbFields_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QToolButton* sbAddSet = ListButton(this, "sbAddSet", "+", "|Ajouter un nouveau domaine");
  QToolButton* sbDeleteSet = ListButton(this, "sbDeleteSet", "-", "|Supprimer le domaine");

  connect(sbAddSet, &QToolButton::clicked, this, HandledCommand(sbAddSet, [this] { AddSet(); }));
  connect(sbDeleteSet, &QToolButton::clicked, this,
          HandledCommand(sbDeleteSet, [this] { DeleteSet(); }));
  connect(sbAddFields_, &QToolButton::clicked, this,
          HandledCommand(sbAddFields_, [this] { AddFields(); }));
  connect(sbRemoveFields_, &QToolButton::clicked, this,
          HandledCommand(sbRemoveFields_, [this] { RemoveFields(); }));
  connect(lbSets_, &QListWidget::currentRowChanged, this, [this] { ShowFields(); });
  connect(lbSets_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbSets_, [this] { EditSelectedSet(); }));

  auto column = [this](const char* name, const char* text, QListWidget* list, QToolButton* add,
                       QToolButton* remove) {
    auto* layout = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(Caption(this, name, text, list), 1);
    head->addWidget(add);
    head->addWidget(remove);
    layout->addLayout(head);
    layout->addWidget(list, 1);
    return layout;
  };
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QGridLayout(this);
  layout->addLayout(column("laSets", "|Ensembles :", lbSets_, sbAddSet, sbDeleteSet), 0, 0);
  layout->addLayout(
      column("laFields", "|Champs de l'ensemble :", lbFields_, sbAddFields_, sbRemoveFields_), 0,
      1);
  layout->addWidget(footer.Box, 1, 0, 1, 2);
  resize(fontMetrics().averageCharWidth() * 75, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);
  ShowSets();
}

// Rows map to indexes in sets_ because ShowSets adds the sets in iteration order; no row, or a row
// out of range, gives null.
TMxDomain* TfmSets::SelectedSet() const {
  int row = lbSets_->currentRow();
  return row >= 0 && row < sets_.Count() ? sets_.Items(row) : nullptr;
}

void TfmSets::ShowSets() {
  lbSets_->clear();
  for (TMxDomain* set : sets_) lbSets_->addItem(ToQString(set->GetName()));
  // Selecting row 0 fires currentRowChanged, which calls ShowFields; the explicit call below still
  // clears the fields when there are no sets.
  if (lbSets_->count() > 0) lbSets_->setCurrentRow(0);
  ShowFields();
}

void TfmSets::ShowFields() {
  lbFields_->clear();
  TMxDomain* set = SelectedSet();
  if (set)
    for (TMxItem* field : *set->Fields) lbFields_->addItem(ToQString(field->GetName()));
  // The sorted display no longer matches the order of set->Fields, so RemoveFields finds entries
  // by name rather than by row.
  lbFields_->sortItems();
  // the main set offers every field of the model, rebuilt at each load
  const bool editable = set && lbSets_->currentRow() > 0;
  sbAddFields_->setEnabled(editable);
  sbRemoveFields_->setEnabled(editable);
}

void TfmSets::AddSet() {
  TMxDomain* set = sets_.Add();
  set->SetId(0);
  set->SetId(sets_.NextId() + 1);
  bool confirmed = false;
  try {
    // EditSet edits a copy, so the new set keeps its values only if confirmed; on cancel or
    // exception it is freed before propagating.
    confirmed = EditSet(model_, *set, *model_.Groups, this);
  } catch (...) {
    set->Free();
    throw;
  }
  if (!confirmed) {
    set->Free();
    return;
  }
  ShowSets();
}

void TfmSets::DeleteSet() {
  TMxDomain* set = SelectedSet();
  if (!set) return;
  // Row 0 is the main set, which must not be deleted.
  if (lbSets_->currentRow() == 0) {
    Messages().ShowInformation(Translate("Il est impossible de supprimer l'ensemble principal."));
    return;
  }
  const std::string question =
      Translate("Beware, delete field set can be dangerous for users") + "\n" +
      TranslateFormat("Voulez-vous supprimer l'ensemble '%s' ?", set->GetName());
  // Anything but Yes, including closing the box, keeps the set.
  if (AskQuestion(this, QMessageBox::Warning, "mbDeleteSet", question,
                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  set->Free();
  ShowSets();
}

void TfmSets::EditSelectedSet() {
  TMxDomain* set = SelectedSet();
  if (!set) return;
  // The row's text is updated in place rather than rebuilt, so the current row and selection
  // survive the edit whatever the dialog's outcome.
  EditSet(model_, *set, *model_.Groups, this);
  lbSets_->currentItem()->setText(ToQString(set->GetName()));
  ShowFields();
}

void TfmSets::AddFields() {
  TMxDomain* set = SelectedSet();
  if (!set || lbSets_->currentRow() == 0 || sets_.Count() == 0) return;
  // Offers the main set's fields, which are every field of the model.
  std::vector<TMxItem*> chosen = SelectItems(Translate("Champs"), *sets_.Items(0)->Fields, this);
  QStringList shown;
  for (int row = 0; row < lbFields_->count(); ++row) shown << lbFields_->item(row)->text();
  for (TMxItem* field : chosen) {
    const QString name = ToQString(field->GetName());
    // Names are compared ignoring case; adding each new name to shown also drops duplicates within
    // the chosen fields.
    if (shown.contains(name, Qt::CaseInsensitive)) continue;
    set->Fields->Add()->SetName(field->GetName());
    shown << name;
  }
  ShowFields();
}

void TfmSets::RemoveFields() {
  TMxDomain* set = SelectedSet();
  // Nothing is asked when no field is selected.
  if (!set || lbSets_->currentRow() == 0 || lbFields_->selectedItems().isEmpty()) return;
  if (AskQuestion(this, QMessageBox::Question, "mbRemoveFields",
                  Translate("Voulez-vous retirer ces champs de l'ensemble ?"),
                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  for (int row = lbFields_->count() - 1; row >= 0; --row) {
    if (!lbFields_->item(row)->isSelected()) continue;
    // Looks up each selected row by its text, since the rows are sorted and not in the set's
    // order.
    if (TMxItem* entry = set->Fields->FindByName(ToStdString(lbFields_->item(row)->text())))
      entry->Free();
  }
  ShowFields();
}

// ---------------------------------------------------------------- one set

TfmSet::TfmSet(TMxDomain& copy, TMxDataModel& model, const TMxUserGroupList& groups,
               QWidget* parent)
    : QDialog(parent),
      copy_(copy),
      model_(model),
      groups_(groups),
      edName_(new QLineEdit(this)),
      mmInformations_(new QPlainTextEdit(this)),
      lbGroups_(new QListWidget(this)),
      sbRemoveGroup_(ListButton(this, "sbRemoveGroup", "-", "|Retirer le groupe sélectionné")),
      btOk_(nullptr) {
  setObjectName(QStringLiteral("fmSet"));
  setWindowTitle(QStringLiteral("|Ensemble"));
  edName_->setObjectName(QStringLiteral("edName"));
  mmInformations_->setObjectName(QStringLiteral("mmInformations"));
  lbGroups_->setObjectName(QStringLiteral("lbGroups"));
  QToolButton* sbAddGroup = ListButton(this, "sbAddGroup", "+", "|Ajouter des groupes");

  // The dialog works on copy_; the caller decides whether the copy replaces the original.
  edName_->setText(ToQString(copy.GetName()));
  mmInformations_->setPlainText(ToQString(copy.Informations));
  connect(edName_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(lbGroups_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(sbAddGroup, &QToolButton::clicked, this,
          HandledCommand(sbAddGroup, [this] { AddGroups(); }));
  connect(sbRemoveGroup_, &QToolButton::clicked, this,
          HandledCommand(sbRemoveGroup_, [this] { RemoveGroup(); }));

  auto* gbProperties = new QGroupBox(QStringLiteral("|Propriétés"), this);
  gbProperties->setObjectName(QStringLiteral("gbProperties"));
  auto* form = new QFormLayout(gbProperties);
  form->addRow(Caption(gbProperties, "laName", "|Nom :", edName_), edName_);
  form->addRow(Caption(gbProperties, "laInformations", "|Informations :", mmInformations_),
               mmInformations_);
  mmInformations_->setMaximumHeight(fontMetrics().height() * 5);
  auto* groupsHead = new QHBoxLayout;
  groupsHead->addWidget(Caption(gbProperties, "laGroups", "|Groupes d'utilisateurs :", lbGroups_),
                        1);
  groupsHead->addWidget(sbAddGroup);
  groupsHead->addWidget(sbRemoveGroup_);
  form->addRow(groupsHead);
  form->addRow(lbGroups_);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  QPushButton* btFilter =
      footer.Box->addButton(QStringLiteral("|&Filtre..."), QDialogButtonBox::ActionRole);
  btFilter->setObjectName(QStringLiteral("btFilter"));
  btFilter->setAutoDefault(false);
  connect(btFilter, &QPushButton::clicked, this,
          HandledCommand(btFilter, [this] { EditCriteria(); }));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbProperties, 1);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);
  ShowGroups();
}

void TfmSet::ShowGroups() {
  lbGroups_->clear();
  for (TMxItem* group : *copy_.Groups) lbGroups_->addItem(ToQString(group->GetName()));
  UpdateButtons();
}

void TfmSet::UpdateButtons() {
  // a name of spaces only is no name either
  btOk_->setEnabled(!edName_->text().trimmed().isEmpty());
  sbRemoveGroup_->setEnabled(!lbGroups_->selectedItems().isEmpty());
}

void TfmSet::AddGroups() {
  for (TMxItem* group : SelectItems(Translate("Groupes"), groups_, this))
    if (!copy_.Groups->FindByName(group->GetName())) copy_.Groups->Add()->SetName(group->GetName());
  ShowGroups();
}

void TfmSet::RemoveGroup() {
  QList<QListWidgetItem*> selected = lbGroups_->selectedItems();
  if (selected.isEmpty()) return;
  // Only the first selected group is removed; its row indexes copy_.Groups directly because
  // ShowGroups adds groups in their own order, unsorted.
  const int row = lbGroups_->row(selected.front());
  if (row < 0 || row >= copy_.Groups->Count()) return;
  TMxItem* group = copy_.Groups->Items(row);
  if (AskQuestion(this, QMessageBox::Question, "mbRemoveGroup",
                  TranslateFormat("Voulez-vous retirer le groupe %s ?", group->GetName()),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
    return;
  group->Free();
  ShowGroups();
}

// Edits the copy's criteria in place, so they are kept only if this dialog is accepted.
void TfmSet::EditCriteria() { EditSetCriteria(*copy_.Criteria, model_, this); }

void TfmSet::accept() {
  // Enter could still reach accept(); a blank name is refused silently.
  if (edName_->text().trimmed().isEmpty()) return;  // OK is disabled meanwhile
  // The name is stored as typed, including any surrounding spaces.
  copy_.SetName(ToStdString(edName_->text()));
  copy_.Informations =
      ToStdString(JoinSetInformations(mmInformations_->toPlainText().split(QLatin1Char('\n'))));
  copy_.Groups->Clear();
  for (int row = 0; row < lbGroups_->count(); ++row)
    copy_.Groups->Add()->SetName(ToStdString(lbGroups_->item(row)->text()));
  QDialog::accept();
}

// ---------------------------------------------------------------- entry points

bool EditSet(TMxDataModel& model, TMxDomain& set, const TMxUserGroupList& groups, QWidget* parent) {
  // Edits a detached copy, so Cancel leaves the original untouched.
  TMxDomain copy(nullptr);
  copy.Assign(&set);
  TfmSet window(copy, model, groups, parent);
  if (window.exec() != QDialog::Accepted) return false;
  set.Assign(&copy);
  return true;
}

bool EditSets(TMxDataModel& model, QWidget* parent) {
  // A detached copy of the model's domains; TfmSets adds, frees and edits sets only in this copy.
  TMxDomainList sets(nullptr);
  sets.Assign(model.Domains.get());
  TfmSets window(sets, model, parent);
  if (window.exec() != QDialog::Accepted) return false;
  // The current set, the accessible sets and the calculation table point into the sets
  // being replaced: they are let go first and rebuilt over the new ones.
  const int currentSetId = model.CurrentSet() ? model.CurrentSet()->Id() : -1;
  model.SetCurrentSet(nullptr);
  model.Domains->Assign(&sets);
  // Fields and accessible sets are rebuilt over the new sets before the current set is looked up
  // again by id.
  model.RebuildAllFields();
  model.ComputeAccessibleSets();
  if (currentSetId >= 0) model.SetCurrentSetById(currentSetId);
  return true;
}

}  // namespace sorbelin
