/*
 * Builds the run-time prompt dialog on a TDialogBuilder that holds a copy of the query's parameter
 * controls, then places OK and Cancel beside or under the design area using PrompterLayout. Before
 * the dialog closes with OK, every typed date is checked. PromptParamControls runs the dialog
 * modally and then copies the surface's answers back into the caller's controls by position,
 * whether the user pressed OK or Cancel. It then empties the builder's copies before the dialog is
 * destroyed.
 */
#include "designer/ParamPrompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "controls/WindowTexts.h"
#include "designer/DialogDesign.h"
#include "designer/PromptDesignSurface.h"
#include "framework/F_Errors.h"

namespace sorbelin {

TfmParamPrompter::TfmParamPrompter(TMxDataModel* model, const std::string& caption, bool test,
                                   const TMxParamControlList& controls, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmParamPrompter");
  setWindowTitle(QString::fromStdString(caption));
  // The model and Testing must be set before SetControls, because SetControls reads both to decide
  // whether lists bound to a field are filled from the model.
  builder_ = new TDialogBuilder(this);
  builder_->setFrameShape(QFrame::NoFrame);
  builder_->SetDataModel(model);
  builder_->Testing = test;
  builder_->SetControls(controls);
  btOk_ = new QPushButton("|Ok", this);
  btOk_->setObjectName("btOk");
  btOk_->setDefault(true);
  btCancel_ = new QPushButton("|Annuler", this);
  btCancel_->setObjectName("btCancel");
  connect(btOk_, &QPushButton::clicked, this, &TfmParamPrompter::accept);
  connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);
  TranslateWidgetTexts(*this);

  // The controls stand where the author put them, in pixels; the buttons go beside or
  // under them.
  const QSize button = btOk_->sizeHint().expandedTo(btCancel_->sizeHint()).expandedTo({75, 25});
  const TPrompterLayout layout =
      PrompterLayout(controls.DesignW, controls.DesignH, button.width(), button.height());
  builder_->setGeometry(0, 0, controls.DesignW, controls.DesignH);
  btOk_->setGeometry(layout.Ok.Left, layout.Ok.Top, layout.Ok.Width, layout.Ok.Height);
  btCancel_->setGeometry(layout.Cancel.Left, layout.Cancel.Top, layout.Cancel.Width,
                         layout.Cancel.Height);
  // The window gets a fixed client size, so the user cannot resize it away from the author's pixel
  // layout.
  setFixedSize(layout.ClientWidth, layout.ClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfmParamPrompter::accept() {
  // a date that is not typed in the form asked is refused here, where it can be mended,
  // rather than by the run
  builder_->CollectAnswers();
  std::string message;
  if (QWidget* refused = builder_->RefusedDateAnswer(message)) {
    Messages().ShowWarning(message);
    refused->setFocus();
    // Selecting the whole entry lets the user type over the refused date in one go.
    if (auto* edit = qobject_cast<QLineEdit*>(refused)) edit->selectAll();
    return;
  }
  QDialog::accept();
}

void TfmParamPrompter::WriteAnswers(TMxParamControlList& controls) const {
  builder_->CollectAnswers();
  const TMxParamControlList& shown = builder_->Controls();
  // Answers are copied by index, so control i of the caller receives the answers of copy i on the
  // surface; when the two lists differ in length, the extra entries are left as they were.
  const int count = std::min(shown.Count(), controls.Count());
  for (int i = 0; i < count; ++i) controls.Items(i)->Answers.Assign(&shown.Items(i)->Answers);
}

bool PromptParamControls(TMxDataModel* model, const std::string& caption,
                         TMxParamControlList& controls, bool test) {
  TfmParamPrompter prompter(model, caption, test, controls, QApplication::activeWindow());
  prompter.raise();
  const bool ok = prompter.exec() == QDialog::Accepted;
  prompter.WriteAnswers(controls);
  // Empties the builder's own copies once their answers have been copied out, before the prompter
  // goes out of scope.
  prompter.Builder().Clear();
  return ok;
}

}  // namespace sorbelin
