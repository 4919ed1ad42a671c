// The result options window of a query step: the step's destinations with their file
// names, each edited, viewed or printed with the step's result; the outer joins the step
// may also extract; whether identical rows are removed. What the window writes into the
// step needs no widget and sits in the functions below, which the tests call directly.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QTableWidget;

namespace sorbelin {

class TIMxDataset;
class TMxQueryStep;
class TMxSqlJoin;
class TMxSqlJoinList;
class TQueryDestinationItem;

// One box of "Extraire aussi": a side of an outer join that the link allows.
struct TJoinBox {
  TMxSqlJoin* Join;
  bool RightSide;  // the box shows and writes RightValue, else LeftValue
  const std::string& Caption() const;
  bool Value() const;
  void SetValue(bool value) const;
};

// The boxes of the joins, in join order, a join's left side before its right side; a
// join that allows neither side has none.
std::vector<TJoinBox> JoinBoxes(const TMxSqlJoinList& joins);

// What the window shows of a step and what OK writes back into it.
struct TResultOptionsChoice {
  std::vector<std::string> FileNames;  // one per destination item, in list order
  std::vector<bool> JoinValues;        // one per box of JoinBoxes
  bool DistinctSelect = false;
  bool GenerateView = false;
};

// The step's values as the window opens on them.
TResultOptionsChoice CurrentResultOptions(const TMxQueryStep& step);
// OK: the join boxes first, then GenerateView, DistinctSelect and the file names (spaces
// around a typed name dropped: a name of spaces alone would make an active destination
// writing a file without a name).
void ApplyResultOptions(TMxQueryStep& step, const TResultOptionsChoice& choice);
// The step's result when it is there and active, else nullptr: the destinations are
// edited, viewed and printed only with it.
TIMxDataset* ActiveResult(const TMxQueryStep& step);

// The window ("fmExtDest"): opening keeps a copy of every active destination's
// properties (BackupAll); OK writes the choices into the step, any other end gives the
// properties back (RestoreAll) and drops the typed file names.
class TfmExtDest : public QDialog {
  Q_OBJECT

 public:
  explicit TfmExtDest(TMxQueryStep& step, QWidget* parent = nullptr);

  // The choices as the controls show them.
  TResultOptionsChoice Choice() const;
  void accept() override;
  void reject() override;

 private:
  using TItemOperation = void (TQueryDestinationItem::*)(TIMxDataset*);
  // The operation of the grid's current row's item with the step's result, or the
  // information box when the step has no active result.
  void RunOnCurrentItem(TItemOperation operation);

  TMxQueryStep& step_;
  QTableWidget* grdResults_ = nullptr;
  std::vector<QCheckBox*> joinBoxes_;  // in the order of JoinBoxes
  QCheckBox* cbDistinct_ = nullptr;
  QCheckBox* cbGenerateView_ = nullptr;
};

// The result options window on the step; true when closed with OK.
bool EditStepResults(TMxQueryStep& step, QWidget* parent = nullptr);

}  // namespace sorbelin
