/*
 * Edits a formula, filter or criterion as a list of items. The dialog holds the item list, choice
 * controls (operator palette, field tree, parameters and system variables, constant entry, type
 * combo) and the resulting text line. Decisions about content are left to a TFormulaEditing object
 * built from the setup: the dialog asks it for the rows, the check text and whether deleting,
 * emptying or accepting is allowed. After each insertion or removal, RefreshFormula rebuilds the
 * list from it, and RefreshChoiceLists rebuilds the choices whenever the type or the parameters
 * change. An event filter records the choice control the user was last in, for the insert button,
 * and turns some keys into commands. The free functions at the end run the dialog modally for each
 * kind of edit.
 */
#include "designer/FormulaEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "datamodel/MxParams.h"
#include "designer/EntityOutline.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"

namespace sorbelin {

namespace {

// What a row of the parameter list stands for.
constexpr int kParamIdRole = Qt::UserRole;
// A system variable row carries its stored name under this role and a parameter row carries
// nothing under it; InsertParameter tells the two kinds apart that way. kPaletteRole shares its
// value with kParamIdRole but is only used on the operator list.
constexpr int kSystemVariableRole = Qt::UserRole + 1;
// The index of an operator row's palette entry.
constexpr int kPaletteRole = Qt::UserRole;

// The end marker row: on the list's button colour, its text at the right edge, a line
// along its top; item rows are plain text.
class TFormulaRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Only the model's last row is the end marker. With three rows, rows 0 and 1 get the default
    // painting and row 2 is drawn as the marker.
    if (index.row() + 1 < index.model()->rowCount()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    painter->save();
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, palette.button());
    if (option.state & QStyle::State_Selected) {
      QColor highlight = palette.highlight().color();
      // A selected marker gets a translucent highlight, alpha 80 of 255, over the button colour,
      // so it stays distinct from item rows when selected.
      highlight.setAlpha(80);
      painter->fillRect(option.rect, highlight);
    }
    painter->setPen(palette.mid().color());
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    painter->setPen(palette.buttonText().color());
    // The text keeps one average character width clear of each edge.
    const int margin = option.fontMetrics.averageCharWidth();
    painter->drawText(option.rect.adjusted(margin, 0, -margin, 0),
                      Qt::AlignRight | Qt::AlignVCenter, index.data().toString());
    painter->restore();
  }
};

// The buddy lets the mnemonic in the label's text move the focus to that control.
QLabel* MakeLabel(const char* name, const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// ---------------------------------------------------------------- opening

TfmFormula::TfmFormula(const TFormulaEditorSetup& setup, TFormulaDialogs dialogs, QWidget* parent)
    : QDialog(parent),
      editing_(std::make_unique<TFormulaEditing>(setup)),
      dialogs_(std::move(dialogs)) {
  TBusyCursor busy;
  setObjectName(QStringLiteral("fmFormula"));
  setWindowTitle(QStringLiteral("|Définition d'une formule"));
  setProperty("helpContext", 7);
  // The controls are built before TranslateWidgetTexts so that their texts exist to be translated.
  BuildControls();
  TranslateWidgetTexts(*this);

  // without a parameter editor the parameters cannot be made here: their panel goes
  const bool parameters = static_cast<bool>(dialogs_.EditParams);
  pnParams_->setVisible(parameters);
  spLeft_->handle(1)->setEnabled(parameters);
  // The parameter button needs both a parameter editor and a query.
  btParams_->setEnabled(parameters && editing_->Query());

  FillOperators();
  const TFormulaType mode = editing_->Mode();
  // A filter keeps the type combo visible but disabled; the remaining mode hides both the combo
  // and its label.
  if (mode == ftFormula) {
    gbFormula_->setTitle(WindowText("|&Formule"));
  } else if (mode == ftFilter) {
    gbFormula_->setTitle(WindowText("|F&iltre"));
    cobFieldType_->setEnabled(false);
  } else {
    gbFormula_->setTitle(WindowText("|&Critère"));
    cobFieldType_->hide();
    laFieldType_->hide();
  }
  RefreshFormula(0);
  FillTypes();
  RefreshChoiceLists();
  // A non-empty caption from the setup replaces the default title.
  if (!editing_->Caption().empty()) setWindowTitle(ToQString(editing_->Caption()));

  // focusChanged fires for every focus move in the application. The connection is kept so the
  // destructor can break it, since qApp outlives the dialog.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Enter in the constant entry inserts the constant instead of closing the window
    btOk_->setDefault(now != me_);
  });
  // The operator list starts with the focus.
  lbOperator_->setFocus();
}

