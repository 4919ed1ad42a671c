/*
 * A modal dialog that edits a list of parameters and designs the dialog that prompts for them. It
 * works on its own copy of the parameters (params_), listed on the left in a drag-only list. On
 * the right, a tool bar picks a control kind, and the TDialogBuilder surface places controls of
 * that kind on a click or on a parameter dropped from the list. The dialog closes as accepted only
 * when the builder's CheckDesign passes. EditParameters then copies the parameters and controls
 * back with WriteBack; when the dialog is not accepted, the caller's lists are not written.
 */
#include "designer/ParamEditor.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxParamKinds.h"
#include "datamodel/MxParams.h"
#include "designer/PromptDesignSurface.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// The parameters' list, from which a parameter is dragged onto the surface.
class TParamListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  // Only this type is offered, so only targets that take kParamMimeType accept the drag.
  QStringList mimeTypes() const override { return {kParamMimeType}; }
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* mime = new QMimeData;
    // The payload is the text, that is the name, of the first dragged item, in UTF-8; an empty
    // drag gives empty data.
    mime->setData(kParamMimeType, items.isEmpty() ? QByteArray() : items[0]->text().toUtf8());
    return mime;
  }
};

// Name becomes the tool action's object name and Caption its text.
struct TTool {
  const char* Name;
  const char* Caption;
};
// In the order of the control kinds: the tool's index is the kind it places.
constexpr TTool kTools[] = {
    {"sbSelect", "|Sélection"}, {"sbLabel", "|Texte"}, {"sbEdit", "|Saisie"},
    {"sbList", "|Liste"},       {"sbCombo", "|Combo"}, {"sbCheck", "|Choix"},
    {"sbRadio", "|Radio"},      {"sbBevel", "|Cadre"}, {"sbImage", "|Image"}};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The tools' pictures, drawn in the palette's text colour so that they follow light and
