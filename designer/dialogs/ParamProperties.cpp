/*
 * Edits one parameter control: the parameter it is bound to, its kind, caption, alignment, font,
 * picture and values. The constructor builds an upper group and three stacked value pages, and
 * ShowControl then loads the control into them. KindChanged enables only the parts the chosen kind
 * uses and shows the matching values page. List values are either typed lines, kept in typedLines_
 * while a data-model field is shown instead, or a field whose first values can be previewed on a
 * copy. The multiple selection, the picture and the field binding are written to the control as
 * soon as they are chosen. The rest is written in accept, after EnsureParameter has created any
 * missing parameter and date values have been normalised.
 */
#include "designer/dialogs/ParamProperties.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "designer/dialogs/OpenDialogs.h"
#include "designer/dialogs/ParamType.h"
#include "framework/F_Errors.h"
#include "framework/MxEntryMasks.h"
#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// The pages of the values group, by value type.
enum TValuesPage { pgOne, pgTwo, pgAll };

// The preview reads no more than this many values of the field.
constexpr int kPreviewCount = 10;

// Kind k sits on line k - 1 of the kind combo; kinds 1 to 8 are offered.
constexpr int kKindCount = 8;  // ckLabel to ckImage: the kind combo's lines

// Used by the sort, the sorted-state test of the Sort button and the field list, so the button's
// state always agrees with what sorting produces.
bool LessWithoutCase(const QString& a, const QString& b) {
  return AnsiCompareText(ToStdString(a), ToStdString(b)) < 0;
}

// The face, size and styles chosen; the character set, colour and pitch stay as they were.
void FromQFont(const QFont& qfont, TMxFont& font) {
  // The size is taken only when Qt reports a positive point size, so a font sized in pixels keeps
  // the old size; 10.5 points rounds to 11. The styles are rebuilt from nothing.
  font.Name = ToStdString(qfont.family());
  if (qfont.pointSizeF() > 0) font.SetSize(static_cast<int>(std::lround(qfont.pointSizeF())));
  TFontStyles style;
  if (qfont.bold()) style.Include(fsBold);
  if (qfont.italic()) style.Include(fsItalic);
  if (qfont.underline()) style.Include(fsUnderline);
  if (qfont.strikeOut()) style.Include(fsStrikeOut);
  font.Style = style;
}

QLabel* MakeLabel(const char* name, const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

QLineEdit* MakeEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

}  // namespace

// The point size is at least 1, because Qt needs a positive size; a stored size of 0 becomes 1.
QFont ToQFont(const TMxFont& font) {
  QFont qfont(ToQString(font.Name));
  qfont.setPointSize(std::max(1, font.Size()));
  qfont.setBold(font.Style.Contains(fsBold));
  qfont.setItalic(font.Style.Contains(fsItalic));
  qfont.setUnderline(font.Style.Contains(fsUnderline));
  qfont.setStrikeOut(font.Style.Contains(fsStrikeOut));
  return qfont;
}

// The format is detected from the contents. Bytes Qt cannot decode give an empty picture. Bitmaps,
// icons and PNGs are kept byte for byte under their class names, JPEGs are re-encoded as PNG, and
// any other format Qt reads still gives an empty picture.
TMxPicture PictureFromImageFile(const QByteArray& bytes) {
  TMxPicture picture;
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format();
  QImage image = reader.read();
  if (image.isNull()) return picture;
  auto keep = [&picture, &bytes](const char* imageClass) {
    picture.ImageClass = imageClass;
    picture.ImageBytes.assign(bytes.begin(), bytes.end());
  };
  if (format == "bmp") {
    keep("TBitmap");
  } else if (format == "ico") {
    keep("TIcon");
  } else if (format == "png") {
    keep("TPngImage");
  } else if (format == "jpeg") {
    // If encoding to PNG fails, the picture stays empty and the caller treats the file as no
    // image.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (image.save(&out, "PNG")) {
      picture.ImageClass = "TPngImage";
      picture.ImageBytes.assign(png.begin(), png.end());
    }
  }
  return picture;
}