TfmFormula::~TfmFormula() {
  // the focus moves while the widget part is destroyed, after this part is gone
  disconnect(focusWatch_);
  // the tree's field filter reads the editing, which goes before the tree: the tree lets
  // go of the entities first
  olFields_->SetEntities(nullptr);
}

void TfmFormula::BuildControls() {
  const QFontMetrics metrics = fontMetrics();
  // Widths are counted in average characters and heights in text lines, so the layout follows the
  // font.
  const int character = metrics.averageCharWidth();

  // --- the element box: the result of the check, the items, the commands on them ---
  gbFormula_ = new QGroupBox(this);
  gbFormula_->setObjectName(QStringLiteral("gbFormula"));
  laResult_ = new QLabel(gbFormula_);
  laResult_->setObjectName(QStringLiteral("laResult"));
  laResult_->setWordWrap(true);
  laResult_->setMinimumHeight(metrics.height() * 2);
  lbFormula_ = new QListWidget(gbFormula_);
  lbFormula_->setObjectName(QStringLiteral("lbFormula"));
  // The delegate is parented to the list, so it is destroyed with it.
  lbFormula_->setItemDelegate(new TFormulaRowDelegate(lbFormula_));
  lbFormula_->setMinimumWidth(character * 30);
  // Each tool button gets a standard style icon and a tooltip.
  auto makeTool = [this](const char* name, QStyle::StandardPixmap glyph, const char* hint) {
    auto* button = new QToolButton(gbFormula_);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(style()->standardIcon(glyph, nullptr, this));
    button->setToolTip(QString::fromUtf8(hint));
    // the button acts for the choice control that has the focus: it must not take it
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  sbInsert_ = makeTool("sbInsert", QStyle::SP_ArrowLeft, "|Ajouter l'élément");
  sbDelete_ = makeTool("sbDelete", QStyle::SP_DialogDiscardButton, "|Retirer l'élément");
  btEmpty_ = new QPushButton(QStringLiteral("|V&ider"), gbFormula_);
  btEmpty_->setObjectName(QStringLiteral("btEmpty"));
  // Without auto-default, a focused push button does not become the default, so Enter keeps going
  // to whatever the focus watch made default.
  btEmpty_->setAutoDefault(false);
  auto* itemCommands = new QHBoxLayout;
  itemCommands->addWidget(sbInsert_);
  itemCommands->addWidget(sbDelete_);
  itemCommands->addStretch();
  itemCommands->addWidget(btEmpty_);
  auto* elementLayout = new QVBoxLayout(gbFormula_);
  elementLayout->addWidget(laResult_);
  elementLayout->addWidget(lbFormula_, 1);
  elementLayout->addLayout(itemCommands);

  // --- the operator-and-field panel: type, constant, operators, fields ---
  auto* pnChoices = new QWidget(this);
  pnChoices->setObjectName(QStringLiteral("pnChoices"));
  cobFieldType_ = new QComboBox(pnChoices);
  cobFieldType_->setObjectName(QStringLiteral("cobFieldType"));
  laFieldType_ = MakeLabel("laFieldType", "|&Type :", cobFieldType_, pnChoices);
  me_ = new QLineEdit(pnChoices);
  me_->setObjectName(QStringLiteral("me"));
  // A constant is at most 250 characters long.
  me_->setMaxLength(250);
  auto* laConstant = MakeLabel("laConstant", "|&Constante :", me_, pnChoices);
  lbOperator_ = new QListWidget(pnChoices);
  lbOperator_->setObjectName(QStringLiteral("lbOperator"));
  lbOperator_->setMinimumWidth(character * 24);
  auto* laOperator = MakeLabel("laOperator", "|&Opérateurs :", lbOperator_, pnChoices);
  olFields_ = new TEntityOutline(pnChoices);
  olFields_->setObjectName(QStringLiteral("olFields"));
  // the tree offers fields to double-click here, not to drag elsewhere
  olFields_->setDragEnabled(false);
  laFields_ = MakeLabel("laFields", "|C&hamps :", olFields_, pnChoices);
  auto* top = new QGridLayout;
  top->addWidget(laFieldType_, 0, 0);
  top->addWidget(cobFieldType_, 0, 1);
  top->addWidget(laConstant, 1, 0);
  top->addWidget(me_, 1, 1);
  top->setColumnStretch(1, 1);
  auto* choicesLayout = new QVBoxLayout(pnChoices);
  choicesLayout->setContentsMargins(0, 0, 0, 0);
  choicesLayout->addLayout(top);
  choicesLayout->addWidget(laOperator);
  choicesLayout->addWidget(lbOperator_, 1);
  choicesLayout->addWidget(laFields_);
  choicesLayout->addWidget(olFields_, 2);

  // --- the parameter panel ---
  pnParams_ = new QWidget(this);
  pnParams_->setObjectName(QStringLiteral("pnParams"));
  plbParams_ = new QListWidget(pnParams_);
  plbParams_->setObjectName(QStringLiteral("plbParams"));
  plbParams_->setMinimumWidth(character * 20);
  laParams_ = MakeLabel("laParams", "|&Paramètres :", plbParams_, pnParams_);
  btParams_ = new QPushButton(QStringLiteral("|&Paramètres..."), pnParams_);
  btParams_->setObjectName(QStringLiteral("btParams"));
  btParams_->setAutoDefault(false);
  auto* paramsLayout = new QVBoxLayout(pnParams_);
  paramsLayout->setContentsMargins(0, 0, 0, 0);
  paramsLayout->addWidget(laParams_);
  paramsLayout->addWidget(plbParams_, 1);
  paramsLayout->addWidget(btParams_);

  spLeft_ = new QSplitter(Qt::Horizontal, this);
  spLeft_->setObjectName(QStringLiteral("spFormula"));
  spLeft_->setChildrenCollapsible(false);
  spLeft_->addWidget(gbFormula_);
  spLeft_->addWidget(pnChoices);
  spLeft_->addWidget(pnParams_);
  // The splitter shares extra width 3 : 2 : 1 between the items, the choices and the parameters.
  spLeft_->setStretchFactor(0, 3);
  spLeft_->setStretchFactor(1, 2);
  spLeft_->setStretchFactor(2, 1);

  edFormula_ = new QLineEdit(this);
  edFormula_->setObjectName(QStringLiteral("edFormula"));
  edFormula_->setReadOnly(true);
  // The formula line is read-only and takes the focus only on a click, so Tab passes it by.
  edFormula_->setFocusPolicy(Qt::ClickFocus);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  // Every footer button loses auto-default, for the same reason as btEmpty.
  for (QAbstractButton* button : footer.Box->buttons())
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(spLeft_, 1);
  layout->addWidget(edFormula_);
  layout->addWidget(footer.Box);
  resize(character * 110, metrics.height() * 32);

  // The tab order runs from the item list through the type, the constant, the operators, the
  // fields and the parameters to the parameter button.
  setTabOrder(lbFormula_, cobFieldType_);
  setTabOrder(cobFieldType_, me_);
  setTabOrder(me_, lbOperator_);
  setTabOrder(lbOperator_, olFields_);
  setTabOrder(olFields_, plbParams_);
  setTabOrder(plbParams_, btParams_);

  // --- commands ---
  connect(lbOperator_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbOperator_, [this] { InsertOperator(lbOperator_->currentItem()); }));
  connect(olFields_, &QAbstractItemView::doubleClicked, this,
          HandledCommand(olFields_, [this] { InsertField(); }));
  connect(plbParams_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(plbParams_, [this] { InsertParameter(plbParams_->currentItem()); }));
  connect(sbInsert_, &QToolButton::clicked, this,
          HandledCommand(sbInsert_, [this] { InsertFromFocus(); }));
  connect(sbDelete_, &QToolButton::clicked, this,
          HandledCommand(sbDelete_, [this] { DeleteItem(); }));
  connect(btEmpty_, &QPushButton::clicked, this,
          HandledCommand(btEmpty_, [this] { EmptyFormula(); }));
  connect(btParams_, &QPushButton::clicked, this,
          HandledCommand(btParams_, [this] { EditParams(); }));
  // activated fires only on the user's choice, not on setCurrentIndex. The chosen letter goes to
  // the editing, and then the fields and parameters on offer are built again.
  connect(cobFieldType_, &QComboBox::activated, this, HandledCommand(cobFieldType_, [this] {
            editing_->SetSelectedType(cobFieldType_->currentData().toChar().toLatin1());
            RefreshChoiceLists();
          }));
  // The delete button follows the selected row.
  connect(lbFormula_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  for (QWidget* watched :
       std::initializer_list<QWidget*>{lbFormula_, lbOperator_, olFields_, plbParams_, me_})
    watched->installEventFilter(this);
  // a click in a list reaches its viewport
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{lbOperator_, olFields_, plbParams_})
    view->viewport()->installEventFilter(this);
}

