/*
 * A dialog that edits the entities of every table on a copy of the model's tables. The constructor
 * copies the tables and fills the table combo box. It binds six buttons and two double clicks to
 * the commands. Three signals then drive the display: a table change relists its entities, an
 * entity change relists its fields and criteria, and a criterion change only refreshes the
 * buttons. Each command changes the copy and then relists with the row to keep. EditEntities runs
 * the dialog modally and, on OK, assigns each copied table's entities back to the model's table at
 * the same index.
 */
#include "admin/Entities.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/SelectEntityFields.h"
#include "admin/TableTexts.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "designer/FormulaEditor.h"
#include "designer/dialogs/PromptString.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// A question with Yes and No, named for the tests; true on Yes.
bool Confirm(QWidget* parent, const char* name, const std::string& text) {
  // Any answer other than Yes, whatever AskQuestion returns for it, gives false.
  return AskQuestion(parent, QMessageBox::Question, name, text,
                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// The lists are children of the dialog, and copy_ is owned through its unique_ptr. Every edit
// lands in copy_ until EditEntities takes the entities back.
TfmEntities::TfmEntities(TMxDataModel& model, const TMxTable* table, QWidget* parent)
    : QDialog(parent),
      model_(model),
      copy_(std::make_unique<TMxTableList>(nullptr)),
      cbTables_(new QComboBox(this)),
      lbEntities_(new QListWidget(this)),
      lbFields_(new QListWidget(this)),
      lbCriterias_(new QListWidget(this)) {
  setObjectName(QStringLiteral("fmEntities"));
  setWindowTitle(QStringLiteral("|Définition des entités"));
  copy_->Assign(model_.Tables.get());

  cbTables_->setObjectName(QStringLiteral("cbTables"));
  lbEntities_->setObjectName(QStringLiteral("lbEntities"));
  lbFields_->setObjectName(QStringLiteral("lbFields"));
  lbCriterias_->setObjectName(QStringLiteral("lbCriterias"));
  // The combo box lists the copy in its own order, so combo index i is copy_->Items(i), which
  // ShownTable relies on.
  for (TMxTable* copied : *copy_) cbTables_->addItem(ToQString(copied->GetName()));

  // Creates a named push button whose click runs the given member command through HandledCommand;
  // the member pointer lets one lambda serve all six buttons. Only the buttons whose enabled state
  // UpdateButtons sets are kept in fields; btAddEntity is never disabled, so it stays local.
  auto button = [this](const char* name, const char* text, void (TfmEntities::*command)()) {
    QPushButton* created = AddPushButton(this, name, text);
    connect(created, &QPushButton::clicked, this,
            HandledCommand(created, [this, command] { (this->*command)(); }));
    return created;
  };
  QPushButton* btAddEntity = button("btAddEntity", "+", &TfmEntities::AddEntity);
  btRemoveEntity_ = button("btRemoveEntity", "-", &TfmEntities::RemoveEntity);
  btFields_ = button("btFields", "+ / -", &TfmEntities::SelectFields);
  btAddCriterion_ = button("btAddCriterion", "+", &TfmEntities::AddCriterion);
  btRemoveCriterion_ = button("btRemoveCriterion", "-", &TfmEntities::RemoveCriterion);
  btCriteria_ = button("btCriteria", "|Critères...", &TfmEntities::EditCriterion);

  // Selecting a table starts again at its first entity. Selecting an entity starts at its first
  // criterion.
  connect(cbTables_, &QComboBox::currentIndexChanged, this, [this] { ListEntities(0); });
  connect(lbEntities_, &QListWidget::currentRowChanged, this, [this] { ListEntity(0); });
  connect(lbCriterias_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(lbEntities_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbEntities_, [this] { RenameEntity(); }));
  connect(lbCriterias_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbCriterias_, [this] { RenameCriterion(); }));

  auto* laTable = new QLabel(QStringLiteral("|Table :"), this);
  laTable->setObjectName(QStringLiteral("laTable"));
  laTable->setBuddy(cbTables_);
  // Builds a titled group holding the list, which takes the stretch, above a row of its buttons
  // pushed to the left.
  auto group = [this](const char* name, const char* text, QListWidget* list,
                      std::initializer_list<QPushButton*> buttons) {
    auto* created = new QGroupBox(QString::fromUtf8(text), this);
    created->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout;
    for (QPushButton* each : buttons) row->addWidget(each);
    row->addStretch();
    auto* layout = new QVBoxLayout(created);
    layout->addWidget(list, 1);
    layout->addLayout(row);
    return created;
  };
  QGroupBox* gbEntities =
      group("gbEntities", "|&Entités", lbEntities_, {btAddEntity, btRemoveEntity_});
  QGroupBox* gbFields = group("gbFields", "|&Champs", lbFields_, {btFields_});
  QGroupBox* gbCriterias = group("gbCriterias", "|C&ritères", lbCriterias_,
                                 {btAddCriterion_, btRemoveCriterion_, btCriteria_});

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btHelp = footer.Box->addButton(QStringLiteral("|Aide"), QDialogButtonBox::HelpRole);
  btHelp->setObjectName(QStringLiteral("btHelp"));
  auto* tableLine = new QHBoxLayout;
  tableLine->addWidget(laTable);
  tableLine->addWidget(cbTables_, 1);
  auto* lists = new QGridLayout;
  lists->addWidget(gbEntities, 0, 0, 2, 1);
  lists->addWidget(gbFields, 0, 1);
  lists->addWidget(gbCriterias, 1, 1);
  lists->setColumnStretch(0, 1);
  lists->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tableLine);
  layout->addLayout(lists, 1);
  layout->addWidget(footer.Box);
  // Sizes the dialog in font units, about 90 average characters by 30 lines, so it scales with the
  // font.
  resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 30);
  TranslateWidgetTexts(*this);

  // The index is taken in the model's list but used on the copy, so this relies on the copy
  // keeping the model's order, as EditEntities does. A null table, or one not found (-1), shows
  // the first table.
  int shown = table ? model_.Tables->IndexOf(table) : 0;
  if (shown < 0) shown = 0;
  {
    // Blocked so that setCurrentIndex does not list the entities itself. The explicit
    // ListEntities(0) below covers both cases, including the one where index 0 is already current
    // and no signal would fire at all.
    const QSignalBlocker quiet(cbTables_);
    if (copy_->Count() > 0) cbTables_->setCurrentIndex(shown);
  }
  ListEntities(0);
}