// dark themes: an arrow, a letter, an entry, a list, a combo box, a check box, a radio
// button, a frame and a landscape.
QIcon ToolIcon(int kind, const QPalette& palette) {
  // A 16 by 16 transparent pixmap, so only the ink strokes show on the tool button.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = palette.color(QPalette::WindowText);
  painter.setPen(QPen(ink, 1));
  // The box is shared by the entry and combo box pictures.
  const QRect box(1, 3, 13, 10);
  switch (kind) {
    // Kind 0 is the selection tool, which places no control: it gets the arrow.
    case 0:
      painter.setBrush(ink);
      painter.drawPolygon(
          QPolygon({{4, 1}, {4, 14}, {7, 11}, {10, 15}, {12, 14}, {9, 10}, {13, 10}}));
      break;
    case ckLabel: {
      QFont font = painter.font();
      font.setPixelSize(14);
      font.setBold(true);
      painter.setFont(font);
      painter.drawText(pixmap.rect(), Qt::AlignCenter, "A");
      break;
    }
    case ckEdit:
      painter.drawRect(box);
      painter.drawLine(4, 6, 4, 10);
      break;
    case ckListBox:
      painter.drawRect(QRect(1, 1, 13, 13));
      for (int y : {4, 7, 10}) painter.drawLine(4, y, 11, y);
      break;
    case ckCombo:
      painter.drawRect(box);
      painter.setBrush(ink);
      painter.drawPolygon(QPolygon({{8, 7}, {12, 7}, {10, 10}}));
      break;
    case ckCheck:
      painter.drawRect(QRect(2, 2, 11, 11));
      painter.drawPolyline(QPolygon({{4, 7}, {7, 10}, {11, 4}}));
      break;
    case ckRadio:
      painter.drawEllipse(QRect(2, 2, 11, 11));
      painter.setBrush(ink);
      painter.drawEllipse(QRect(5, 5, 5, 5));
      break;
    case ckBevel:
      painter.setPen(QPen(ink, 1, Qt::DashLine));
      painter.drawRect(QRect(1, 1, 13, 13));
      break;
    case ckImage:
      painter.drawRect(QRect(1, 2, 13, 11));
      painter.drawPolyline(QPolygon({{2, 12}, {6, 7}, {9, 10}, {11, 8}, {14, 12}}));
      painter.drawEllipse(QRect(9, 4, 3, 3));
      break;
    // Any other kind gives an empty, transparent icon.
    default:
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

// builder_ is created inside BuildControls, so every call on it comes after that. The builder is
// given the copied parameters, never the caller's list.
TfmParamEditor::TfmParamEditor(TMxDataModel* model, const TMxParamControlList& controls,
                               const TMxParamList& params, TParamDesignDialogs dialogs,
                               QWidget* parent)
    : QDialog(parent), params_(std::make_unique<TMxParamList>(nullptr)) {
  setObjectName("fmParamEditor");
  setWindowTitle("|Editeur de Paramètres");
  params_->Assign(&params);
  BuildControls();
  builder_->SetDialogs(std::move(dialogs));
  builder_->SetParams(params_.get());
  builder_->SetDataModel(model);
  builder_->SetDesigning(true);
  builder_->SetShowFrames(true);
  builder_->SetControls(controls);
  TranslateWidgetTexts(*this);
  RefreshParams();
  // This is only a first size: showEvent resizes once more when the surface's room is known.
  resize(sizeHint());
}

void TfmParamEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // sized_ limits this to the first show, so a later show keeps the size the user gave.
  if (sized_) return;
  sized_ = true;
  // the surface opens with room for the dialog and the edges that size it, whatever
  // room the tools and buttons take
  const QSize wanted = (builder_->DesignSize() + QSize(2 * kDesignGrid, 2 * kDesignGrid))
                           .expandedTo(QSize(480, 300));
  // Only the gap between the room wanted and the surface's current room is added, so the tools and
  // buttons keep their size. For example, a design plus margins of 300 by 250 becomes 480 by 300;
  // if Room() is 400 by 280, the window grows by 80 by 20.
  resize(size() + wanted - builder_->Room());
  // The dialog is centred on the primary screen's free area, and stays where it is when there is
  // no screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TfmParamEditor::~TfmParamEditor() {
  // the surface's controls go before the parameters they are checked against
  delete builder_;
}

// Each menu item and button is made by a small lambda that sets its object name and connects its
// handler wrapped by HandledCommand with this window as context.
void TfmParamEditor::BuildControls() {
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName("mmMain");
  auto action = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, HandledCommand(this, handler));
    return item;
  };
  QMenu* paramsMenu = menuBar->addMenu("|&Paramètres");
  paramsMenu->setObjectName("miParams");
  action(paramsMenu, "miNew", "|&Nouveau...", [this] { NewParam(); });
  // miModify_ and miDelete_ are kept so that UpdateCommands enables them only while a parameter is
  // selected.
  miModify_ = action(paramsMenu, "miModify", "|&Modifier", [this] { ModifyParam(); });
  miDelete_ = action(paramsMenu, "miDelete", "|&Supprimer", [this] { DeleteParam(); });
  action(paramsMenu, "miTest", "|&Tester", [this] { TestDesign(); });
  action(paramsMenu, "miClose", "|&Fermer", [this] { accept(); });
  QMenu* optionsMenu = menuBar->addMenu("|&Options");
  optionsMenu->setObjectName("miOptions");
  // The action flips the builder's own setting rather than reading its checked state. Checked at
  // start, it matches SetShowFrames(true) in the constructor.
  QAction* frames = action(optionsMenu, "miShowFrames", "|&Afficher les contours",
                           [this] { builder_->SetShowFrames(!builder_->ShowFrames()); });
  frames->setCheckable(true);
  frames->setChecked(true);

  // left: the parameters
  auto* paramsPanel = new QWidget;
  paramsPanel->setObjectName("pnParams");
  paramsPanel->setMinimumWidth(100);
  auto* paramsLayout = new QVBoxLayout(paramsPanel);
  paramsLayout->setContentsMargins(0, 0, 0, 0);
  // This list gives drags that carry the parameter's name under kParamMimeType.
  lbParams_ = new TParamListWidget(paramsPanel);
  lbParams_->setObjectName("lbParams");
  lbParams_->setDragEnabled(true);
  // DragOnly: the list is a drag source and never takes a drop.
  lbParams_->setDragDropMode(QAbstractItemView::DragOnly);
  paramsLayout->addWidget(lbParams_);
  auto button = [this, paramsPanel, paramsLayout](const char* name, const char* caption,
                                                  auto handler) {
    auto* pushButton = new QPushButton(caption, paramsPanel);
    pushButton->setObjectName(name);
    connect(pushButton, &QPushButton::clicked, this, HandledCommand(this, handler));
    paramsLayout->addWidget(pushButton);
    return pushButton;
  };
  btNew_ = button("btNew", "|&Nouveau...", [this] { NewParam(); });
  btModify_ = button("btModify", "|&Modifier", [this] { ModifyParam(); });
  btDelete_ = button("btDelete", "|&Supprimer", [this] { DeleteParam(); });
  connect(lbParams_, &QListWidget::currentRowChanged, this, [this] { UpdateCommands(); });
  connect(lbParams_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(this, [this] { ModifyParam(); }));

  // right: the tools, the surface and the commands
  auto* designPanel = new QWidget;
  designPanel->setObjectName("pnDesign");
  designPanel->setMinimumWidth(355);
  auto* designLayout = new QVBoxLayout(designPanel);
  designLayout->setContentsMargins(0, 0, 0, 0);
  auto* toolBar = new QToolBar(designPanel);
  toolBar->setObjectName("tbTools");
  toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tools_ = new QActionGroup(this);
  tools_->setExclusive(true);
  // There is one checkable action per kTools entry, in an exclusive group, so one tool is checked
  // at a time. Its index is the control kind it places, and kind 0 starts checked.
  for (int kind = 0; kind < static_cast<int>(std::size(kTools)); ++kind) {
    QAction* tool = toolBar->addAction(ToolIcon(kind, palette()), kTools[kind].Caption);
    tool->setObjectName(kTools[kind].Name);
    tool->setCheckable(true);
    tool->setChecked(kind == 0);
    tools_->addAction(tool);
    toolActions_.push_back(tool);
    connect(tool, &QAction::triggered, this, [this, kind] { ChooseTool(kind); });
  }
  designLayout->addWidget(toolBar);
  builder_ = new TDialogBuilder(designPanel);
  // A drop is taken only with a placing tool chosen and a parameter selected; ParamDropped checks
  // both again.
  builder_->CanDropParam = [this] { return tool_ != 0 && SelectedParam(); };
  // a command's error reaches the error handler naming the surface
  connect(builder_, &TDialogBuilder::SurfaceClicked, this, [this](int x, int y) {
    // The wrapped callable is called at once, with the surface rather than the window as context.
    HandledCommand(builder_, [this, x, y] { SurfaceClicked(x, y); })();
  });
  connect(builder_, &TDialogBuilder::ParamDropped, this, [this](int x, int y) {
    HandledCommand(builder_, [this, x, y] { ParamDropped(x, y); })();
  });
  designLayout->addWidget(builder_, 1);
  auto* commands = new QHBoxLayout;
  commands->addStretch(1);
  auto command = [this, commands](const char* name, const char* caption, auto handler) {
    auto* pushButton = new QPushButton(caption);
    pushButton->setObjectName(name);
    connect(pushButton, &QPushButton::clicked, this, HandledCommand(this, handler));
    commands->addWidget(pushButton);
    return pushButton;
  };
  command("btTest", "|&Tester", [this] { TestDesign(); });
  QPushButton* ok = command("btOk", "|Ok", [this] { accept(); });
  ok->setDefault(true);
  command("btCancel", "|Annuler", [this] { reject(); });
  // The help button has an empty handler.
  command("btHelp", "|Aide", [] {});
  designLayout->addLayout(commands);

  spParams_ = new QSplitter(Qt::Horizontal);
  spParams_->setObjectName("spParams");
  spParams_->addWidget(paramsPanel);
  spParams_->addWidget(designPanel);
  // Extra width goes to the design panel, and panes that cannot collapse keep their minimum widths
  // of 100 and 355.
  spParams_->setStretchFactor(1, 1);
  spParams_->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar);
  layout->addWidget(spParams_);
}