// The palette is kept in palette_, and each row stores its index there; InsertOperator looks the
// entry up by that index and checks its range.
void TfmFormula::FillOperators() {
  palette_ = FormulaPalette(editing_->Mode());
  lbOperator_->clear();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const TPaletteEntry& entry = palette_[i];
    auto* row = new QListWidgetItem(ToQString(entry.Text), lbOperator_);
    row->setData(kPaletteRole, static_cast<int>(i));
    // a function's row explains the function when the dictionary does
    if (entry.Function) {
      // For a function named Sum the key is SumHint. The tooltip is set only when Translate
      // returns something other than the key itself.
      const std::string key = entry.Function->GetName() + "Hint";
      if (std::string hint = Translate(key); hint != key) row->setToolTip(ToQString(hint));
    }
  }
  if (lbOperator_->count() > 0) lbOperator_->setCurrentRow(0);
}

void TfmFormula::FillTypes() {
  // No signals are sent while the combo is emptied and refilled.
  QSignalBlocker quiet(cobFieldType_);
  cobFieldType_->clear();
  for (char letter : FormulaTypeLetters())
    cobFieldType_->addItem(ToQString(FormulaTypeName(letter)), QChar::fromLatin1(letter));
  // findData gives -1 when the selected type is not one of the letters, which leaves the combo
  // with no current item.
  cobFieldType_->setCurrentIndex(
      cobFieldType_->findData(QChar::fromLatin1(editing_->SelectedType())));
}

