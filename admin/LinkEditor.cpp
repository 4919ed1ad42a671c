/*
 * A dialog that edits the field pairs joining a master table to a detail table, plus each side's
 * outer-join settings. The constructor snapshots the link for Cancel, builds three lists (unpaired
 * master fields, current pairs, unpaired detail fields) and then either guesses pairs or shows the
 * existing ones. Each command (add, remove, clear, guess) edits the link's pairs in place and then
 * calls Refresh. Refresh rebuilds all three lists from the link, clamps the selected pair, enables
 * buttons and recomputes the link type. accept copies the outer-join controls into the link,
 * reject restores the snapshot, and EditLink opens the dialog for a diagram link.
 */
#include "admin/LinkEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "admin/Diagram.h"
#include "admin/TableTexts.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// Item data role that holds a field's type text; FillFields writes it and the delegate reads it.
constexpr int kTypeRole = Qt::UserRole;

// A field line: its name at the left, its type text in a column that ends at the right
// edge and is as wide as the widest type text ("XXXX*").
class TFieldLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The copy has its text cleared so the style draws only background, selection and focus; the
    // name and type are drawn by hand below.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // Pen changes stay inside save/restore so they do not leak into the painting of other items.
    painter->save();
    painter->setPen(option.palette.color(
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // For a 200-pixel row at x=0 and a 40-pixel type width, the name spans 2 to 159 and the type
    // column starts at 159 and runs to the right edge.
    const int typeWidth = option.fontMetrics.horizontalAdvance(QStringLiteral("XXXX*"));
    QRect name = option.rect.adjusted(2, 0, -typeWidth, 0);
    QRect type = option.rect;
    type.setLeft(option.rect.right() - typeWidth);
    // Only the name is elided to fit its rect; the type text is drawn as is.
    painter->drawText(
        name, Qt::AlignVCenter | Qt::AlignLeft,
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, name.width()));
    painter->drawText(type, Qt::AlignVCenter | Qt::AlignLeft, index.data(kTypeRole).toString());
    painter->restore();
  }
};

// Whether a field of the table is already one side of a pair.
bool UsedInPair(const TMxLink& link, const std::string& field, bool master) {
  // Pairs are matched by field name on the requested side only, so a field may still appear on the
  // other side of some pair.
  for (TMxFLink* pair : *link.FLinks)
    if ((master ? pair->FieldsLink->MasterName : pair->FieldsLink->DetailName) == field)
      return true;
  return false;
}

// The model that owns a table, through its list.
TMxDataModel* ModelOf(const TMxTable& table) {
  TMxList* list = table.OwnerList();
  // Yields nullptr when the table has no list or the list's owner is not a data model; Auto then
  // only refreshes.
  return list ? dynamic_cast<TMxDataModel*>(list->Owner()) : nullptr;
}

}  // namespace

