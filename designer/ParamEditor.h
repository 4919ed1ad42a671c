// TfmParamEditor: where the author of a query defines its parameters (name and type) and
// draws the dialog that asks for them when the query runs, placing controls from the
// tool bar or by dragging a parameter onto the surface. It works on copies, written back
// to the query only on OK.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "designer/PromptDesignSurface.h"

class QAction;
class QActionGroup;
class QListWidget;
class QPushButton;
class QSplitter;

namespace sorbelin {

class TDialogBuilder;
class TMxDataModel;
class TMxParam;
class TMxParamControlList;
class TMxParamList;

class TfmParamEditor : public QDialog {
  Q_OBJECT

 public:
  TfmParamEditor(TMxDataModel* model, const TMxParamControlList& controls,
                 const TMxParamList& params, TParamDesignDialogs dialogs = {},
                 QWidget* parent = nullptr);
  ~TfmParamEditor() override;

  TDialogBuilder& Builder() const { return *builder_; }
  TMxParamList& WorkingParams() const { return *params_; }
  // The chosen tool: ckNone for selection, else the kind of control a click places.
  int Tool() const { return tool_; }
  // Closes with OK only when the design passes its check; the surface's size is kept.
  void accept() override;
  // Writes the working copies into the query's lists.
  void WriteBack(TMxParamControlList& controls, TMxParamList& params) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void RefreshParams(const TMxParam* select = nullptr);
  TMxParam* SelectedParam() const;
  void UpdateCommands();
  void NewParam();
  void ModifyParam();
  void DeleteParam();
  void TestDesign();
  void ChooseTool(int kind);
  void SurfaceClicked(int x, int y);
  void ParamDropped(int x, int y);

  std::unique_ptr<TMxParamList> params_;
  TDialogBuilder* builder_ = nullptr;
  int tool_ = 0;
  bool accepting_ = false;  // a close through OK, already checked
  bool sized_ = false;      // sized to the dialog at its first show

  QListWidget* lbParams_ = nullptr;
  QSplitter* spParams_ = nullptr;
  QPushButton* btNew_ = nullptr;
  QPushButton* btModify_ = nullptr;
  QPushButton* btDelete_ = nullptr;
  QAction* miModify_ = nullptr;
  QAction* miDelete_ = nullptr;
  QActionGroup* tools_ = nullptr;
  std::vector<QAction*> toolActions_;
};

// The parameter editor on the query's lists, opening `dialogs`: on OK they receive the
// edited copies; true on OK.
bool EditParameters(QWidget* parent, TMxDataModel* model, TMxParamControlList& controls,
                    TMxParamList& params, const TParamDesignDialogs& dialogs = {});

}  // namespace sorbelin