// ---------------------------------------------------------------- the lists

void TfmFormula::RefreshChoiceLists() {
  // The tree lets go of the entities before PrepareModel runs and the filter is replaced. Setting
  // them again replays every entity and entry, so each field passes through the new filter; an
  // entry that designates no field reaches the filter as the entry itself, fails the cast and is
  // left out.
  olFields_->SetEntities(nullptr);
  editing_->PrepareModel();
  olFields_->SetOnFieldAdded([this](TMxItem* item, bool& accept) {
    auto* field = dynamic_cast<TMxField*>(item);
    accept = field && editing_->OffersField(*field);
  });
  if (TMxDataModel* model = editing_->Model()) olFields_->SetEntities(&model->CurrentEntities());
  // Entities whose fields were all refused are removed. When no entity is left, the tree and its
  // label are disabled.
  olFields_->DropEmptyRoots();
  const bool fields = olFields_->model()->rowCount() > 0;
  olFields_->setEnabled(fields);
  laFields_->setEnabled(fields);

  // Parameters come first, then system variables, and the first row is made current.
  plbParams_->clear();
  for (const TMxParam* param : editing_->OfferedParams()) {
    auto* row = new QListWidgetItem(ToQString(param->GetName()), plbParams_);
    row->setData(kParamIdRole, param->Id());
  }
  for (const std::string& name : editing_->OfferedSystemVariables()) {
    auto* row = new QListWidgetItem(ToQString(SystemVariableDisplay(name)), plbParams_);
    row->setData(kSystemVariableRole, ToQString(name));  // the stored name
  }
  if (plbParams_->count() > 0) plbParams_->setCurrentRow(0);
  plbParams_->setEnabled(plbParams_->count() > 0);
  laParams_->setEnabled(plbParams_->count() > 0);

  // The constant entry is emptied at each rebuild.
  me_->clear();
  // the entry shows the form a date is typed in, whatever the locale
  me_->setPlaceholderText(ToQString(editing_->ConstantForm()));
}