TfmLink::TfmLink(TMxLink& link, TMxTable& master, TMxTable& detail, TMxDataModel* model,
                 QWidget* parent)
    : QDialog(parent),
      link_(link),
      master_(master),
      detail_(detail),
      model_(model),
      original_(std::make_unique<TMxLink>(nullptr)),
      lbMaster_(new QListWidget(this)),
      lbDetail_(new QListWidget(this)),
      lbLinks_(new QListWidget(this)),
      gbLink_(new QGroupBox(this)) {
  setObjectName(QStringLiteral("fmLink"));
  setWindowTitle(QStringLiteral("|Définition du lien"));
  // the link as it came, for Cancel
  original_->Assign(&link_);
  link_.Master = master_.Id();
  link_.Detail = detail_.Id();

  auto* gbMaster =
      new QGroupBox(ToQString(Translate("Table maitre :") + " " + master_.GetName()), this);
  gbMaster->setObjectName(QStringLiteral("gbMaster"));
  auto* gbDetail =
      new QGroupBox(ToQString(Translate("Table détail :") + " " + detail_.GetName()), this);
  gbDetail->setObjectName(QStringLiteral("gbDetail"));
  gbLink_->setObjectName(QStringLiteral("gbLink"));
  lbMaster_->setObjectName(QStringLiteral("lbMaster"));
  lbDetail_->setObjectName(QStringLiteral("lbDetail"));
  lbLinks_->setObjectName(QStringLiteral("lbLinks"));
  // Both field lists share the delegate and a width of about 28 average characters; a double click
  // adds a pair from the current items of both lists, not only the clicked one.
  for (QListWidget* list : {lbMaster_, lbDetail_}) {
    list->setItemDelegate(new TFieldLineDelegate(list));
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 28);
    connect(list, &QListWidget::itemDoubleClicked, this,
            HandledCommand(list, [this] { AddPair(); }));
  }
  // selectedPair_ follows the user's row in the pair list; Refresh blocks this signal while it
  // rebuilds the list.
  connect(lbLinks_, &QListWidget::currentRowChanged, this,
          [this](int row) { selectedPair_ = row; });

  // Creates a named button whose click runs the given member command through HandledCommand.
  auto button = [this](const char* name, const char* text, void (TfmLink::*command)()) {
    QPushButton* created = AddPushButton(this, name, text);
    connect(created, &QPushButton::clicked, this,
            HandledCommand(created, [this, command] { (this->*command)(); }));
    return created;
  };
  QPushButton* btAuto = button("btAuto", "|&Auto", &TfmLink::GuessPairs);
  btUnlink_ = button("btUnlink", "|&Délier", &TfmLink::RemovePair);
  btClear_ = button("btClear", "|&Vider", &TfmLink::ClearPairs);
  btAdd_ = button("btAdd", "|A&jouter", &TfmLink::AddPair);

  // the outer-join settings of each side
  auto side = [this](const char* outerName, const char* defaultName, const char* captionName,
                     QCheckBox*& outer, QCheckBox*& byDefault, QLineEdit*& caption) {
    outer = new QCheckBox(QStringLiteral("|Lien Externe"), this);
    outer->setObjectName(QString::fromLatin1(outerName));
    byDefault = new QCheckBox(QStringLiteral("|Par défaut"), this);
    byDefault->setObjectName(QString::fromLatin1(defaultName));
    caption = new QLineEdit(this);
    caption->setObjectName(QString::fromLatin1(captionName));
    // Toggling an outer checkbox runs a full Refresh, which enables or disables that side's
    // default box and caption.
    connect(outer, &QCheckBox::toggled, this, [this] { Refresh(); });
    auto* layout = new QGridLayout;
    layout->addWidget(outer, 0, 0);
    layout->addWidget(byDefault, 0, 1);
    layout->addWidget(caption, 1, 0, 1, 2);
    return layout;
  };
  QGridLayout* left = side("cbLeftOuter", "cbLeftDefault", "edLeftCaption", cbLeftOuter_,
                           cbLeftDefault_, edLeftCaption_);
  QGridLayout* right = side("cbRightOuter", "cbRightDefault", "edRightCaption", cbRightOuter_,
                            cbRightDefault_, edRightCaption_);
  cbLeftOuter_->setChecked(link_.LeftOuter);
  cbLeftDefault_->setChecked(link_.LeftDefault);
  edLeftCaption_->setText(ToQString(link_.LeftCaption));
  cbRightOuter_->setChecked(link_.RightOuter);
  cbRightDefault_->setChecked(link_.RightDefault);
  edRightCaption_->setText(ToQString(link_.RightCaption));

  auto* masterLayout = new QVBoxLayout(gbMaster);
  masterLayout->addWidget(lbMaster_);
  masterLayout->addLayout(left);
  auto* detailLayout = new QVBoxLayout(gbDetail);
  detailLayout->addWidget(lbDetail_);
  detailLayout->addLayout(right);
  auto* linkButtons = new QGridLayout;
  linkButtons->addWidget(btAdd_, 0, 0);
  linkButtons->addWidget(btUnlink_, 0, 1);
  linkButtons->addWidget(btAuto, 1, 0);
  linkButtons->addWidget(btClear_, 1, 1);
  auto* linkLayout = new QVBoxLayout(gbLink_);
  linkLayout->addWidget(lbLinks_);
  linkLayout->addLayout(linkButtons);

  // btOk_ is kept so Refresh can disable OK while the link has no pairs.
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  btOk_ = footer.Ok;
  auto* lists = new QHBoxLayout;
  lists->addWidget(gbMaster, 1);
  lists->addWidget(gbLink_, 1);
  lists->addWidget(gbDetail, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(footer.Box);
  // Initial size is measured in font units: 110 average characters wide, 24 lines high.
  resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);

  // a link without pairs starts with the guess
  if (link_.FLinks->Count() == 0) {
    GuessPairs();
  } else {
    selectedPair_ = 0;
    Refresh();
  }
}

