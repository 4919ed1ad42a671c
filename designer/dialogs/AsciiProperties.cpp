/*
 * Edits the text file destination's layout, separator, delimiter, field-name line and character
 * set, and redraws a preview grid after every change. The constructor builds the controls, fills
 * them from the given choice, connects the signals and then clears building_. From then on,
 * ListChanged, ShowPage and the edit boxes all lead to DrawPreview, which asks preview_ for rows
 * built from Choice(). accept checks the delimited characters before closing.
 * EditTextFileProperties runs the window and copies Choice() back into the request on OK.
 */
#include "designer/dialogs/AsciiProperties.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Rows the grid holds, and the count asked of the preview function. In the fixed-width display the
// header takes the first line, leaving six rows of values.
constexpr int kPreviewRows = 7;

QComboBox* CharacterList(const char* name, const QStringList& entries, QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(entries);
  return list;
}

QLineEdit* CharacterBox(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(1);
  // One character wide in content, but the box is sized to about four average characters plus
  // twelve pixels.
  edit->setMaximumWidth(edit->fontMetrics().averageCharWidth() * 4 + 12);
  return edit;
}

// The entry equal to the character, else the last one ("Autre").
void SelectCharacter(QComboBox& list, QLineEdit& edit, const std::string& character) {
  QString text = ToQString(character);
  edit.setText(text);
  // An empty character is never searched for. With the separator entries "," ";" ":" and the free
  // last one, ";" is found at 1 and selected, while a tab gives -1 and selects 3. A text equal to
  // the last entry's own text also selects 3. The edit box keeps the character in every case.
  int found = text.isEmpty() ? -1 : list.findText(text, Qt::MatchExactly);
  list.setCurrentIndex(found >= 0 && found < list.count() - 1 ? found : list.count() - 1);
}

}  // namespace

