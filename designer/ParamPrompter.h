// TfmParamPrompter: the prompt dialog of a query, as its author laid it out, which asks
// the parameters' values when the query runs (or when the author tries the design out)
// and writes what the user entered into the controls' answers.
#pragma once

#include <QDialog>
#include <string>

class QPushButton;

namespace sorbelin {

class TDialogBuilder;
class TMxDataModel;
class TMxParamControlList;

class TfmParamPrompter : public QDialog {
  Q_OBJECT

 public:
  // `test`: the author tries the design out; lists that read a field stay empty.
  TfmParamPrompter(TMxDataModel* model, const std::string& caption, bool test,
                   const TMxParamControlList& controls, QWidget* parent = nullptr);

  TDialogBuilder& Builder() const { return *builder_; }
  // Every control of `controls` receives the answer of its copy on the surface.
  void WriteAnswers(TMxParamControlList& controls) const;
  // OK: refused, with the form expected, while a date parameter's answer is no typed date.
  void accept() override;

 private:
  TDialogBuilder* builder_ = nullptr;
  QPushButton* btOk_ = nullptr;
  QPushButton* btCancel_ = nullptr;
};

// The prompt of the programs with windows: shows the dialog of `controls` and fills
// their answers, whatever the user's choice; true when the user pressed OK.
bool PromptParamControls(TMxDataModel* model, const std::string& caption,
                         TMxParamControlList& controls, bool test);

}  // namespace sorbelin