TfmLink::~TfmLink() = default;

// ---------------------------------------------------------------- commands

void TfmLink::AddPair() {
  QListWidgetItem* masterItem = lbMaster_->currentItem();
  QListWidgetItem* detailItem = lbDetail_->currentItem();
  // Nothing happens unless both field lists have a current item; Refresh leaves a list without one
  // only when it is empty.
  if (!masterItem || !detailItem) return;
  TDmField* masterField = master_.Fields->FindByName(ToStdString(masterItem->text()));
  TDmField* detailField = detail_.Fields->FindByName(ToStdString(detailItem->text()));
  if (!masterField || !detailField) return;
  // without the field types table the letters themselves must agree
  const TMxQueryGlobal* global = QueryGlobal();
  const bool compatible =
      global ? global->FldTypes->SameLongType(masterField->ShortType, detailField->ShortType)
             : masterField->ShortType == detailField->ShortType;
  if (!compatible) {
    Messages().ShowWarning(Translate("Les types de champs ne sont pas compatibles."));
    return;
  }
  // The new pair is appended and selected; the next Refresh drops both fields from the side lists,
  // so the lists never offer an already-paired field.
  TMxFLink* pair = link_.FLinks->Add();
  pair->TablesLink->Master = master_.Id();
  pair->TablesLink->Detail = detail_.Id();
  pair->FieldsLink->MasterName = masterField->GetName();
  pair->FieldsLink->DetailName = detailField->GetName();
  selectedPair_ = link_.FLinks->Count() - 1;
  Refresh();
}

void TfmLink::RemovePair() {
  if (selectedPair_ < 0 || selectedPair_ >= link_.FLinks->Count()) return;
  // The selection moves to the previous pair: removing pair 2 of 3 selects 1, and removing pair 0
  // keeps 0.
  link_.FLinks->Items(selectedPair_)->Free();
  selectedPair_ = std::max(0, selectedPair_ - 1);
  Refresh();
}

void TfmLink::ClearPairs() {
  link_.FLinks->Clear();
  // -1 marks no selection; Refresh also forces this whenever there are no pairs.
  selectedPair_ = -1;
  Refresh();
}

void TfmLink::GuessPairs() {
  if (model_) {
    // A null guess, or no model, leaves the existing pairs untouched; otherwise the guessed link
    // is assigned over link_.
    if (std::unique_ptr<TMxLink> guess = model_->GuessLink(master_, detail_)) {
      link_.Assign(guess.get());
      selectedPair_ = 0;
    }
  }
  Refresh();
}

void TfmLink::accept() {
  // The outer-join controls reach the link only here; Cancel discards them with the rest.
  link_.LeftOuter = cbLeftOuter_->isChecked();
  link_.LeftDefault = cbLeftDefault_->isChecked();
  link_.LeftCaption = ToStdString(edLeftCaption_->text());
  link_.RightOuter = cbRightOuter_->isChecked();
  link_.RightDefault = cbRightDefault_->isChecked();
  link_.RightCaption = ToStdString(edRightCaption_->text());
  // Refresh recomputes LinkType from the final pairs before Changed is signalled.
  Refresh();
  link_.Changed();
  QDialog::accept();
}

