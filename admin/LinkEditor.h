// The link editor of the administration program: the field pairs that join a master
// table to a detail table, guessed or chosen by hand, and the outer-join settings of
// each side. The diagram opens it on a link just drawn and the table pop-up on an
// existing one; the link is changed in place, and Cancel puts it back as it was.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sorbelin {

class TGraphLink;
class TMxDataModel;
class TMxLink;
class TMxTable;

class TfmLink : public QDialog {
  Q_OBJECT

 public:
  // `model` gives the guess of "Auto"; none leaves the guess out.
  TfmLink(TMxLink& link, TMxTable& master, TMxTable& detail, TMxDataModel* model,
          QWidget* parent = nullptr);
  ~TfmLink() override;

  // Writes the outer-join settings into the link.
  void accept() override;
  // Puts the link's pairs and settings back as they were when the window opened.
  void reject() override;

  // The commands, as their buttons run them.
  void AddPair();
  void RemovePair();
  void ClearPairs();
  void GuessPairs();

 private:
  // The lists, the enabling, the link type and the middle caption after every change.
  void Refresh();
  void FillFields(QListWidget& list, const TMxTable& table, bool master);

  TMxLink& link_;
  TMxTable& master_;
  TMxTable& detail_;
  TMxDataModel* model_;
  std::unique_ptr<TMxLink> original_;
  int selectedPair_ = -1;
  QListWidget* lbMaster_;
  QListWidget* lbDetail_;
  QListWidget* lbLinks_;
  QGroupBox* gbLink_;
  QPushButton *btAdd_, *btUnlink_, *btClear_, *btOk_;
  QCheckBox *cbLeftOuter_, *cbLeftDefault_, *cbRightOuter_, *cbRightDefault_;
  QLineEdit *edLeftCaption_, *edRightCaption_;
};

// The link editor entry point on a link control of the diagram: true on OK. A control
// without both tables answers false at once.
bool EditLink(TGraphLink& link, QWidget* parent = nullptr);

}  // namespace sorbelin