TfmParamProp::TfmParamProp(TMxParamControl& control, TMxParamList& params, TMxDataModel* model,
                           QWidget* parent)
    : QDialog(parent), control_(control), params_(params), model_(model), font_(control.Font()) {
  setObjectName("fmParamProp");
  setWindowTitle("|Paramètre");
  setProperty("helpContext", 68);

  auto* gbControl = new QGroupBox(this);
  gbControl->setObjectName("gbControl");
  BuildUpperGroup(*gbControl);

  gbValues_ = new QGroupBox("|Valeur(s)", this);
  gbValues_->setObjectName("gbValues");
  nbValues_ = new QStackedWidget(gbValues_);
  nbValues_->setObjectName("nbValues");

  auto* tsOne = new QWidget(nbValues_);
  tsOne->setObjectName("tsOne");
  edInitial_ = MakeEdit("edInitial", tsOne);
  auto* oneLayout = new QGridLayout(tsOne);
  oneLayout->setContentsMargins(0, 0, 0, 0);
  oneLayout->addWidget(MakeLabel("laInitial", "|&Valeur initiale :", edInitial_, tsOne), 0, 0);
  oneLayout->addWidget(edInitial_, 0, 1);

  auto* tsTwo = new QWidget(nbValues_);
  tsTwo->setObjectName("tsTwo");
  edUnchecked_ = MakeEdit("edUnchecked", tsTwo);
  edChecked_ = MakeEdit("edChecked", tsTwo);
  auto* twoLayout = new QGridLayout(tsTwo);
  twoLayout->setContentsMargins(0, 0, 0, 0);
  twoLayout->addWidget(MakeLabel("laUnchecked", "|Valeur si &non cochée :", edUnchecked_, tsTwo), 0,
                       0);
  twoLayout->addWidget(edUnchecked_, 0, 1);
  twoLayout->addWidget(MakeLabel("laChecked", "|Valeur si &cochée :", edChecked_, tsTwo), 1, 0);
  twoLayout->addWidget(edChecked_, 1, 1);

  // Each page is inserted at its enum value, so a TValuesPage can be used directly as the stack
  // index.
  nbValues_->insertWidget(pgOne, tsOne);
  nbValues_->insertWidget(pgTwo, tsTwo);
  nbValues_->insertWidget(pgAll, BuildAllValuesPage());
  auto* valuesLayout = new QVBoxLayout(gbValues_);
  valuesLayout->addWidget(nbValues_);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  // Found by object name; eventFilter compares the focus target with it so that moving to Cancel
  // triggers no parameter check.
  btCancel_ = footer.Box->findChild<QPushButton*>("btCancel");

  auto* layout = new QVBoxLayout(this);
  // The dialog takes the size its shown parts ask for: smaller without the values group.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(gbControl);
  layout->addWidget(gbValues_);
  layout->addWidget(footer.Box);

  // before the names of parameters and fields come in, which are no window texts
  TranslateWidgetTexts(*this);
  // ShowControl must come after the translation; it fills in parameter and field names, which must
  // not be translated.
  ShowControl();
  cbParam_->setFocus();
}