TfmEntities::~TfmEntities() = default;

// ---------------------------------------------------------------- what is shown

TMxTable* TfmEntities::ShownTable() const {
  const int index = cbTables_->currentIndex();
  // With an empty combo box the index is -1, so this gives null and every command that needs a
  // table does nothing.
  return index >= 0 && index < copy_->Count() ? copy_->Items(index) : nullptr;
}

TMxEntity* TfmEntities::SelectedEntity() const {
  TMxTable* table = ShownTable();
  const int row = lbEntities_->currentRow();
  // The list row is used directly as the entity's index, which holds because ListEntities adds one
  // item per entity in list order.
  return table && row >= 0 && row < table->Entities->Count() ? table->Entities->Items(row)
                                                             : nullptr;
}

TMxEntityCriteria* TfmEntities::SelectedCriterion() const {
  TMxEntity* entity = SelectedEntity();
  const int row = lbCriterias_->currentRow();
  // Same row-to-index rule as for entities, within the selected entity's criteria.
  return entity && row >= 0 && row < entity->Criterias->Count() ? entity->Criterias->Items(row)
                                                                : nullptr;
}

void TfmEntities::ListEntities(int row) {
  {
    // Blocked so that clear() and setCurrentRow do not run ListEntity with passing rows.
    // ListEntity then runs exactly once, afterwards. An out-of-range row falls back to 0, and an
    // empty list selects nothing.
    const QSignalBlocker quiet(lbEntities_);
    lbEntities_->clear();
    if (TMxTable* table = ShownTable()) {
      for (TMxEntity* entity : *table->Entities) lbEntities_->addItem(ToQString(entity->GetName()));
      if (lbEntities_->count() > 0)
        lbEntities_->setCurrentRow(row >= 0 && row < lbEntities_->count() ? row : 0);
    }
  }
  ListEntity(0);
}

void TfmEntities::ListEntity(int criterion) {
  // The fields list has no handler, so it is cleared without blocking.
  lbFields_->clear();
  {
    const QSignalBlocker quiet(lbCriterias_);
    lbCriterias_->clear();
    if (TMxEntity* entity = SelectedEntity()) {
      // Fields are fetched by index and null ones are skipped, so the fields list can be shorter
      // than WFields->Count().
      for (int i = 0; i < entity->WFields->Count(); ++i)
        if (TMxField* field = entity->GetField(i)) lbFields_->addItem(ToQString(field->FullName()));
      for (TMxEntityCriteria* each : *entity->Criterias)
        lbCriterias_->addItem(ToQString(CriterionText(*each)));
      // For example, a criterion of 5 with three criteria selects row 0.
      if (lbCriterias_->count() > 0)
        lbCriterias_->setCurrentRow(criterion >= 0 && criterion < lbCriterias_->count() ? criterion
                                                                                        : 0);
    }
  }
  // Runs after every relist, so the buttons always match the new selection.
  UpdateButtons();
}

void TfmEntities::UpdateButtons() {
  // Removing an entity, choosing its fields and adding a criterion need a selected entity.
  // Removing or editing a criterion needs a selected criterion.
  const bool entity = SelectedEntity() != nullptr;
  const bool criterion = SelectedCriterion() != nullptr;
  btRemoveEntity_->setEnabled(entity);
  btFields_->setEnabled(entity);
  btAddCriterion_->setEnabled(entity);
  btRemoveCriterion_->setEnabled(criterion);
  btCriteria_->setEnabled(criterion);
}

// ---------------------------------------------------------------- entities