// The rows are added while signals are blocked, so currentRowChanged does not fire for each row.
// UpdateButtons is called at the end as well, because setCurrentRow emits nothing when the row
// stays the same.
void TfmFormula::RefreshFormula(int select) {
  const std::vector<std::string> rows = editing_->Refresh();
  {
    QSignalBlocker quiet(lbFormula_);
    lbFormula_->clear();
    for (const std::string& text : rows) lbFormula_->addItem(ToQString(text));
  }
  edFormula_->setText(ToQString(editing_->Working().Line));
  laResult_->setText(ToQString(editing_->CheckText()));
  // A selection past the end falls on the last row: select 9 with 4 rows gives row 3.
  lbFormula_->setCurrentRow(std::clamp(select, 0, lbFormula_->count() - 1));
  UpdateButtons();
}

// No current row, -1, counts as row 0, so an insertion then goes at the top.
int TfmFormula::SelectedRow() const { return std::max(0, lbFormula_->currentRow()); }

void TfmFormula::UpdateButtons() {
  btEmpty_->setEnabled(editing_->CanEmpty());
  // The raw current row, possibly -1, is passed to CanDelete.
  sbDelete_->setEnabled(editing_->CanDelete(lbFormula_->currentRow()));
  btOk_->setEnabled(editing_->CanAccept());
}

// ---------------------------------------------------------------- inserting

void TfmFormula::InsertOperator(QListWidgetItem* row) {
  if (!row) return;
  const int index = row->data(kPaletteRole).toInt();
  // A row whose stored index is not in palette_ is ignored.
  if (index < 0 || static_cast<size_t>(index) >= palette_.size()) return;
  AfterInsert(editing_->InsertPaletteEntry(SelectedRow(), palette_[static_cast<size_t>(index)]));
}

void TfmFormula::InsertField() {
  // A disabled tree inserts nothing, and neither does an entity node, for which FieldOf gives
  // none.
  if (!olFields_->isEnabled()) return;
  TMxField* field = olFields_->Model().FieldOf(olFields_->currentIndex());
  if (!field) return;
  AfterInsert(editing_->InsertField(SelectedRow(), *field));
}

void TfmFormula::InsertParameter(QListWidgetItem* row) {
  if (!row || !plbParams_->isEnabled()) return;
  // Only system variable rows have a valid value under this role.
  if (QVariant name = row->data(kSystemVariableRole); name.isValid()) {
    AfterInsert(editing_->InsertSystemVariable(SelectedRow(), ToStdString(name.toString())));
    return;
  }
  // The parameter is looked up again by id in the working parameters; one no longer there is
  // ignored.
  const TMxParam* param = editing_->WorkingParams().FindById(row->data(kParamIdRole).toInt());
  if (!param) return;
  AfterInsert(editing_->InsertParameter(SelectedRow(), *param));
}

void TfmFormula::InsertConstant() {
  const int row = SelectedRow();
  const int select = editing_->InsertConstant(row, ToStdString(me_->text()));
  // A negative result means the constant was refused: the reason is shown, the list is refreshed
  // at the same row, and the text stays in the entry to be corrected.
  if (select < 0) {
    Messages().ShowWarning(editing_->Refusal());
    RefreshFormula(row);
    return;
  }
  AfterInsert(select);
  // After a successful insert the text is selected, so the next typing replaces it.
  me_->selectAll();
}

void TfmFormula::InsertFromFocus() {
  // When no choice control has been used yet, the button does nothing.
  if (lastChoice_ == lbOperator_)
    InsertOperator(lbOperator_->currentItem());
  else if (lastChoice_ == olFields_)
    InsertField();
  else if (lastChoice_ == plbParams_)
    InsertParameter(plbParams_->currentItem());
  else if (lastChoice_ == me_)
    InsertConstant();
}

void TfmFormula::AfterInsert(int select) { RefreshFormula(select); }

