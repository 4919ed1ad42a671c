/*
 * Shows a report's lines read-only in a fixed-width text box, where the user can save them, ask
 * for them to be cleared, or close. When earlier reports are passed, a combo box lists the current
 * report first and then the earlier ones, latest first. reports_ holds the reports in that same
 * order, so a combo index picks the report that ShowLines displays. Clear records the request and
 * closes the window; ViewReport runs the window modally and returns that request.
 */
#include "admin/ViewStrings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"
#include "framework/U_Global.h"

namespace sorbelin {

TfmViewStrings::TfmViewStrings(const std::string& title, const TStrings& lines, QWidget* parent,
                               const std::vector<TStringList>& earlier)
    : QDialog(parent), moLines_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("fmViewStrings"));
  setWindowTitle(ToQString(title));
  moLines_->setObjectName(QStringLiteral("moLines"));
  moLines_->setReadOnly(true);
  moLines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  moLines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // reports line up names and types in columns
  moLines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ShowLines(lines);
  if (!earlier.empty()) {
    // the latest first: the report shown, then those before it
    cbReports_ = new QComboBox(this);
    cbReports_->setObjectName(QStringLiteral("cbReports"));
    cbReports_->addItem(ToQString(Translate("Dernier rapport")));
    // Counts down so the latest earlier report comes first. With three earlier reports, the labels
    // 1, 2, 3 go to earlier[2], earlier[1], earlier[0].
    for (size_t i = earlier.size(); i-- > 0;)
      cbReports_->addItem(
          ToQString(TranslateFormat("Rapport précédent %d", static_cast<int>(earlier.size() - i))));
    // kept by the window: the list shows them as long as it is open
    reports_.push_back(TStringList());
    reports_.back().Assign(&lines);
    // Same descending order as the labels, so reports_[k] is the report of combo entry k, and
    // index 0 is the current report.
    for (size_t i = earlier.size(); i-- > 0;) reports_.push_back(earlier[i]);
    connect(cbReports_, &QComboBox::currentIndexChanged, this, [this](int at) {
      // The combo box reports -1 when it has no current entry; this check keeps that value, and
      // any index past reports_, from being used.
      if (at >= 0 && static_cast<size_t>(at) < reports_.size())
        ShowLines(reports_[static_cast<size_t>(at)]);
    });
  }

  auto* buttons = new QDialogButtonBox(this);
  buttons->setObjectName(QStringLiteral("buttons"));
  QPushButton* btClose =
      buttons->addButton(QStringLiteral("|&Fermer"), QDialogButtonBox::RejectRole);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setDefault(true);
  QPushButton* btSave =
      buttons->addButton(QStringLiteral("|&Enregistrer..."), QDialogButtonBox::ActionRole);
  btSave->setObjectName(QStringLiteral("btSave"));
  QPushButton* btClear =
      buttons->addButton(QStringLiteral("|&Vider"), QDialogButtonBox::ActionRole);
  btClear->setObjectName(QStringLiteral("btClear"));
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btSave, &QPushButton::clicked, this, HandledCommand(btSave, [this] { Save(); }));
  connect(btClear, &QPushButton::clicked, this, [this] {
    // Only this flag carries the clear request to ViewReport; the dialog's exec result is never
    // read.
    clearAsked_ = true;
    accept();
  });

  auto* layout = new QVBoxLayout(this);
  // cbReports_ stays null when there are no earlier reports, so the layout then has no list.
  if (cbReports_) layout->addWidget(cbReports_);
  layout->addWidget(moLines_, 1);
  layout->addWidget(buttons);
  QFontMetrics metrics(moLines_->font());
  // Makes the window about 90 average characters wide and 30 lines high in the fixed font.
  resize(metrics.averageCharWidth() * 90, metrics.height() * 30);
  TranslateWidgetTexts(*this);
}

void TfmViewStrings::ShowLines(const TStrings& lines) {
  QStringList texts;
  for (int i = 0; i < lines.Count(); ++i) texts << ToQString(lines[i]);
  moLines_->setPlainText(texts.join(QLatin1Char('\n')));
}

void TfmViewStrings::SaveTo(const std::string& fileName) const {
  std::string text = ToStdString(moLines_->toPlainText());
  // Ends the last line with a newline too; an empty report writes an empty file.
  if (!text.empty()) text += '\n';
  WriteFileReplacing(fileName, text.data(), text.size());
}

void TfmViewStrings::Save() {
  std::string fileName = ChooseFileToSave({.ObjectName = "dlgSaveReport",
                                           .Title = Translate("Enregistrer le rapport"),
                                           .Filter = Translate("Fichier texte (*.TXT)|*.TXT"),
                                           .Directory = Global().ReadStr(csDMPath),
                                           .FileName = {}},
                                          "TXT", this);
  // An empty name means the file dialog was cancelled, so nothing is written.
  if (!fileName.empty()) SaveTo(fileName);
}

bool ViewReport(const std::string& title, const TStrings& lines, QWidget* parent,
                const std::vector<TStringList>& earlier) {
  TfmViewStrings viewer(title, lines, parent, earlier);
  viewer.exec();
  return viewer.ClearAsked();
}

}  // namespace sorbelin