void TfmLink::reject() {
  // the pairs were changed in place: a user expects Cancel to change nothing
  link_.Assign(original_.get());
  link_.Changed();
  QDialog::reject();
}

// ---------------------------------------------------------------- refresh

void TfmLink::FillFields(QListWidget& list, const TMxTable& table, bool master) {
  // Lists only the fields not yet used on this side, with the type text stored under kTypeRole,
  // and selects the first row so AddPair has a current item.
  list.clear();
  for (TDmField* field : *table.Fields) {
    if (UsedInPair(link_, field->GetName(), master)) continue;
    auto* item = new QListWidgetItem(ToQString(field->GetName()), &list);
    item->setData(kTypeRole, ToQString(FieldTypeText(*field)));
  }
  if (list.count() > 0) list.setCurrentRow(0);
}

void TfmLink::Refresh() {
  FillFields(*lbMaster_, master_, true);
  FillFields(*lbDetail_, detail_, false);
  const int pairs = link_.FLinks->Count();
  {
    // Blocking signals keeps clear and setCurrentRow from overwriting selectedPair_ through
    // currentRowChanged.
    const QSignalBlocker quiet(lbLinks_);
    lbLinks_->clear();
    for (TMxFLink* pair : *link_.FLinks)
      lbLinks_->addItem(
          ToQString(pair->FieldsLink->MasterName + " -> " + pair->FieldsLink->DetailName));
    if (pairs == 0) {
      selectedPair_ = -1;
    } else {
      // For example, a selection of 5 with 3 pairs becomes 2, and -1 with pairs present becomes 0.
      selectedPair_ = std::clamp(selectedPair_, 0, pairs - 1);
      lbLinks_->setCurrentRow(selectedPair_);
    }
  }
  btUnlink_->setEnabled(pairs > 0);
  btClear_->setEnabled(pairs > 0);
  // OK stays disabled until the link has at least one pair.
  btOk_->setEnabled(pairs > 0);
  // Adding needs at least one free field on each side.
  btAdd_->setEnabled(lbMaster_->count() > 0 && lbDetail_->count() > 0);
  cbLeftDefault_->setEnabled(cbLeftOuter_->isChecked());
  edLeftCaption_->setEnabled(cbLeftOuter_->isChecked());
  cbRightDefault_->setEnabled(cbRightOuter_->isChecked());
  edRightCaption_->setEnabled(cbRightOuter_->isChecked());

  // one-to-one when the pairs cover exactly the detail's primary key
  bool oneToOne = pairs == 0 || pairs == detail_.Fields->KeyCount();
  for (int i = 0; oneToOne && i < pairs; ++i) {
    TDmField* field = detail_.Fields->FindByName(link_.FLinks->Items(i)->FieldsLink->DetailName);
    oneToOne = field && field->Idx > 0;
  }
  // LinkType is written into the link on every Refresh, not only on OK.
  link_.LinkType = oneToOne ? ltOneToOne : ltOneToMany;
  gbLink_->setTitle(ToQString(Translate(pairs == 0 ? "Lien"
                                        : oneToOne ? "Lien de un-à-un"
                                                   : "Lien de un-à-plusieurs")));
}

// ---------------------------------------------------------------- entry

bool EditLink(TGraphLink& link, QWidget* parent) {
  // Returns false without showing anything when the diagram link has no link object or either box
  // has no table.
  TMxLink* edited = link.Link();
  TMxTable* master = link.MasterBox() ? link.MasterBox()->Table() : nullptr;
  TMxTable* detail = link.DetailBox() ? link.DetailBox()->Table() : nullptr;
  if (!edited || !master || !detail) return false;
  // The model may be null, in which case Auto finds no guess.
  TfmLink window(*edited, *master, *detail, ModelOf(*master), parent);
  // True only when the user closes the dialog with OK.
  return window.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