TfmAsciiProperties::TfmAsciiProperties(const TTextFileChoice& choice, TTextFilePreview preview,
                                       bool sampleRows, QWidget* parent)
    : QDialog(parent), preview_(std::move(preview)) {
  setObjectName("fmAsciiProperties");
  setWindowTitle("|Propriétés de fichier Ascii");

  auto* rgFormat = new QGroupBox("|Format de fichier", this);
  rgFormat->setObjectName("rgFormat");
  rbDelimited_ = new QRadioButton("|Délimité", rgFormat);
  rbDelimited_->setObjectName("rbDelimited");
  rbFixedSize_ = new QRadioButton("|Largeur fixe", rgFormat);
  rbFixedSize_->setObjectName("rbFixedSize");
  // The group makes the two radio buttons exclusive, and its idToggled signal drives ShowPage.
  auto* formats = new QButtonGroup(this);
  formats->addButton(rbDelimited_, 0);
  formats->addButton(rbFixedSize_, 1);
  auto* formatLayout = new QVBoxLayout(rgFormat);
  formatLayout->addWidget(rbDelimited_);
  formatLayout->addWidget(rbFixedSize_);

  auto* gbProperties = new QGroupBox("|Propriétés", this);
  gbProperties->setObjectName("gbProperties");
  nbProperties_ = new QStackedWidget(gbProperties);
  nbProperties_->setObjectName("nbProperties");
  auto* pgDelimited = new QWidget(nbProperties_);
  pgDelimited->setObjectName("Delimited");
  auto* pgFixedSize = new QWidget(nbProperties_);
  pgFixedSize->setObjectName("FixedSize");
  nbProperties_->addWidget(pgDelimited);
  nbProperties_->addWidget(pgFixedSize);

  // The last entry of each list stands for a free character typed in the box beside it.
  // SelectCharacter and ListChanged both rely on it being last.
  cbSeparator_ = CharacterList("cbSeparator", {",", ";", ":", "|Autre"}, pgDelimited);
  edSeparator_ = CharacterBox("edSeparator", pgDelimited);
  cbDelimitor_ = CharacterList("cbDelimitor", {"'", "\"", "|Autre"}, pgDelimited);
  edDelimitor_ = CharacterBox("edDelimitor", pgDelimited);
  chkFieldsTitle_ = new QCheckBox("|Titre champs", pgDelimited);
  chkFieldsTitle_->setObjectName("chkFieldsTitle");
  auto* laSeparator = new QLabel("|Séparateur :", pgDelimited);
  laSeparator->setObjectName("laSeparator");
  laSeparator->setBuddy(cbSeparator_);
  auto* laDelimitor = new QLabel("|Délimiteur :", pgDelimited);
  laDelimitor->setObjectName("laDelimitor");
  laDelimitor->setBuddy(cbDelimitor_);
  auto* delimitedLayout = new QGridLayout(pgDelimited);
  delimitedLayout->setContentsMargins(0, 0, 0, 0);
  delimitedLayout->addWidget(laSeparator, 0, 0);
  delimitedLayout->addWidget(cbSeparator_, 0, 1);
  delimitedLayout->addWidget(edSeparator_, 0, 2);
  delimitedLayout->addWidget(laDelimitor, 1, 0);
  delimitedLayout->addWidget(cbDelimitor_, 1, 1);
  delimitedLayout->addWidget(edDelimitor_, 1, 2);
  delimitedLayout->addWidget(chkFieldsTitle_, 2, 0, 1, 3);
  delimitedLayout->setColumnStretch(3, 1);

  // The character set applies to both layouts: it sits below the pages.
  cbEncoding_ = new QComboBox(gbProperties);
  cbEncoding_->setObjectName("cbEncoding");
  // The entry order matches Choice(): 0 is code page 1252, 1 is UTF-8 and 2 is UTF-8 with a byte
  // order mark.
  cbEncoding_->addItems({"|Windows 1252 (ANSI)", "|UTF-8", "|UTF-8 avec BOM (tableurs)"});
  auto* laEncoding = new QLabel("|Jeu de caractères :", gbProperties);
  laEncoding->setObjectName("laEncoding");
  laEncoding->setBuddy(cbEncoding_);
  auto* encodingLayout = new QHBoxLayout;
  encodingLayout->addWidget(laEncoding);
  encodingLayout->addWidget(cbEncoding_);
  encodingLayout->addStretch(1);
  auto* propertiesLayout = new QVBoxLayout(gbProperties);
  propertiesLayout->addWidget(nbProperties_);
  propertiesLayout->addLayout(encodingLayout);

  auto* laPreview = new QLabel(
      sampleRows ? "|Aperçu (exemple : l'étape n'a pas encore de résultat)" : "|Aperçu", this);
  laPreview->setObjectName("laPreview");
  grdPreview_ = new QTableWidget(kPreviewRows, 1, this);
  grdPreview_->setObjectName("grdPreview");
  grdPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // the fixed layout's columns may be wider than the grid
  grdPreview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grdPreview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grdPreview_->horizontalHeader()->hide();
  grdPreview_->verticalHeader()->hide();
  grdPreview_->horizontalHeader()->setStretchLastSection(true);
  // A fixed-pitch font, so that the lines line up as in a text editor.
  grdPreview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  grdPreview_->setMinimumWidth(grdPreview_->fontMetrics().averageCharWidth() * 60);
  // Seven lines, or the fixed layout's widths over six rows and room for a scroll bar.
  int rowHeight = grdPreview_->verticalHeader()->defaultSectionSize();
  // For example, with 30-pixel rows and a 25-pixel header, the first line takes 30 and the grid
  // gets 30 + 6 × 30 pixels, plus the scroll bar and both frame edges.
  int firstLine = std::max(rowHeight, grdPreview_->horizontalHeader()->sizeHint().height());
  grdPreview_->setFixedHeight(firstLine + rowHeight * (kPreviewRows - 1) +
                              grdPreview_->horizontalScrollBar()->sizeHint().height() +
                              2 * grdPreview_->frameWidth());

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btHelp = footer.Box->addButton("|Aide", QDialogButtonBox::HelpRole);
  btHelp->setObjectName("btHelp");

  auto* top = new QHBoxLayout;
  top->addWidget(rgFormat);
  top->addWidget(gbProperties, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(laPreview);
  layout->addWidget(grdPreview_);
  layout->addWidget(footer.Box);

  // The values, before any change is connected.
  (choice.FixedWidth ? rbFixedSize_ : rbDelimited_)->setChecked(true);
  nbProperties_->setCurrentIndex(choice.FixedWidth ? 1 : 0);
  SelectCharacter(*cbSeparator_, *edSeparator_, choice.Separator);
  SelectCharacter(*cbDelimitor_, *edDelimitor_, choice.Delimiter);
  chkFieldsTitle_->setChecked(choice.FieldNames);
  // The enum value is used directly as the list index, while Choice() maps the index back
  // explicitly.
  cbEncoding_->setCurrentIndex(static_cast<int>(choice.Encoding));

  // A list change goes through ListChanged, which copies the chosen entry into its box before
  // redrawing.
  connect(cbSeparator_, &QComboBox::currentIndexChanged, this,
          [this] { ListChanged(*cbSeparator_, *edSeparator_); });
  connect(cbDelimitor_, &QComboBox::currentIndexChanged, this,
          [this] { ListChanged(*cbDelimitor_, *edDelimitor_); });
  connect(edSeparator_, &QLineEdit::textChanged, this, [this] { DrawPreview(); });
  connect(edDelimitor_, &QLineEdit::textChanged, this, [this] { DrawPreview(); });
  connect(chkFieldsTitle_, &QCheckBox::toggled, this, [this] { DrawPreview(); });
  connect(cbEncoding_, &QComboBox::currentIndexChanged, this, [this] { DrawPreview(); });
  // idToggled fires both for the button turned off and for the one turned on. Only the checked one
  // acts, so a switch redraws once.
  connect(formats, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) ShowPage();
  });

  TranslateWidgetTexts(*this);
  // Previews are allowed only from here, once the translated texts are in place.
  building_ = false;
  // The list changes set the boxes' state; the second draws the preview.
  ListChanged(*cbSeparator_, *edSeparator_);
  ListChanged(*cbDelimitor_, *edDelimitor_);
}