void TfmParamProp::BuildUpperGroup(QGroupBox& group) {
  cbParam_ = new QComboBox(&group);
  cbParam_->setObjectName("cbParam");
  // Editable with NoInsert: a typed name is never added to the list itself and becomes a parameter
  // only through EnsureParameter.
  cbParam_->setEditable(true);
  cbParam_->setInsertPolicy(QComboBox::NoInsert);
  cbParam_->setMinimumWidth(cbParam_->fontMetrics().averageCharWidth() * 30);
  // The filter is installed on both the combo and its line edit, since focus may leave from
  // either.
  cbParam_->installEventFilter(this);
  cbParam_->lineEdit()->installEventFilter(this);

  cbKind_ = new QComboBox(&group);
  cbKind_->setObjectName("cbKind");
  // Line i shows kind i + 1.
  for (int kind = 1; kind <= kKindCount; ++kind)
    cbKind_->addItem(QString("|") + ControlKindName(static_cast<TDlgControlKind>(kind)));
  // Fires on every index change, including the one ShowControl makes, so the enabled states always
  // follow the shown kind.
  connect(cbKind_, &QComboBox::currentIndexChanged, this, &TfmParamProp::KindChanged);

  edCaption_ = MakeEdit("edCaption", &group);
  cbAlign_ = new QComboBox(&group);
  cbAlign_->setObjectName("cbAlign");
  // The line order equals the TCaptionAlign values, which ShowControl and accept cast to and from
  // the index.
  cbAlign_->addItems({"|Gauche", "|Droite", "|Haut", "|Bas"});

  btFont_ = AddPushButton(&group, "btFont", "|&Police...");
  connect(btFont_, &QPushButton::clicked, this, &TfmParamProp::ChooseFont);
  btPicture_ = AddPushButton(&group, "btPicture", "|&Image...");
  connect(btPicture_, &QPushButton::clicked, this, &TfmParamProp::ChoosePicture);

  laParam_ = MakeLabel("laParam", "|&Paramètre :", cbParam_, &group);
  laCaption_ = MakeLabel("laCaption", "|&Légende :", edCaption_, &group);
  laAlign_ = MakeLabel("laAlign", "|&Alignement :", cbAlign_, &group);
  auto* grid = new QGridLayout(&group);
  grid->addWidget(laParam_, 0, 0);
  grid->addWidget(cbParam_, 0, 1);
  grid->addWidget(MakeLabel("laKind", "|T&ype de saisie :", cbKind_, &group), 1, 0);
  grid->addWidget(cbKind_, 1, 1);
  grid->addWidget(laCaption_, 2, 0);
  grid->addWidget(edCaption_, 2, 1);
  grid->addWidget(laAlign_, 3, 0);
  grid->addWidget(cbAlign_, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btFont_);
  buttons->addWidget(btPicture_);
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

QWidget* TfmParamProp::BuildAllValuesPage() {
  auto* page = new QWidget(nbValues_);
  page->setObjectName("tsAll");
  rbDefine_ = new QRadioButton("|&Définir", page);
  rbDefine_->setObjectName("rbDefine");
  rbField_ = new QRadioButton("|&Champ", page);
  rbField_->setObjectName("rbField");
  // Only rbDefine_ is connected: the two radio buttons are exclusive, so every switch toggles it,
  // whether it becomes checked or unchecked.
  connect(rbDefine_, &QRadioButton::toggled, this, &TfmParamProp::SourceChanged);
  chkPreview_ = new QCheckBox("|(Aperçu)", page);
  chkPreview_->setObjectName("chkPreview");
  connect(chkPreview_, &QCheckBox::toggled, this, &TfmParamProp::ShowPreview);

  cbValue_ = new QComboBox(page);
  cbValue_->setObjectName("cbValue");
  cbValue_->setMaxVisibleItems(20);
  cbValue_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // activated fires only on a user choice, not on programmatic changes; in field mode it binds the
  // field at once.
  connect(cbValue_, &QComboBox::activated, this, [this] {
    if (!TypedValues()) FieldChosen();
  });
  // In typed mode, typing changes whether Add and Modify apply.
  connect(cbValue_, &QComboBox::editTextChanged, this, &TfmParamProp::UpdateListButtons);

  lbValues_ = new QListWidget(page);
  lbValues_->setObjectName("lbValues");
  lbValues_->setMinimumHeight(lbValues_->fontMetrics().height() * 8);
  connect(lbValues_, &QListWidget::currentRowChanged, this, [this](int row) {
    // a line the user picks (click or arrow keys) comes into the text; not one the
    // buttons select
    if (row >= 0 && lbValues_->hasFocus() && TypedValues())
      cbValue_->setEditText(lbValues_->item(row)->text());
    UpdateListButtons();
  });
  // A click on the line that is already current changes no row, so the text is copied here too.
  connect(lbValues_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (TypedValues()) cbValue_->setEditText(item->text());
  });

  btAdd_ = AddPushButton(page, "btAdd", "|&Ajouter");
  connect(btAdd_, &QPushButton::clicked, this, &TfmParamProp::AddLine);
  btModify_ = AddPushButton(page, "btModify", "|&Modifier");
  connect(btModify_, &QPushButton::clicked, this, &TfmParamProp::ModifyLine);
  btSort_ = AddPushButton(page, "btSort", "|&Trier");
  connect(btSort_, &QPushButton::clicked, this, &TfmParamProp::SortLines);
  btDelete_ = AddPushButton(page, "btDelete", "|&Effacer");
  connect(btDelete_, &QPushButton::clicked, this, &TfmParamProp::DeleteLine);
  btClear_ = AddPushButton(page, "btClear", "|&Vider");
  connect(btClear_, &QPushButton::clicked, this, &TfmParamProp::ClearLines);
  btUp_ = AddPushButton(page, "btUp", "|&Vers le haut");
  connect(btUp_, &QPushButton::clicked, this, [this] { MoveLine(-1); });
  btDown_ = AddPushButton(page, "btDown", "|&Vert le bas");
  connect(btDown_, &QPushButton::clicked, this, [this] { MoveLine(1); });

  chkMultiSelect_ = new QCheckBox("|A&utoriser la sélection multi-valuée", page);
  chkMultiSelect_->setObjectName("chkMultiSelect");
  // Written to the control at once; ShowControl blocks this signal while it shows the stored
  // state.
  connect(chkMultiSelect_, &QCheckBox::toggled, this,
          [this](bool checked) { control_.SetAllowMultiSelect(checked); });

  auto* source = new QHBoxLayout;
  source->addWidget(rbDefine_);
  source->addWidget(rbField_);
  source->addStretch();
  source->addWidget(chkPreview_);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {btAdd_, btModify_, btSort_, btDelete_, btClear_, btUp_, btDown_})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* lines = new QHBoxLayout;
  lines->addWidget(lbValues_, 1);
  lines->addLayout(buttons);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(source);
  layout->addWidget(cbValue_);
  layout->addLayout(lines);
  layout->addWidget(chkMultiSelect_);
  return page;
}

