// The properties of one control of a prompt dialog: the parameter it feeds, its kind,
// caption, alignment, font and picture, and its initial or selectable values, typed by
// the author or read from a field of the data model.
#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>
#include <string>

#include "datamodel/MxParamKinds.h"
#include "datamodel/MxParams.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace sorbelin {

class TMxDataModel;

// "Paramètre". OK writes the edited properties back in one update of the control; the
// picture, the field and the multiple selection reach the control as soon as they are
// chosen, so Cancel keeps them. `params` receives the parameters created by typing a new
// name; `model` (none: no field values) supplies the fields and their values.
class TfmParamProp : public QDialog {
  Q_OBJECT

 public:
  TfmParamProp(TMxParamControl& control, TMxParamList& params, TMxDataModel* model,
               QWidget* parent = nullptr);

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildUpperGroup(QGroupBox& group);
  QWidget* BuildAllValuesPage();
  void FillParamList();
  void ShowControl();
  TDlgControlKind ChosenKind() const;
  // The fields and the values page follow the chosen kind's flags and value type.
  void KindChanged();
  // A name that is not a parameter yet becomes one through the type dialog; false when
  // that dialog is cancelled (the new parameter is then freed).
  bool EnsureParameter();
  void ChooseFont();
  void ChoosePicture();

  // --- list values ---
  bool TypedValues() const;
  void SourceChanged();
  void FieldChosen();
  void ShowPreview();
  QStringList ListLines() const;
  void SetListLines(const QStringList& lines);
  void AddLine();
  void ModifyLine();
  void SortLines();
  void DeleteLine();
  void ClearLines();
  void MoveLine(int offset);
  void UpdateListButtons();

  TMxParamControl& control_;
  TMxParamList& params_;
  TMxDataModel* model_;
  TMxFont font_;             // the font OK gives the control
  QStringList typedLines_;   // the typed lines while the field's values are shown
  bool askingType_ = false;  // the type dialog is open: leaving the combo again is no news

  QComboBox* cbParam_ = nullptr;
  QComboBox* cbKind_ = nullptr;
  QLabel *laParam_ = nullptr, *laCaption_ = nullptr, *laAlign_ = nullptr;
  QLineEdit* edCaption_ = nullptr;
  QComboBox* cbAlign_ = nullptr;
  QPushButton *btFont_ = nullptr, *btPicture_ = nullptr, *btOk_ = nullptr, *btCancel_ = nullptr;
  QGroupBox* gbValues_ = nullptr;
  QStackedWidget* nbValues_ = nullptr;
  QLineEdit *edInitial_ = nullptr, *edUnchecked_ = nullptr, *edChecked_ = nullptr;
  QRadioButton *rbDefine_ = nullptr, *rbField_ = nullptr;
  QComboBox* cbValue_ = nullptr;
  QListWidget* lbValues_ = nullptr;
  QPushButton *btAdd_ = nullptr, *btModify_ = nullptr, *btSort_ = nullptr, *btDelete_ = nullptr,
              *btClear_ = nullptr, *btUp_ = nullptr, *btDown_ = nullptr;
  QCheckBox *chkPreview_ = nullptr, *chkMultiSelect_ = nullptr;
};

// The properties dialog of a control; true on OK.
bool EditParamControlProperties(TMxParamControl& control, TMxParamList& params, TMxDataModel* model,
                                QWidget* parent = nullptr);

// A prompt control's font as Qt's, its size in points.
QFont ToQFont(const TMxFont& font);

// The picture stored for an image file's bytes: bitmaps as TBitmap, icons as TIcon, PNG
// as TPngImage, and JPEG converted to PNG (stored files know only TBitmap, TIcon,
// TMetafile and TPngImage). Empty when the bytes are no image of these formats.
TMxPicture PictureFromImageFile(const QByteArray& bytes);

}  // namespace sorbelin