TTextFileChoice TfmAsciiProperties::Choice() const {
  TTextFileChoice choice;
  choice.FixedWidth = rbFixedSize_->isChecked();
  choice.Separator = ToStdString(edSeparator_->text());
  choice.Delimiter = ToStdString(edDelimitor_->text());
  choice.FieldNames = chkFieldsTitle_->isChecked();
  int encoding = cbEncoding_->currentIndex();
  // Any index other than 1 or 2, including -1 for no selection, gives code page 1252. The
  // separator and delimiter are read from their boxes even in fixed width.
  choice.Encoding = encoding == 2 ? teUtf8Bom : encoding == 1 ? teUtf8 : teCp1252;
  return choice;
}

void TfmAsciiProperties::ListChanged(QComboBox& list, QLineEdit& edit) {
  int index = list.currentIndex();
  // The last entry is the free one: its box is enabled and keeps whatever was typed. Any other
  // entry disables the box and overwrites it with that entry's character.
  bool other = index == list.count() - 1;
  edit.setEnabled(other);
  if (index >= 0 && !other) {
    // The preview is drawn once below, not for the copy as well.
    QSignalBlocker quiet(edit);
    edit.setText(list.itemText(index));
  }
  DrawPreview();
}

void TfmAsciiProperties::ShowPage() {
  nbProperties_->setCurrentIndex(rbFixedSize_->isChecked() ? 1 : 0);
  DrawPreview();
}

