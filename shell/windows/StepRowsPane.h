// TStepRowsPane: what the query window shows of its query until the designer's step
// editor takes its place: the entity tree of the current step's set beside the rows of
// that step's last run, one column per result column. It reads a step's answer only on
// the windows' thread and lets go of it before a run closes the answers.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace sorbelin {

class TEntityOutline;
class TMxGrid;
class TMxItem;
class TMxQuery;
class TMxQueryStep;

class TStepRowsPane : public QWidget {
  Q_OBJECT
 public:
  explicit TStepRowsPane(QWidget* parent = nullptr);
  ~TStepRowsPane() override;

  // Shows `query` (none: nothing) from its first step. The pane does not own the query;
  // it must be given none before the query goes.
  void SetQuery(TMxQuery* query);
  // The step shown (0-based); its entities in the tree, its answer in the grid.
  void ShowStep(int index);
  TMxQueryStep* CurrentStep() const;
  // Before a run: the grid lets go of every answer. After it: the current step's new
  // answer is shown.
  void ReleaseRows();
  void ShowRows();

  TEntityOutline& Outline() const { return *olEntities_; }
  TMxGrid& Grid() const { return *grdData_; }

 private:
  void FillSteps();

  TMxQuery* query_ = nullptr;
  QComboBox* cobSteps_;
  QLabel* laRows_;
  TEntityOutline* olEntities_;
  TMxGrid* grdData_;
  // the grid's column objects: one per result column of the step shown
  std::vector<std::unique_ptr<TMxItem>> columns_;
  std::vector<std::string> titles_;
};

}  // namespace sorbelin