// Rebuilds the list from the parameters in their order. clear() wipes the edit text, so the text
// is saved first and put back with no line selected; signals are blocked meanwhile.
void TfmParamProp::FillParamList() {
  const QString text = cbParam_->currentText();
  QSignalBlocker quiet(cbParam_);
  cbParam_->clear();
  for (TMxParam* param : params_) cbParam_->addItem(ToQString(param->GetName()));
  cbParam_->setCurrentIndex(-1);
  cbParam_->setEditText(text);
}

// The order matters: the values are loaded first, then SourceChanged fills the list from
// typedLines_, and the kind comes last so KindChanged picks the page. Values {"N","O"} give
// initial "N", unchecked "N", checked "O" and the typed lines N, O.
void TfmParamProp::ShowControl() {
  cbParam_->setEditText(ToQString(control_.ParamName()));
  FillParamList();
  const auto kind = static_cast<int>(control_.Kind());
  edCaption_->setText(ToQString(control_.Caption()));
  cbAlign_->setCurrentIndex(static_cast<int>(control_.CaptionAlign()));

  const TStringList& values = control_.Values();
  if (values.Count() > 0) edInitial_->setText(ToQString(values[0]));
  if (values.Count() >= 2) {
    edUnchecked_->setText(ToQString(values[0]));
    edChecked_->setText(ToQString(values[1]));
  }
  for (int i = 0; i < values.Count(); ++i) typedLines_.append(ToQString(values[i]));
  {
    // the multiple selection is applied when the user changes it, not when it is shown
    QSignalBlocker quiet(chkMultiSelect_);
    chkMultiSelect_->setChecked(control_.AllowMultiSelect());
  }
  // Field mode is offered when there is a model or the control is already bound to a table, so an
  // existing binding stays visible without a model.
  rbField_->setEnabled(model_ != nullptr || control_.TableId() != -1);
  if (control_.TableId() == -1)
    rbDefine_->setChecked(true);
  else
    rbField_->setChecked(true);
  // Called explicitly: checking rbField_ does not toggle rbDefine_, which was never checked, so no
  // signal would fire for a bound control.
  SourceChanged();

  // A kind outside 1..8 selects no line; ChosenKind then falls back to the control's own kind.
  cbKind_->setCurrentIndex(kind >= 1 && kind <= kKindCount ? kind - 1 : -1);
  KindChanged();
}

