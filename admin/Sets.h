// The sets ("Ensembles") of a data model as the administration program edits them: the
// list of sets with the fields each offers (TfmSets) and the window of one set (TfmSet):
// its name, description, groups and criterion. Both work on copies written back only on
// OK, so that Cancel leaves the model as it was. The data model window reaches them
// through EditSets.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace sorbelin {

class TMxDataModel;
class TMxDomain;
class TMxDomainList;
class TMxUserGroupList;

// The sets window over a list it changes at once (the copy EditSets makes); the first set
// is the main set, which is neither deleted nor given fields here.
class TfmSets : public QDialog {
  Q_OBJECT

 public:
  TfmSets(TMxDomainList& sets, TMxDataModel& model, QWidget* parent = nullptr);

 private:
  TMxDomain* SelectedSet() const;
  void ShowSets();
  void ShowFields();
  void AddSet();
  void DeleteSet();
  void EditSelectedSet();
  void AddFields();
  void RemoveFields();

  TMxDomainList& sets_;
  TMxDataModel& model_;
  QListWidget* lbSets_;
  QListWidget* lbFields_;
  QToolButton* sbAddFields_;
  QToolButton* sbRemoveFields_;
};

// The window of one set, over a copy it fills on OK; `groups` offers the groups.
class TfmSet : public QDialog {
  Q_OBJECT

 public:
  TfmSet(TMxDomain& copy, TMxDataModel& model, const TMxUserGroupList& groups,
         QWidget* parent = nullptr);
  void accept() override;

 private:
  void ShowGroups();
  void UpdateButtons();
  void AddGroups();
  void RemoveGroup();
  void EditCriteria();

  TMxDomain& copy_;
  TMxDataModel& model_;
  const TMxUserGroupList& groups_;
  QLineEdit* edName_;
  QPlainTextEdit* mmInformations_;
  QListWidget* lbGroups_;
  QToolButton* sbRemoveGroup_;
  QPushButton* btOk_;
};

// The sets window over a copy of the model's sets; on OK the model's sets are replaced by
// the copy. True when confirmed.
bool EditSets(TMxDataModel& model, QWidget* parent = nullptr);
// One set; true when confirmed (the set is then assigned from the copy).
bool EditSet(TMxDataModel& model, TMxDomain& set, const TMxUserGroupList& groups,
             QWidget* parent = nullptr);

// A set's description from the lines of its memo: the non-empty lines joined with one
// blank, each taken only while it and what is gathered stay under 255 characters (a line
// that does not fit is left out, later ones are still tried).
QString JoinSetInformations(const QStringList& lines);

}  // namespace sorbelin
