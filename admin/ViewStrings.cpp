#include "admin/ViewStrings.h"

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

TfmViewStrings::TfmViewStrings(const std::string& title, const TStrings& lines, QWidget* parent)
    : QDialog(parent), moLines_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("fmViewStrings"));
  setWindowTitle(ToQString(title));
  moLines_->setObjectName(QStringLiteral("moLines"));
  moLines_->setReadOnly(true);
  moLines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  moLines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // reports line up names and types in columns
  moLines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStringList texts;
  for (int i = 0; i < lines.Count(); ++i) texts << ToQString(lines[i]);
  moLines_->setPlainText(texts.join(QLatin1Char('\n')));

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
    clearAsked_ = true;
    accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(moLines_, 1);
  layout->addWidget(buttons);
  QFontMetrics metrics(moLines_->font());
  resize(metrics.averageCharWidth() * 90, metrics.height() * 30);
  TranslateWidgetTexts(*this);
}

void TfmViewStrings::SaveTo(const std::string& fileName) const {
  std::string text = ToStdString(moLines_->toPlainText());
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
  if (!fileName.empty()) SaveTo(fileName);
}

bool ViewReport(const std::string& title, const TStrings& lines, QWidget* parent) {
  TfmViewStrings viewer(title, lines, parent);
  viewer.exec();
  return viewer.ClearAsked();
}

}  // namespace sorbelin