TDlgControlKind TfmParamProp::ChosenKind() const {
  const int index = cbKind_->currentIndex();
  // An index of -1 means no line is chosen, so the stored kind still applies.
  return index < 0 ? control_.Kind() : static_cast<TDlgControlKind>(index + 1);
}

void TfmParamProp::KindChanged() {
  const TDlgControlKind kind = ChosenKind();
  const bool parameter = KindHasParameter(kind);
  cbParam_->setEnabled(parameter);
  laParam_->setEnabled(parameter);
  // A kind without a parameter empties the name, so accept stores an empty parameter name, and
  // EnsureParameter skips the disabled combo.
  if (!parameter) cbParam_->setEditText({});
  btPicture_->setEnabled(KindHasPicture(kind));
  btFont_->setEnabled(KindHasFont(kind));
  const bool caption = KindHasCaption(kind);
  edCaption_->setEnabled(caption);
  laCaption_->setEnabled(caption);
  // Alignment is offered only for a kind that has a caption which it does not carry itself.
  const bool alignment = caption && !KindHasOwnCaption(kind);
  cbAlign_->setEnabled(alignment);
  laAlign_->setEnabled(alignment);
  chkMultiSelect_->setVisible(kind == ckListBox);

  const TParamValueType valueType = KindValueType(kind);
  gbValues_->setVisible(valueType != vtNone);
  // vtTwo shows pgTwo and vtAll shows pgAll; vtOne, and vtNone whose group is hidden, show pgOne.
  const int page = valueType == vtTwo ? pgTwo : valueType == vtAll ? pgAll : pgOne;
  nbValues_->setCurrentIndex(page);
  // Only the shown page counts in the group's size.
  for (int i = 0; i < nbValues_->count(); ++i)
    nbValues_->widget(i)->setSizePolicy(i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                        i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  // Makes the fixed-size layout measure the group again after the size policies change.
  nbValues_->updateGeometry();
}

// Returns true when there is nothing to do: a check is already running, the combo is disabled, the
// name is empty, or a parameter of that name exists. Otherwise it adds a parameter with a new Id
// and asks for its type. Cancelling removes the parameter, returns false and puts focus back on
// the name, so accept stops there.
bool TfmParamProp::EnsureParameter() {
  if (askingType_ || !cbParam_->isEnabled()) return true;
  const std::string name = ToStdString(cbParam_->currentText());
  // the run binds controls to parameters without regard to case: "ville" is Ville
  TSwitchScope caseless(NameLookupCaseSensitive, false);
  if (name.empty() || params_.FindByName(name)) return true;
  // While the type dialog is open, focus changes come back through eventFilter; this flag makes
  // those nested calls return at once.
  TValueScope asking(askingType_, true);
  TMxParam* param = params_.Add();
  // formulas find their parameter by Id: never one another parameter has
  param->SetId(params_.NextId());
  param->SetName(name);
  // If the method leaves by an exception, the parameter just added is freed.
  TScopeFailure freeParam([param] { param->Free(); });
  std::string newName = name;
  TParamType type = param->ParamType;
  if (!EditParamType(newName, type, this)) {
    param->Free();
    cbParam_->setFocus();
    return false;
  }
  // a name changed in the type dialog to one that exists already binds to that one
  if (TMxParam* existing = params_.FindByName(newName); existing && existing != param) {
    param->Free();
  } else {
    param->SetName(newName);
    param->ParamType = type;
  }
  // The caption is set to the parameter's name, replacing what was typed there.
  edCaption_->setText(ToQString(newName));
  cbParam_->setEditText(ToQString(newName));
  FillParamList();
  return true;
}

bool TfmParamProp::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the typed value adds it, rather than closing the dialog without it.
  if (event->type() == QEvent::KeyPress && watched == cbValue_->lineEdit() && TypedValues()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btAdd_->isEnabled()) {
      AddLine();
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut &&
      (watched == cbParam_ || watched == cbParam_->lineEdit())) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    QWidget* next = QApplication::focusWidget();
    // Leaving for another window or the combo's own list is not leaving the field; OK does
    // the check itself and Cancel needs none.
    const bool leaves = reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                        next != nullptr && next != cbParam_ && next != cbParam_->lineEdit() &&
                        next != btOk_ && next != btCancel_ && isAncestorOf(next);
    // The result is ignored here: on a cancel, EnsureParameter has already returned focus to the
    // name.
    if (leaves) EnsureParameter();
  }
  // Every event still goes on to normal handling; the filter only adds behaviour.
  return QDialog::eventFilter(watched, event);
}

