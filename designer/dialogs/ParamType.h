// The name and type of a parameter, asked when the author creates or edits one in the
// parameter editor or types a new name in a control's properties.
#pragma once

#include <QDialog>
#include <string>

#include "datamodel/MxFormulas.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace sorbelin {

// "Paramètre": the name and one of the six types, in TParamType order.
class TfmParamType : public QDialog {
  Q_OBJECT

 public:
  // A type outside TParamType shows no type chosen.
  TfmParamType(const std::string& name, TParamType type, QWidget* parent = nullptr);

  std::string Name() const;
  TParamType Type() const;
  void accept() override;

 private:
  bool CanAccept() const;

  QLineEdit* edName_ = nullptr;
  QComboBox* cbType_ = nullptr;
  QPushButton* btOk_ = nullptr;
};

// True when confirmed, with `name` and `type` changed to the answers.
bool EditParamType(std::string& name, TParamType& type, QWidget* parent = nullptr);

}  // namespace sorbelin
