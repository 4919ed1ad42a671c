// The design surface of a step's report: its bands stacked as they print, their controls
// drawn in place. The user selects a control or a band with the mouse, moves a control by
// dragging it or with the arrow keys, resizes it by its lower right corner or with
// Shift+arrows, resizes a band by its lower edge, adds controls and bands and deletes
// them from the tool bar, and edits a control's or a band's properties in a dialog. Every
// edit changes the report at once and is announced by the signal Edited.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace sorbelin {

class TComponent;
class TQRBand;
class TQRImage;
class TQRPrintable;
class TQuickRep;
class TReportSurface;

class TReportDesigner : public QWidget {
  Q_OBJECT
 public:
  explicit TReportDesigner(QWidget* parent = nullptr);

  // Binds the editor to a report (none: unbound); `fields` are offered for expressions.
  void Bind(TQuickRep* report, const std::vector<std::string>& fields = {});
  TQuickRep* Report() const { return report_; }
  const std::vector<std::string>& Fields() const { return fields_; }

  // The selection: a band, and maybe one of its controls.
  TQRBand* SelectedBand() const { return band_; }
  TQRPrintable* SelectedControl() const { return control_; }
  void Select(TQRBand* band, TQRPrintable* control = nullptr);
  // The bands in the order they are shown (and print).
  std::vector<TQRBand*> ShownBands() const;

  // --- the tool bar's commands ---
  // A control of that class in the selected band (the detail band when none), selected.
  TQRPrintable* AddControl(const std::string& className);
  // Asks for an image file, then adds its picture (AddImage).
  void ChooseImage();
  // The picture of an image file at its own size in the selected band (the detail band
  // when none), which grows to hold it, selected; none, with a warning, when the file is
  // no image this program reads.
  TQRImage* AddImage(const std::string& fileName);
  // Asks for the band's type (and a group's expression and footer), then adds it.
  void AddBand();
  // Adds a band of a type; a group gets its expression and, when asked, its footer.
  TQRBand* AddBand(int bandType, const std::string& expression, bool withFooter);
  // Deletes the selected control, else the selected band (with its group's footer).
  void DeleteSelection();
  // The selected control's or band's properties dialog.
  void EditProperties();
  // Moves (or with `resize`, resizes) the selected control by a number of pixels.
  void Nudge(int dx, int dy, bool resize);

  TReportSurface& Surface() const { return *surface_; }
  // Redraws the surface after an edit and emits Edited.
  void Changed();

 signals:
  // The report was edited.
  void Edited();

 private:
  // Adds the control to the band, selects it and reports the change.
  TQRPrintable* Place(TQRBand& band, std::unique_ptr<TQRPrintable> control);
  TQuickRep* report_ = nullptr;
  std::vector<std::string> fields_;
  TQRBand* band_ = nullptr;
  TQRPrintable* control_ = nullptr;
  TReportSurface* surface_;
};

// The drawing of the bands and their controls, where the mouse and keys act.
class TReportSurface : public QWidget {
  Q_OBJECT
 public:
  explicit TReportSurface(TReportDesigner& designer);
  // The band's rectangle on the surface.
  QRect BandRect(const TQRBand* band) const;
  // The control's rectangle on the surface.
  QRect ControlRect(const TQRPrintable* control) const;
  void UpdateSize();
  QSize sizeHint() const override;

  static constexpr int kGap = 16;  // the strip over each band that names it
  static constexpr int kHandle = 6;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum TDrag { dgNone, dgMove, dgResize, dgBand };
  int PageWidth() const;
  TReportDesigner& designer_;
  TDrag drag_ = dgNone;
  QPoint pressed_;
  QRect start_;
  bool moved_ = false;
};

// The band chooser of the "add band" command.
class TReportBandDialog : public QDialog {
  Q_OBJECT
 public:
  TReportBandDialog(const std::vector<std::string>& fields, QWidget* parent);
  int BandType() const;
  std::string Expression() const;
  bool WithFooter() const;

 private:
  QComboBox* cbBandType_;
  QComboBox* cbExpression_;
  QCheckBox* cbFooter_;
};

// The properties of a control or, without one, of a band.
class TReportPropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  TReportPropertiesDialog(TQRBand& band, TQRPrintable* control,
                          const std::vector<std::string>& fields, QWidget* parent);
  // Writes the dialog's values into the control or band; true when something changed.
  bool Apply();

 private:
  TQRBand& band_;
  TQRPrintable* control_;
  QLineEdit* edCaption_ = nullptr;
  QComboBox* cbExpression_ = nullptr;
  QLineEdit* edMask_ = nullptr;
  QComboBox* cbSummary_ = nullptr;
  QComboBox* cbData_ = nullptr;
  QComboBox* cbShape_ = nullptr;
  QComboBox* cbAlignment_ = nullptr;
  QSpinBox* seLeft_ = nullptr;
  QSpinBox* seTop_ = nullptr;
  QSpinBox* seWidth_ = nullptr;
  QSpinBox* seHeight_ = nullptr;
};

}  // namespace sorbelin