void TfmParamProp::ChooseFont() {
  // Qt's own font dialog is used rather than the native one; when it is cancelled, font_ is
  // unchanged.
  QFontDialog dialog(ToQFont(font_), this);
  dialog.setObjectName("dlgFont");
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  FromQFont(dialog.selectedFont(), font_);
}

// A file that cannot be opened, or whose format gives no picture, shows a warning with its path
// and leaves the control as it was.
void TfmParamProp::ChoosePicture() {
  const std::string path = ChooseImageFile(this);
  if (path.empty()) return;
  QFile file(ToQString(path));
  TMxPicture picture;
  if (file.open(QIODevice::ReadOnly)) picture = PictureFromImageFile(file.readAll());
  if (picture.Empty()) {
    Messages().ShowWarning(TranslateFormat("Le fichier %s n'est pas une image reconnue.", path));
    return;
  }
  control_.SetPicture(picture);
}

// ---------------------------------------------------------------- list values

bool TfmParamProp::TypedValues() const { return rbDefine_->isChecked(); }

// Typed mode makes the combo editable again and brings back typedLines_. Field mode first saves
// the typed lines, but only when leaving typed mode, which is when the combo is still editable; on
// the first call for a bound control, the lines loaded from the stored values stay. Signals are
// blocked throughout.
void TfmParamProp::SourceChanged() {
  QSignalBlocker quiet(cbValue_);
  if (TypedValues()) {
    cbValue_->clear();
    cbValue_->setEditable(true);
    cbValue_->setInsertPolicy(QComboBox::NoInsert);
    // Making the combo editable gives it a new line edit each time, so the Enter filter must be
    // installed again.
    cbValue_->lineEdit()->installEventFilter(this);  // a new line edit each time
    cbValue_->setEditText({});
    SetListLines(typedLines_);
  } else {
    if (cbValue_->isEditable()) typedLines_ = ListLines();
    cbValue_->setEditable(false);
    cbValue_->clear();
    QStringList names;
    if (model_)
      for (TMxQueryField* field : model_->AllFields()) names.append(ToQString(field->FullName()));
    std::stable_sort(names.begin(), names.end(), LessWithoutCase);
    // Exact duplicates are removed after a stable caseless sort; the empty first line added below
    // stands for no field.
    names.removeDuplicates();
    cbValue_->addItem(QString());  // no field
    cbValue_->addItems(names);
    // Selects the bound field, or the empty line when its name is not in the list.
    cbValue_->setCurrentIndex(std::max(0, cbValue_->findText(ToQString(control_.FieldFullName()))));
    ShowPreview();
  }
  chkPreview_->setEnabled(!TypedValues());
  UpdateListButtons();
}