// The list is rebuilt, and `select` becomes current, or else the parameter that was current. The
// pointer is taken before clear(), which removes list items, not parameters.
void TfmParamEditor::RefreshParams(const TMxParam* select) {
  const TMxParam* keep = select ? select : SelectedParam();
  lbParams_->clear();
  for (TMxParam* param : *params_) {
    auto* line = new QListWidgetItem(Text(param->GetName()), lbParams_);
    // Each line holds the parameter's Id; SelectedParam finds the parameter from it, so no pointer
    // is stored in the list.
    line->setData(Qt::UserRole, param->Id());
    line->setToolTip(Text(Translate(ParamTypeName(param->ParamType))));
    // When no parameter matches, for example after a delete, nothing is current and UpdateCommands
    // disables Modify and Delete.
    if (param == keep) lbParams_->setCurrentItem(line);
  }
  UpdateCommands();
}

TMxParam* TfmParamEditor::SelectedParam() const {
  const QListWidgetItem* line = lbParams_->currentItem();
  if (!line) return nullptr;
  return static_cast<TMxParam*>(params_->FindById(line->data(Qt::UserRole).toInt()));
}

void TfmParamEditor::UpdateCommands() {
  const bool selected = SelectedParam() != nullptr;
  for (QWidget* control : std::initializer_list<QWidget*>{btModify_, btDelete_})
    control->setEnabled(selected);
  miModify_->setEnabled(selected);
  miDelete_->setEnabled(selected);
}

