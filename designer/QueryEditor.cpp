/*
 * Binds one query to a steps list, a step editor and an entity tree, each optional and each let go
 * when it is destroyed. Two item bridges watch the query and its step list. Their Added and
 * Removed notifications keep one list line per step, each line holding its step's address, and the
 * first step to arrive becomes the shown step. The step editor's signals come back here to select
 * the list line, give the tree the shown step's set, rename lines and rebuild the statements.
 * Drops from the tree are checked and turned into fields of the shown step through the
 * TOutlineDrops interface.
 */
#include "designer/QueryEditor.h"

#include <QListWidget>

#include "controls/GuiThread.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "datamodel/MxEntities.h"
#include "designer/EntityOutline.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"
#include "query/MxQuery.h"

namespace sorbelin {
namespace {

// What a list line keeps of its step.
QVariant LineData(const TMxQueryStep* step) {
  // The step's address as an integer. Lines are matched to steps by comparing it, never by
  // dereferencing it, so a line whose step has gone finds nothing.
  return QVariant::fromValue(reinterpret_cast<quintptr>(step));
}

// The entity of the step's set that a drag from the tree names, and its field (none for
// a whole entity); false when the set has no such entity or field.
bool FindDropped(const TMxQueryStep& step, const TOutlineDragData& data, TMxEntity*& entity,
                 TMxField*& field) {
  // Both outputs are cleared first, so a false answer leaves no pointer from an earlier call.
  entity = nullptr;
  field = nullptr;
  TMxDataModel* model = step.DataModel();
  if (!model) return false;
  // The entity is looked up by name among the model's current entities, the first of that name
  // winning.
  for (TMxEntity* candidate : model->CurrentEntities())
    if (candidate->Name() == data.EntityName) {
      entity = candidate;
      break;
    }
  if (!entity) return false;
  if (!data.HasField) return true;
  // A field must match both its table Id and its name, so two fields of one name from different
  // tables are told apart. A named field that is not found makes the whole drop fail, even though
  // its entity was found.
  for (int i = 0; i < entity->WFields->Count(); ++i) {
    TMxField* candidate = entity->GetField(i);
    if (candidate && candidate->TableId() == data.FieldTableId &&
        candidate->Name() == data.FieldName) {
      field = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

TMxQueryEditor::TMxQueryEditor(QObject* parent) : QObject(parent) {
  // The query's own changes are passed on as Changed. When the query goes, the pointer is dropped
  // and the steps watch released without touching the query again.
  connect(&queryWatch_, &TItemBridge::Changed, this, [this] { emit Changed(); });
  connect(&queryWatch_, &TItemBridge::Gone, this, [this] {
    query_ = nullptr;
    stepsWatch_.Release();
  });
  connect(&stepsWatch_, &TItemBridge::Added, this, [this](TMxItem* item) { StepAdded(item); });
  connect(&stepsWatch_, &TItemBridge::Removed, this, [this](TMxItem* item) { StepRemoved(item); });
}

TMxQueryEditor::~TMxQueryEditor() {
  // the controls let go of the query; nobody is told any more
  blockSignals(true);
  // The query goes first, which empties the step editor through SetStep while it is still bound.
  // Only then is each control let go, and SetStepEditor(nullptr) also removes this object as the
  // editor's drop target.
  SetQuery(nullptr);
  SetStepEditor(nullptr);
  SetEntityOutline(nullptr);
  SetStepsListBox(nullptr);
}

// ---------------------------------------------------------------- the controls

void TMxQueryEditor::SetStepEditor(TMxStepEditor* editor) {
  // Setting the same editor again does nothing. A previous editor loses its connections to this
  // object and its drop target.
  if (stepEditor_ == editor) return;
  if (stepEditor_) {
    disconnect(stepEditor_, nullptr, this, nullptr);
    stepEditor_->SetOutlineDrops(nullptr);
  }
  stepEditor_ = editor;
  if (editor) {
    connect(editor, &QObject::destroyed, this, [this] { stepEditor_ = nullptr; });
    connect(editor, &TMxStepEditor::StepSelected, this, [this] { StepSelected(); });
    connect(editor, &TMxStepEditor::Changed, this, [this] { StepEditorChanged(); });
    connect(editor, &TMxStepEditor::SQLOutdated, this, [this] { UpdateSQL(); });
    editor->SetOutlineDrops(this);
  }
  // This runs also for none, so the list's line text and Changed follow the step of the editor
  // just bound.
  StepEditorChanged();
}

void TMxQueryEditor::SetEntityOutline(TEntityOutline* outline) {
  if (outline_ == outline) return;
  if (outline_) {
    disconnect(outline_, nullptr, this, nullptr);
    outline_->SetEntities(nullptr);
  }
  outline_ = outline;
  if (outline) {
    connect(outline, &QObject::destroyed, this, [this] { outline_ = nullptr; });
    // A new tree gets the entities of the step the editor already shows.
    StepSelected();
  }
}

void TMxQueryEditor::SetStepsListBox(QListWidget* list) {
  if (stepsList_ == list) return;
  if (stepsList_) {
    disconnect(stepsList_, nullptr, this, nullptr);
    stepsList_->clear();
  }
  stepsList_ = list;
  // The list is filled in the query's order and its current row set before the row signal is
  // connected, so filling it does not switch the shown step.
  if (!list) return;
  connect(list, &QObject::destroyed, this, [this] { stepsList_ = nullptr; });
  list->clear();
  if (query_)
    for (TMxQueryStep* step : query_->Steps()) {
      auto* line = new QListWidgetItem(ToQString(step->GetName()), list);
      line->setData(Qt::UserRole, LineData(step));
    }
  if (int row = LineOf(Step()); row >= 0) list->setCurrentRow(row);
  connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
    // A line whose step the query no longer has finds no step and is ignored.
    if (TMxQueryStep* step = StepOfLine(row)) SetStep(step);
  });
}

// ---------------------------------------------------------------- the query

void TMxQueryEditor::SetQuery(TMxQuery* query) {
  // The old query's callback is cleared first, so a later run of it reaches nothing here.
  if (query_) query_->OnSQLBuilt = nullptr;
  stepsWatch_.Release();
  queryWatch_.Release();
  // The step editor is emptied before the list is cleared, so no view is left on the old query's
  // steps.
  SetStep(nullptr);
  if (stepsList_) stepsList_->clear();
  query_ = query;
  if (query) {
    // a run builds the statements on its own thread: the window hears of it on its own
    QPointer<TMxQueryEditor> self(this);
    // The guard is checked inside the call given to RunAfterWork, so nothing is emitted once this
    // editor is destroyed.
    query->OnSQLBuilt = [self](TMxQuery*) {
      RunAfterWork([self] {
        if (self) emit self->SQLChanged();
      });
    };
    queryWatch_.Watch(query);
    // the replayed additions fill the list and show the first step
    stepsWatch_.Watch(&query->Steps());
  }
  emit Changed();
}

TMxQueryStep* TMxQueryEditor::Step() const { return stepEditor_ ? stepEditor_->Step() : nullptr; }

void TMxQueryEditor::SetStep(TMxQueryStep* step) {
  if (stepEditor_) stepEditor_->ShowStep(step);
}

TMxQueryStep* TMxQueryEditor::StepOfLine(int row) const {
  // The row's bounds are checked first. The stored address is then compared with each step the
  // query still has.
  if (!stepsList_ || !query_ || row < 0 || row >= stepsList_->count()) return nullptr;
  const quintptr data = stepsList_->item(row)->data(Qt::UserRole).value<quintptr>();
  // the line's step, while the query still has it
  for (TMxQueryStep* step : query_->Steps())
    if (reinterpret_cast<quintptr>(step) == data) return step;
  return nullptr;
}

int TMxQueryEditor::LineOf(const TMxQueryStep* step) const {
  // Returns -1 with no list or no step. Otherwise it searches the lines one by one for the step's
  // stored address.
  if (!stepsList_ || !step) return -1;
  for (int row = 0; row < stepsList_->count(); ++row)
    if (stepsList_->item(row)->data(Qt::UserRole) == LineData(step)) return row;
  return -1;
}

void TMxQueryEditor::StepAdded(TMxItem* item) {
  // Only query steps are listed; any other item the list reports is ignored.
  auto* step = dynamic_cast<TMxQueryStep*>(item);
  if (!step) return;
  if (stepsList_) {
    // The list's signals are blocked while the line is added, so a current-row change on the first
    // line does not switch the shown step.
    QSignalBlocker quiet(stepsList_);
    auto* line = new QListWidgetItem(ToQString(step->GetName()), stepsList_);
    line->setData(Qt::UserRole, LineData(step));
  }
  // Only the first step to arrive is shown, as when the first replayed step arrives after
  // SetQuery. Showing it reports the change through the step editor's StepSelected; a later step
  // only sends Changed.
  if (!Step())
    SetStep(step);
  else
    emit Changed();
}

void TMxQueryEditor::StepRemoved(TMxItem* item) {
  // When the shown step is removed, the step editor is emptied before its line goes. The line is
  // taken with the list's signals blocked, so the row change does not show another step.
  if (item == Step())
    SetStep(nullptr);
  else
    emit Changed();
  // The cast only serves the address comparison in LineOf; the removed item is not dereferenced.
  if (int row = LineOf(static_cast<TMxQueryStep*>(item)); row >= 0) {
    QSignalBlocker quiet(stepsList_);
    delete stepsList_->takeItem(row);
  }
}

// ---------------------------------------------------------------- what the controls tell

void TMxQueryEditor::StepSelected() {
  TMxQueryStep* step = Step();
  if (outline_) {
    // The tree shows the current entities of the shown step's model, or nothing when there is no
    // step or model.
    TMxDataModel* model = step ? step->DataModel() : nullptr;
    outline_->SetEntities(model ? &model->CurrentEntities() : nullptr);
  }
  if (stepsList_) {
    QSignalBlocker quiet(stepsList_);
    // A step without a line gives row -1, which clears the list's selection.
    stepsList_->setCurrentRow(LineOf(step));
  }
  emit Changed();
}

void TMxQueryEditor::StepEditorChanged() {
  TMxQueryStep* step = Step();
  // The line text is written only when it differs from the shown step's name.
  if (int row = LineOf(step); row >= 0) {
    QListWidgetItem* line = stepsList_->item(row);
    const QString name = ToQString(step->GetName());
    if (line->text() != name) line->setText(name);
  }
  emit Changed();
}

// ---------------------------------------------------------------- drops and statements

bool TMxQueryEditor::CanDrop(const TOutlineDragData& data) const {
  TMxQueryStep* step = Step();
  TMxEntity* entity = nullptr;
  TMxField* field = nullptr;
  // A drop is possible only with a query, a shown step, and a drag naming an entity (and field) of
  // that step's set.
  return query_ && step && FindDropped(*step, data, entity, field);
}

bool TMxQueryEditor::AddDropped(const TOutlineDragData& data) {
  TMxQueryStep* step = Step();
  TMxEntity* entity = nullptr;
  TMxField* field = nullptr;
  if (!query_ || !step || !FindDropped(*step, data, entity, field)) return false;
  // AddToStep reports how many fields it added and the names already in the step. The query is
  // marked modified only when something was added.
  const TMxQueryStep::TFieldsAdded added = step->AddToStep(entity, field);
  if (added.Added > 0) query_->SetModified(true);
  // the fields the step has already are left as they are (with their totals, filters
  // and sorts); the status line says which were left out
  const std::vector<std::string>& left = added.AlreadyInStep;
  if (left.empty())
    Messages().ShowStatus({});  // an earlier drop's word about fields left out is stale
  else if (left.size() == 1 && added.Added == 0)
    Messages().ShowStatus(TranslateFormat("Le champ %s est déjà dans l'étape.", left.front()));
  else if (!left.empty() && added.Added == 0)
    Messages().ShowStatus(
        TranslateFormat("Ces %d champs sont déjà dans l'étape.", static_cast<int>(left.size())));
  else if (!left.empty())
    Messages().ShowStatus(TranslateFormat(
        "%d champs ajoutés ; %d déjà dans l'étape n'ont pas été ajoutés une seconde fois.",
        added.Added, static_cast<int>(left.size())));
  // True once the drop was taken, even when every field was already there and nothing changed.
  return true;
}

void TMxQueryEditor::UpdateSQL() {
  // Statements are built only for a live query with at least one step; a query being destroyed is
  // not touched.
  if (query_ && !query_->IsDestroying() && query_->Steps().Count() > 0) {
    try {
      query_->GenerateSQL(true);
    } catch (const std::exception& error) {
      // A failure is reported and swallowed, so the edit that caused it stands.
      HandleException("TMxQueryEditor", error);
    }
  }
  // the statement's warnings go with it, also when the step editor shows no step
  if (stepEditor_) stepEditor_->ShowLinkWarning();
}

}  // namespace sorbelin