void TfmEntities::AddEntity() {
  TMxTable* table = ShownTable();
  // A cancelled prompt adds nothing. Otherwise the entity gets the list's next id and the name,
  // and NotifyAdd announces it.
  if (!table) return;
  std::string name;
  if (!PromptString(Translate("Entité"), Translate("Donnez un nom à l'entité"), name, this)) return;
  TMxEntity* entity = table->Entities->NewEntity();
  entity->SetId(table->Entities->NextId());
  entity->SetName(name);
  table->Entities->NotifyAdd(entity);
  // Selects the last row, Count() - 1, and then opens the field selection at once on the entity in
  // that row.
  ListEntities(table->Entities->Count() - 1);
  SelectFields();
}

void TfmEntities::RenameEntity() {
  TMxEntity* entity = SelectedEntity();
  if (!entity) return;
  // The prompt starts from the current name. Only the current item's text is updated, so the
  // fields, criteria and selection stay as they are.
  std::string name = entity->GetName();
  if (!PromptString(Translate("Entité"), Translate("Donnez un nom à l'entité"), name, this)) return;
  entity->SetName(name);
  if (QListWidgetItem* item = lbEntities_->currentItem()) item->setText(ToQString(name));
}

void TfmEntities::RemoveEntity() {
  TMxEntity* entity = SelectedEntity();
  if (!entity ||
      !Confirm(this, "mbRemoveEntity",
               TranslateFormat("Voulez-vous supprimer l'entité %s  ?", entity->GetName())))
    return;
  // After Free the list is rebuilt from scratch and its first entity is selected.
  entity->Free();
  ListEntities(0);
}

void TfmEntities::SelectFields() {
  TMxTable* table = ShownTable();
  TMxEntity* entity = SelectedEntity();
  if (!table || !entity) return;
  // Both rows are read before the dialog and restored after it. ListEntity(criterion) must follow
  // ListEntities, because ListEntities ends with ListEntity(0), which would leave the first
  // criterion selected.
  const int row = lbEntities_->currentRow();
  const int criterion = lbCriterias_->currentRow();
  SelectEntityFields(*table, *entity, this);
  ListEntities(row);
  ListEntity(criterion);
}

// ---------------------------------------------------------------- criteria

void TfmEntities::AddCriterion() {
  TMxEntity* entity = SelectedEntity();
  if (!entity) return;
  std::string name;
  if (!PromptString(Translate("Critère"), Translate("Donnez un nom au critère"), name, this))
    return;
  // Created with the criteria list as its owner, which appends it; it then gets the next id and
  // the name. The last row is selected and EditCriterion opens on it.
  auto* criterion = new TMxEntityCriteria(entity->Criterias.get());  // appended
  criterion->SetId(entity->Criterias->NextId());
  criterion->SetName(name);
  entity->Criterias->NotifyAdd(criterion);
  ListEntity(entity->Criterias->Count() - 1);
  EditCriterion();
}

void TfmEntities::RenameCriterion() {
  TMxEntityCriteria* criterion = SelectedCriterion();
  if (!criterion) return;
  std::string name = criterion->GetName();
  if (!PromptString(Translate("Critère de l'entité"), Translate("Donnez un nom au critère"), name,
                    this))
    return;
  // Relisted rather than retitled in place, because the row shows CriterionText of the criterion,
  // not just its name. The current row stays selected.
  criterion->SetName(name);
  ListEntity(lbCriterias_->currentRow());
}

void TfmEntities::RemoveCriterion() {
  TMxEntityCriteria* criterion = SelectedCriterion();
  if (!criterion ||
      !Confirm(this, "mbRemoveCriterion",
               TranslateFormat("Voulez-vous supprimer le critère %s ?", criterion->GetName())))
    return;
  // Selects the row above the removed one. For example, removing row 3 selects row 2, and removing
  // row 0 selects the new first row.
  const int row = lbCriterias_->currentRow();
  criterion->Free();
  ListEntity(row > 0 ? row - 1 : 0);
}

void TfmEntities::EditCriterion() {
  TMxEntityCriteria* criterion = SelectedCriterion();
  if (!criterion) return;
  const int row = lbCriterias_->currentRow();
  // Edits the criterion's Criteria with the dialog's model, then relists keeping the same row so
  // the new text shows.
  EditEntityCriteria(*criterion->Criteria, model_, this);
  ListEntity(row);
}

// ---------------------------------------------------------------- entry

bool EditEntities(TMxDataModel& model, TMxTable* table, QWidget* parent) {
  TfmEntities window(model, table, parent);
  // Cancel or close leaves the model untouched and answers false.
  if (window.exec() != QDialog::Accepted) return false;
  const TMxTableList& edited = window.Copy();
  // Pairs tables by index up to the smaller count. Only each table's Entities are assigned; the
  // tables themselves stay. The answer is true on OK even when nothing changed.
  for (int i = 0; i < model.Tables->Count() && i < edited.Count(); ++i)
    model.Tables->Items(i)->Entities->Assign(edited.Items(i)->Entities.get());
  return true;
}

}  // namespace sorbelin