void TfmAsciiProperties::DrawPreview() {
  // While building_ is true, half-set controls never reach preview_.
  if (building_) return;
  TTextFilePreviewRows preview;
  try {
    // Asks for kPreviewRows rows written with the current choice. A thrown exception is shown
    // instead of rows.
    preview = preview_(Choice(), kPreviewRows);
  } catch (const std::exception& error) {
    // Rows that cannot be written so (a character outside code page 1252): the reason
    // takes the place of the lines, as the dump would stop there.
    preview = {{error.what()}, {}, {}};
  }
  // clear() drops the items and header items but keeps the row and column counts, which each
  // branch below sets anew.
  grdPreview_->clear();
  QHeaderView* header = grdPreview_->horizontalHeader();
  // Empty widths mean the plain display: at most seven raw lines, one per row, with the header
  // hidden.
  if (preview.Widths.empty()) {
    // The lines as the file holds them, in one column as wide as the grid.
    grdPreview_->setColumnCount(1);
    grdPreview_->setRowCount(kPreviewRows);
    header->hide();
    header->setStretchLastSection(true);
    for (size_t row = 0; row < preview.Lines.size() && row < static_cast<size_t>(kPreviewRows);
         ++row)
      grdPreview_->setItem(static_cast<int>(row), 0,
                           new QTableWidgetItem(ToQString(preview.Lines[row])));
    return;
  }
  // One column per field under the field's width, as wide as its texts.
  int columns = static_cast<int>(preview.Widths.size());
  grdPreview_->setColumnCount(columns);
  // One row fewer, because the header showing each field's width takes the first line's place.
  // Values beyond six rows, or beyond the number of widths, are not shown.
  grdPreview_->setRowCount(kPreviewRows - 1);
  header->setStretchLastSection(false);
  header->show();
  for (int column = 0; column < columns; ++column)
    grdPreview_->setHorizontalHeaderItem(
        column, new QTableWidgetItem(QString::number(preview.Widths[static_cast<size_t>(column)])));
  for (size_t row = 0; row < preview.Values.size() && row + 1 < static_cast<size_t>(kPreviewRows);
       ++row)
    for (size_t column = 0; column < preview.Values[row].size() && column < preview.Widths.size();
         ++column)
      grdPreview_->setItem(static_cast<int>(row), static_cast<int>(column),
                           new QTableWidgetItem(ToQString(preview.Values[row][column])));
  grdPreview_->resizeColumnsToContents();
  // a little air between the fields, so that where one ends shows
  int margin = grdPreview_->fontMetrics().averageCharWidth() * 2;
  for (int column = 0; column < columns; ++column)
    grdPreview_->setColumnWidth(column, grdPreview_->columnWidth(column) + margin);
}

// Returns true only for a non-empty text that converts to code page 1252. Otherwise it warns, puts
// the focus in the box and returns false. The converted bytes are not kept.
bool TfmAsciiProperties::CheckBox(QLineEdit& edit, const char* emptyMessage) {
  std::string text = ToStdString(edit.text());
  std::string bytes;
  if (text.empty()) {
    Messages().ShowWarning(Translate(emptyMessage));
  } else if (!Utf8ToCp1252(text, bytes)) {
    // The properties keep one byte of code page 1252 for each character.
    Messages().ShowWarning(
        TranslateFormat("Le caractère %s ne peut pas être écrit en page de code 1252.", text));
  } else {
    return true;
  }
  edit.setFocus();
  return false;
}

void TfmAsciiProperties::accept() {
  // Only the delimited layout uses these boxes, so fixed width closes unchecked. The separator is
  // checked first, and the first problem stops the close.
  if (rbDelimited_->isChecked()) {
    if (!CheckBox(*edSeparator_, "Separator char can not be empty.")) return;
    if (!CheckBox(*edDelimitor_, "Delimitor char can not be empty.")) return;
  }
  QDialog::accept();
}

bool EditTextFileProperties(TTextFileWindowRequest& request) {
  // The window is modal and has no parent. On cancel the request is left as it was; on OK only its
  // Choice is replaced.
  TfmAsciiProperties window(request.Choice, request.Preview, request.SampleRows);
  if (window.exec() != QDialog::Accepted) return false;
  request.Choice = window.Choice();
  return true;
}

}  // namespace sorbelin
