// The readable names window of the administration program: display names an end user
// can read, proposed for every field of the model's tables (words split at case changes
// and underscores, the entity in front where two fields would read alike), shown beside
// the current ones for the administrator to accept or edit (a name the administrator
// chose is only replaced when ticked); and, as an option, entity
// names in the case of a table name that mixes cases (OrderLine rather than Orderline).
#pragma once

#include <QDialog>

class QCheckBox;
class QTableWidget;

namespace sorbelin {

class TMxDataModel;
class TMxTableList;

class TfmReadableNames : public QDialog {
  Q_OBJECT

 public:
  // Proposes names for `tables`, which OK changes: the fields' display names the grid's
  // last column holds and ticks, and the entities' names when asked.
  explicit TfmReadableNames(TMxTableList& tables, QWidget* parent = nullptr);
  void accept() override;

 private:
  TMxTableList& tables_;
  QTableWidget* sgNames_;
  QCheckBox* cbMixedCase_;
};

// The readable names window on `tables`; true when OK changed them.
bool ProposeReadableNames(TMxTableList& tables, QWidget* parent = nullptr);
// The same on a copy of the model's tables, put in their place on OK (the sets follow the
// renamed fields).
bool ProposeReadableNames(TMxDataModel& model, QWidget* parent = nullptr);

}  // namespace sorbelin
