// The surface of a query's prompt dialog: the controls its author placed for the
// parameters (TMxParamControlList) shown as real widgets at their stored positions,
// either to design them (select, move and resize on the 6-pixel grid, properties, delete)
// or to answer them when the query runs. The surface works on its own copy of the list.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/MxParams.h"
#include "designer/DialogDesign.h"
#include "designer/ItemBridge.h"

class QLabel;

namespace sorbelin {

class TDialogBuilder;
class TMxDataModel;

// The dialogs of other units the surface and the parameter editor open, handed to them by
// whoever opens the editor (the program's dialogs); a missing one makes its command do
// nothing.
struct TParamDesignDialogs {
  // The properties of one control, with the editor's working parameters; true on OK.
  std::function<bool(QWidget& parent, TMxParamControl& control, TMxParamList& params,
                     TMxDataModel* model)>
      EditControlProperties;
  // A parameter's name and type; true on OK.
  std::function<bool(QWidget& parent, std::string& name, TParamType& type)> EditParamType;
};

// The drag of a parameter from the parameter editor's list onto the surface.
inline constexpr char kParamMimeType[] = "application/x-sorbelin-parameter";

// The visual of one control: a transparent frame 6 pixels around the real widget, which
// takes the mouse in design mode and paints the selection handles. The real widget and
// its caption are children of the surface, beside the frame.
class TVParamControl : public QWidget {
  Q_OBJECT

 public:
  TVParamControl(TDialogBuilder& builder, TMxParamControl& control, bool justPlaced);
  ~TVParamControl() override;

  TMxParamControl& Control() const { return *control_; }
  QWidget* RealControl() const { return real_; }
  QLabel* CaptionLabel() const { return caption_; }
  bool Selected() const { return selected_; }
  // The frame's bounds on the surface; the real widget is 6 pixels inside.
  TDesignRect Frame() const;
  // Places the frame (negative left or top become 0; a width or height of 0 keeps the
  // current one), the widget inside it and the caption beside it; in design mode the
  // control's Design* properties follow.
  void PlaceBounds(const TDesignRect& frame);
  // Grows the frame of a text, check box or radio button to show its whole caption (one
  // given after placing the control); other kinds keep their size.
  void GrowToCaption();
  // Fills the control's answers from what the user entered or chose.
  void CollectAnswers();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class TDialogBuilder;
  void Rebuild();
  void SetSelected(bool selected);
  // The borders a point of the frame grabs (its handles), fbNone inside.
  int BordersAt(const QPoint& point) const;
  QPoint SnappedOnSurface(const QPoint& point) const;

  TDialogBuilder& builder_;
  TMxParamControl* control_;
  TItemBridge watch_;  // the control: rebuilt when its properties change
  QWidget* real_ = nullptr;
  QLabel* caption_ = nullptr;
  bool justPlaced_;
  bool building_ = false;
  bool selected_ = false;
  bool dragging_ = false;
  int grabbed_ = fbNone;
  QPoint previous_;
};

class TDialogBuilder : public QScrollArea {
  Q_OBJECT

 public:
  explicit TDialogBuilder(QWidget* parent = nullptr);
  ~TDialogBuilder() override;

  bool Designing() const { return designing_; }
  // Deselects everything and builds every control again.
  void SetDesigning(bool designing);
  bool ShowFrames() const { return showFrames_; }
  void SetShowFrames(bool show);
  // Set while a design is being tried out: values are not read from the database.
  bool Testing = false;
  // Whether a parameter dragged onto the surface may be dropped now; empty: always.
  std::function<bool()> CanDropParam;
  // The dialogs the surface opens (the properties of a control).
  void SetDialogs(TParamDesignDialogs dialogs) { dialogs_ = std::move(dialogs); }
  const TParamDesignDialogs& Dialogs() const { return dialogs_; }

  // Takes a copy of `controls`, sizes the surface to its DesignW x DesignH and, in run
  // mode outside a test, reads the values of every list that shows a field's values.
  void SetControls(const TMxParamControlList& controls);
  void Clear();
  TMxParamControlList& Controls() const { return *controls_; }
  // The parameters names are checked against (not owned) and the model field values
  // are read from (not owned).
  void SetParams(TMxParamList* params) { params_ = params; }
  TMxParamList* Params() const { return params_; }
  void SetDataModel(TMxDataModel* model) { model_ = model; }
  TMxDataModel* DataModel() const { return model_; }

  // Places a new control of `kind` at the snapped point, bound to `paramName`; it
  // becomes the only one selected.
  TVParamControl* PlaceControl(int x, int y, TDlgControlKind kind, const std::string& paramName);
  void SelectOnly(TVParamControl* visual);
  void ToggleSelected(TVParamControl* visual);
  std::vector<TVParamControl*> SelectedVisuals() const;
  TVParamControl* FirstSelected() const { return firstSelected_; }
  const std::vector<TVParamControl*>& Visuals() const { return visuals_; }
  TVParamControl* VisualOf(const TMxParamControl* control) const;
  void DeleteSelected();
  // The properties dialog of the first selected control; true on OK.
  bool EditSelected();
  // Goes through the controls in order and says what is missing, offering the
  // properties of each control concerned; true when nothing had to be said. Cancel stops.
  bool CheckDesign();
  // The size of the dialog being designed, which the author changes by dragging the
  // right and bottom edges of its area on the surface.
  QSize DesignSize() const { return {designWidth_, designHeight_}; }
  void SetDesignSize(const QSize& size);
  // The dialog's size into DesignW and DesignH of the list.
  void StoreSize();
  // Every control's answers from what the user entered.
  void CollectAnswers();
  // After CollectAnswers: the control of the first answer of a date parameter that is no
  // typed date, with the message saying the form expected; none when every one reads.
  QWidget* RefusedDateAnswer(std::string& message) const;

  QWidget* Surface() const { return surface_; }
  // The dialog's size as laid out, with the scroll area's frame.
  QSize sizeHint() const override;
  // The area inside the frame, scroll bars or not.
  QSize Room() const { return maximumViewportSize(); }

 signals:
  // A click on the surface outside every control, at the snapped point.
  void SurfaceClicked(int x, int y);
  // A parameter dragged from the editor's list, dropped at the snapped point.
  void ParamDropped(int x, int y);

 private:
  friend class TVParamControl;
  class TSurface;
  void Added(TMxItem* item);
  void Removed(TMxItem* item);
  void ShowPopup(TVParamControl& visual, const QPoint& globalPos);
  void SelectionChanged();
  // The surface grows with the scroll area and never cuts a control.
  void FitSurface();
  void resizeEvent(QResizeEvent* event) override;

  std::unique_ptr<TMxParamControlList> controls_;
  TItemBridge controlsWatch_;  // a visual per control of the list
  TParamDesignDialogs dialogs_;
  std::vector<TVParamControl*> visuals_;
  TVParamControl* firstSelected_ = nullptr;
  TMxParamList* params_ = nullptr;
  TMxDataModel* model_ = nullptr;
  QWidget* surface_ = nullptr;  // a TSurface
  bool designing_ = false;
  bool showFrames_ = false;
  bool placing_ = false;  // the control being added is placed by PlaceControl, at placeAt_
  QPoint placeAt_;
  int designWidth_ = 400, designHeight_ = 300;
};

}  // namespace sorbelin