// An empty line, an unknown name or a missing model all clear the binding and set TableId back to
// -1. The guard pairs BeginUpdate with EndUpdate around the three setters.
void TfmParamProp::FieldChosen() {
  TMxQueryField* field =
      model_ ? model_->FindAllField(ToStdString(cbValue_->currentText())) : nullptr;
  control_.BeginUpdate();
  TScopeExit endUpdate([this] { control_.EndUpdate(); });
  if (field) {
    control_.SetFieldFullName(field->FullName());
    control_.SetFieldName(field->GetName());
    control_.SetTableId(field->TableId());
  } else {
    control_.SetFieldFullName({});
    control_.SetFieldName({});
    control_.SetTableId(-1);
  }
  ShowPreview();
}

// Shows at most kPreviewCount values, read on a copy of the control. With the preview unchecked,
// no model or no field, the list is emptied.
void TfmParamProp::ShowPreview() {
  if (TypedValues()) return;
  QStringList lines;
  if (chkPreview_->isChecked() && model_ && !control_.FieldName().empty()) {
    // on a copy: the control's own values change only on OK
    TMxParamControl reader(nullptr);
    reader.Assign(&control_);
    reader.FillValues(*model_, kPreviewCount);
    for (int i = 0; i < reader.Values().Count(); ++i) lines.append(ToQString(reader.Values()[i]));
  }
  SetListLines(lines);
}

QStringList TfmParamProp::ListLines() const {
  QStringList lines;
  for (int row = 0; row < lbValues_->count(); ++row) lines.append(lbValues_->item(row)->text());
  return lines;
}

void TfmParamProp::SetListLines(const QStringList& lines) {
  lbValues_->clear();
  lbValues_->addItems(lines);
  UpdateListButtons();
}

// Empty text, or text equal to an existing line (case counts), is ignored; after adding, the text
// is cleared for the next value.
void TfmParamProp::AddLine() {
  const QString text = cbValue_->currentText();
  if (text.isEmpty() || ListLines().contains(text)) return;
  lbValues_->addItem(text);
  cbValue_->setEditText({});
  UpdateListButtons();
}

// Replaces the current line with the typed text; it does nothing without a current line or with
// empty text.
void TfmParamProp::ModifyLine() {
  QListWidgetItem* item = lbValues_->currentItem();
  const QString text = cbValue_->currentText();
  if (!item || text.isEmpty()) return;
  item->setText(text);
  UpdateListButtons();
}

// Stable, so lines that differ only in case keep their order: "b", "A", "a" becomes "A", "a", "b".
void TfmParamProp::SortLines() {
  QStringList lines = ListLines();
  std::stable_sort(lines.begin(), lines.end(), LessWithoutCase);
  SetListLines(lines);
}

void TfmParamProp::DeleteLine() {
  const int row = lbValues_->currentRow();
  if (row < 0) return;
  // takeItem gives the item up to the caller, so it is deleted here.
  delete lbValues_->takeItem(row);
  UpdateListButtons();
}

void TfmParamProp::ClearLines() {
  lbValues_->clear();
  UpdateListButtons();
}

// An offset of -1 moves the current line up, +1 moves it down; a move past either end is ignored.
// With three lines and row 2, +1 targets row 3 and nothing happens. The moved line stays selected.
void TfmParamProp::MoveLine(int offset) {
  const int row = lbValues_->currentRow();
  const int target = row + offset;
  if (row < 0 || target < 0 || target >= lbValues_->count()) return;
  QListWidgetItem* item = lbValues_->takeItem(row);
  lbValues_->insertItem(target, item);
  lbValues_->setCurrentRow(target);
  UpdateListButtons();
}