bool TfmFormula::InsertTypedOperator(const QString& text) {
  // Only a single printable character is tried. It is compared case-insensitively with each
  // operator row's whole text, and the first row equal to it is made current and inserted; typing
  // "+" picks the first row whose text is "+".
  if (text.size() != 1 || !text.at(0).isPrint()) return false;
  for (int row = 0; row < lbOperator_->count(); ++row) {
    QListWidgetItem* item = lbOperator_->item(row);
    if (item->text().compare(text, Qt::CaseInsensitive) != 0) continue;
    lbOperator_->setCurrentRow(row);
    InsertOperator(item);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- other commands

void TfmFormula::DeleteItem() {
  const int row = lbFormula_->currentRow();
  // The list is refreshed only when Delete reports a change, and the same row, clamped, stays
  // selected.
  if (editing_->Delete(row)) RefreshFormula(row);
}

void TfmFormula::EmptyFormula() {
  editing_->Empty();
  RefreshFormula(0);
}

void TfmFormula::EditParams() {
  const auto& edit = dialogs_.EditParams;
  // After the parameter editor closes, the choice lists are rebuilt so that new or renamed
  // parameters are offered.
  if (!edit || !editing_->Query()) return;
  edit(*this, Translate("Paramètres"), editing_->StepName(), editing_->Model(),
       editing_->WorkingControls(), editing_->WorkingParams());
  RefreshChoiceLists();
  // a renamed parameter shows its new name
  RefreshFormula(lbFormula_->currentRow());
}

// lbFormula is filtered too but matches none of these controls, so using it leaves the last choice
// unchanged.
void TfmFormula::NoteChoice(QObject* watched) {
  // sbInsert acts for the choice control the user was last in: focused, clicked or typed in
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{lbOperator_, olFields_, plbParams_})
    if (watched == view || watched == view->viewport()) lastChoice_ = view;
  if (watched == me_) lastChoice_ = me_;
}

bool TfmFormula::eventFilter(QObject* watched, QEvent* event) {
  // Focus, presses and keys are noted first, so lastChoice_ is up to date even for events that are
  // then passed on.
  const QEvent::Type type = event->type();
  if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
    NoteChoice(watched);
  if (type != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  try {
    if (watched == me_) {
      // In the constant entry only Return and Enter are taken; every other key reaches the entry
      // as usual, so typed characters never insert operators there.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        InsertConstant();
        return true;
      }
      return QDialog::eventFilter(watched, event);
    }
    if (watched == lbFormula_ && key->key() == Qt::Key_Delete) {
      DeleteItem();
      return true;
    }
    // Ctrl and Alt combinations pass on, so shortcuts and mnemonics still work.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
      return QDialog::eventFilter(watched, event);
    if (InsertTypedOperator(key->text())) return true;
  } catch (const std::exception& error) {
    HandleException(SenderClassName(watched), error);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- closing

void TfmFormula::accept() {
  // A failed check, a refused Apply or an exception keeps the dialog open; only a successful Apply
  // closes it as accepted.
  if (editing_->CheckFailed()) return;
  try {
    if (!editing_->Apply()) return;
  } catch (const std::exception& error) {
    HandleException(SenderClassName(this), error);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------- the ways in

namespace {

bool Edit(const TFormulaEditorSetup& setup, QWidget* parent, const TFormulaDialogs& dialogs) {
  // The dialog lives on the stack for the length of the modal exec.
  TfmFormula window(setup, dialogs, parent);
  return window.exec() == QDialog::Accepted;
}

}  // namespace

bool EditFieldFormula(TMxQuery* query, int stepId, TMxDataModel* model, TMxQueryField& field,
                      QWidget* parent, const TFormulaDialogs& dialogs) {
  return Edit(FieldFormulaSetup(query, stepId, model, field), parent, dialogs);
}

bool EditFieldFilter(TMxQuery& query, int stepId, TMxQueryField& field, QWidget* parent,
                     const TFormulaDialogs& dialogs) {
  return Edit(FieldFilterSetup(query, stepId, field), parent, dialogs);
}

bool EditEntityCriteria(TMxFormulaList& criteria, TMxDataModel& model, QWidget* parent) {
  // No dialogs are passed for criteria, so there is no parameter editor and the constructor hides
  // the parameter panel.
  return Edit(EntityCriteriaSetup(criteria, model), parent, {});
}

bool EditSetCriteria(TMxFormulaList& criteria, TMxDataModel& model, QWidget* parent) {
  return Edit(SetCriteriaSetup(criteria, model), parent, {});
}

bool EditStepCriteria(TMxQueryStep& step, QWidget* parent, const TFormulaDialogs& dialogs) {
  return Edit(StepCriteriaSetup(step), parent, dialogs);
}

}  // namespace sorbelin