// The new parameter is listed and selected before its dialog opens. When the dialog is cancelled,
// it is freed and the list is rebuilt without it.
void TfmParamEditor::NewParam() {
  const auto& editType = builder_->Dialogs().EditParamType;
  // Without an EditParamType dialog, no parameter is created.
  if (!editType) return;
  const int id = params_->NextId();
  auto* param = new TMxParam(params_.get());
  param->SetId(id);
  RefreshParams(param);
  std::string name;
  TParamType type = param->ParamType;
  // editType edits the name and type in place and returns false when cancelled. Only after success
  // are they copied onto the parameter.
  if (!editType(*this, name, type)) {
    param->Free();
    RefreshParams();
    return;
  }
  param->SetName(name);
  param->ParamType = type;
  RefreshParams(param);
}

void TfmParamEditor::ModifyParam() {
  const auto& editType = builder_->Dialogs().EditParamType;
  TMxParam* param = SelectedParam();
  if (!param || !editType) return;
  std::string name = param->GetName();
  TParamType type = param->ParamType;
  // On cancel, the parameter keeps its name and type and the list is left as is.
  if (!editType(*this, name, type)) return;
  param->SetName(name);
  param->ParamType = type;
  RefreshParams(param);
}

void TfmParamEditor::DeleteParam() {
  // controls bound to it are caught by the design check
  if (TMxParam* param = SelectedParam()) param->Free();
  // The list is rebuilt even when nothing was selected.
  RefreshParams();
}

void TfmParamEditor::TestDesign() {
  // A design that fails the check is not previewed.
  if (!builder_->CheckDesign()) return;
  // The size is stored before the preview shows the builder's controls.
  builder_->StoreSize();
  builder_->Controls().PromptValues(nullptr, Translate("Aperçu dialogue"), true);
}

// The action is checked here too, so code that picks a tool, as after a placement, updates the
// tool bar.
void TfmParamEditor::ChooseTool(int kind) {
  tool_ = kind;
  toolActions_[static_cast<size_t>(kind)]->setChecked(true);
}

void TfmParamEditor::SurfaceClicked(int x, int y) {
  // With the selection tool, a click on empty surface clears the selection.
  if (tool_ == 0) {
    builder_->SelectOnly(nullptr);
    return;
  }
  const TMxParam* param = SelectedParam();
  // The control takes the selected parameter's name, or an empty name when none is selected.
  TVParamControl* placed = builder_->PlaceControl(x, y, static_cast<TDlgControlKind>(tool_),
                                                  param ? param->GetName() : std::string());
  // After each placement the tool goes back to selection, so the next click selects instead of
  // placing again.
  ChooseTool(0);
  // placed at the size of an empty caption: the one given now shows whole
  if (builder_->EditSelected() && placed) placed->GrowToCaption();
  RefreshParams();  // the properties may have added a parameter
}

void TfmParamEditor::ParamDropped(int x, int y) {
  const TMxParam* param = SelectedParam();
  // A drop without a placing tool or a selected parameter does nothing; unlike a click, a drop
  // keeps the tool chosen.
  if (tool_ == 0 || !param) return;
  builder_->PlaceControl(x, y, static_cast<TDlgControlKind>(tool_), param->GetName());
}

void TfmParamEditor::accept() {
  // A design that fails the check keeps the dialog open, and the list is rebuilt in case it
  // changed.
  if (!builder_->CheckDesign()) {
    RefreshParams();
    return;
  }
  builder_->StoreSize();
  // accepting_ tells closeEvent that the check has already passed.
  accepting_ = true;
  QDialog::accept();
}

void TfmParamEditor::closeEvent(QCloseEvent* event) {
  // the title bar's close keeps a design that does not pass its check open
  if (!accepting_ && !builder_->CheckDesign()) {
    RefreshParams();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfmParamEditor::keyPressEvent(QKeyEvent* event) {
  // the surface's selected controls go with the Delete key, wherever the focus is (no
  // control of the window takes that key for itself)
  if (event->matches(QKeySequence::Delete)) {
    // The key is taken here and not passed on to QDialog.
    builder_->DeleteSelected();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfmParamEditor::WriteBack(TMxParamControlList& controls, TMxParamList& params) const {
  // Both lists are assigned from the dialog's copies, replacing the caller's contents.
  params.Assign(params_.get());
  controls.Assign(&builder_->Controls());
}

bool EditParameters(QWidget* parent, TMxDataModel* model, TMxParamControlList& controls,
                    TMxParamList& params, const TParamDesignDialogs& dialogs) {
  // The editor works on copies of `controls` and `params`; they are only written when the dialog
  // is accepted.
  TfmParamEditor editor(model, controls, params, dialogs, parent);
  if (editor.exec() != QDialog::Accepted) return false;
  editor.WriteBack(controls, params);
  return true;
}

}  // namespace sorbelin