// In field mode every button is disabled. Sort is enabled only while the lines are not yet in
// caseless order, so never with zero or one line.
void TfmParamProp::UpdateListButtons() {
  const bool typed = TypedValues();
  const int count = lbValues_->count();
  const int row = lbValues_->currentRow();
  const bool selected = row >= 0 && row < count;
  const QString text = cbValue_->currentText();
  const QStringList lines = ListLines();
  btAdd_->setEnabled(typed && !text.isEmpty() && !lines.contains(text));
  btModify_->setEnabled(typed && selected && !text.isEmpty());
  btSort_->setEnabled(typed && !std::is_sorted(lines.begin(), lines.end(), LessWithoutCase));
  btDelete_->setEnabled(typed && selected);
  btClear_->setEnabled(typed && count > 0);
  btUp_->setEnabled(typed && selected && row > 0);
  btDown_->setEnabled(typed && selected && row + 1 < count);
}

// ---------------------------------------------------------------- OK

void TfmParamProp::accept() {
  // A cancelled type dialog keeps this dialog open.
  if (!EnsureParameter()) return;
  const TDlgControlKind kind = ChosenKind();
  TStringList values;
  switch (KindValueType(kind)) {
    case vtNone:
      break;
    case vtOne:
      // An empty initial value stores no value at all.
      if (!edInitial_->text().isEmpty()) values.Add(ToStdString(edInitial_->text()));
      break;
    // Always two values, even when they are empty.
    case vtTwo:
      values.Add(ToStdString(edUnchecked_->text()));
      values.Add(ToStdString(edChecked_->text()));
      break;
    case vtAll:
      for (const QString& line : ListLines()) values.Add(ToStdString(line));
      break;
  }
  // The values of a date parameter are typed as every date is, whatever the locale, and
  // stored in that rule's form: the automation servers and the batch run answer with them.
  const TMxParam* param = params_.FindByName(ToStdString(cbParam_->currentText()));
  // Lines read from a field come from the data, not from typing, so they are not normalised.
  const bool typedByUser = KindValueType(kind) != vtAll || TypedValues();
  if (typedByUser && param && IsDateLetter(ParamTypeLetter(param->ParamType))) {
    for (int i = 0; i < values.Count(); ++i) {
      // Blank entries are left as they are.
      if (Trim(values[i]).empty()) continue;
      try {
        // On a value that cannot be converted, a warning is shown, focus goes to the entry that
        // holds it, and nothing is written to the control.
        values.SetStrings(i, NormaliseTypedDate(values[i], DateEntryPattern()));
      } catch (const EConvertError& error) {
        Messages().ShowWarning(error.what());
        QWidget* entry = KindValueType(kind) == vtOne   ? static_cast<QWidget*>(edInitial_)
                         : KindValueType(kind) == vtAll ? static_cast<QWidget*>(lbValues_)
                         : i == 0                       ? edUnchecked_
                                                        : edChecked_;
        entry->setFocus();
        return;
      }
    }
  }
  {
    // All the changes go to the control inside one BeginUpdate/EndUpdate pair, ended by the guard.
    control_.BeginUpdate();
    TScopeExit endUpdate([this] { control_.EndUpdate(); });
    control_.SetParamName(ToStdString(cbParam_->currentText()));
    control_.SetCaption(ToStdString(edCaption_->text()));
    // With no alignment chosen, the first alignment is stored.
    control_.SetCaptionAlign(static_cast<TCaptionAlign>(std::max(0, cbAlign_->currentIndex())));
    control_.SetValues(values);
    // Typed lines replace any field binding that FieldChosen set earlier.
    if (KindValueType(kind) == vtAll && TypedValues()) {
      control_.SetTableId(-1);
      control_.SetFieldName({});
      control_.SetFieldFullName({});
    }
    control_.SetKind(kind);
    control_.SetFont(font_);
  }
  QDialog::accept();
}

// Modal; true when OK was accepted. The picture, the multiple selection and the field binding may
// have changed the control even when the result is false.
bool EditParamControlProperties(TMxParamControl& control, TMxParamList& params, TMxDataModel* model,
                                QWidget* parent) {
  TfmParamProp dialog(control, params, model, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
