/*
 * Stateless layout and checking rules of the prompt dialog designer: grid snapping, caption
 * placement, frame dragging with a minimum size, the design check's message for one control, and
 * where the prompt window puts its buttons. Each function works only on what it is given and keeps
 * no state, so the design surface and the prompt window can call them in any order.
 */
#include "designer/DialogDesign.h"

#include <algorithm>

#include "datamodel/MxParamKinds.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

// Integer division truncates, so 17 gives 12 and -17 gives -12.
int SnapToDesignGrid(int value) { return value / kDesignGrid * kDesignGrid; }

TDesignRect CaptionBounds(TCaptionAlign align, const TDesignRect& control,
                          const TDesignRect& captionSize) {
  constexpr int kGap = 5;
  TDesignRect caption{0, 0, captionSize.Width, captionSize.Height};
  switch (align) {
    case caLeft:
      // A control at left 60 with a caption 40 wide puts the caption's left at 60 - 5 - 40 = 15,
      // with its top level with the control's.
      caption.Left = control.Left - kGap - caption.Width;
      caption.Top = control.Top;
      break;
    case caRight:
      caption.Left = control.Right() + kGap;
      caption.Top = control.Top;
      break;
    case caTop:
      caption.Left = control.Left;
      caption.Top = control.Top - kGap - caption.Height;
      break;
    case caBottom:
      caption.Left = control.Left;
      caption.Top = control.Bottom() + kGap;
      break;
  }
  return caption;
}

TDesignRect DragFrame(const TDesignRect& frame, int borders, int dx, int dy) {
  TDesignRect moved = frame;
  // A plain move keeps the size and is never held by the minimum.
  if (borders == fbNone) {
    moved.Left += dx;
    moved.Top += dy;
    return moved;
  }
  // A frame never gets smaller than its grab margins with a one-square control inside,
  // so that the author can still take hold of it.
  constexpr int kSmallest = 3 * kDesignGrid;
  // Right and bottom borders change only the size, and a shrink stops at 18 because the grid is 6:
  // width 30 dragged by -20 gives 18, not 10.
  if (borders & fbRight) moved.Width = std::max(kSmallest, frame.Width + dx);
  if (borders & fbBottom) moved.Height = std::max(kSmallest, frame.Height + dy);
  if (borders & fbLeft) {
    // A left or top drag moves the edge and takes the same amount off the size, capped so the size
    // stays at least 18. For example, width 30 dragged right by 20 shifts by only 12, leaving
    // width 18. A negative drag is never capped and grows the frame.
    const int shift = std::min(dx, frame.Width - kSmallest);
    moved.Left += shift;
    moved.Width -= shift;
  }
  if (borders & fbTop) {
    const int shift = std::min(dy, frame.Height - kSmallest);
    moved.Top += shift;
    moved.Height -= shift;
  }
  return moved;
}

namespace {

bool HasParam(const TMxParamList& params, const std::string& name) {
  for (const TMxParam* param : params)
    if (SameText(param->GetName(), name)) return true;
  return false;
}

}  // namespace

std::string DesignProblem(const TMxParamControl& control, const TMxParamList& params) {
  // The parameter check comes first, so a control whose kind needs a parameter reports only that
  // problem, even when its list is also incomplete.
  if (KindHasParameter(control.Kind()) && !HasParam(params, control.ParamName())) {
    std::string text;
    if (control.ParamName().empty()) {
      text = Translate(
          "Vous n'avez pas défini de paramètre pour certains composants dans votre fiche de "
          "requête.");
    } else {
      text = TranslateFormat("Vous utilisez le paramètre '%s' dans votre fiche de requête.",
                             control.ParamName()) +
             "\nCe paramètre n'existe plus ou a été renommé.";
    }
    return text + "\n" + Translate("Voulez-vous réassigner un autre paramètre ?");
  }
  const bool list = control.Kind() == ckListBox || control.Kind() == ckCombo;
  // TableId -1 means the control reads no field, and then its Values must hold at least one entry,
  // whatever its kind. A list box or combo that reads a field must name that field.
  const bool readsField = control.TableId() != -1;
  if ((list && readsField && control.FieldName().empty()) ||
      (!readsField && control.Values().Count() == 0))
    return Translate("Un paramètre de type liste n'est pas complètement défini.") + "\n" +
           Translate("Voulez-vous modifier la définition de ce paramètre ?");
  return {};
}

TPrompterLayout PrompterLayout(int designWidth, int designHeight, int buttonWidth,
                               int buttonHeight) {
  constexpr int kGap = 8;
  TPrompterLayout layout;
  layout.ClientWidth = designWidth;
  layout.ClientHeight = designHeight;
  // A square design takes the other branch, with the buttons beside it.
  if (designWidth > designHeight) {
    // under the controls, at the right, Cancel last
    layout.ClientWidth = std::max(layout.ClientWidth, 3 * buttonWidth + 32);
    layout.ClientHeight += buttonHeight + 2 * kGap;
    const int top = layout.ClientHeight - kGap - buttonHeight;
    layout.Cancel = {layout.ClientWidth - kGap - buttonWidth, top, buttonWidth, buttonHeight};
    layout.Ok = {layout.Cancel.Left - kGap - buttonWidth, top, buttonWidth, buttonHeight};
  } else {
    // beside the controls, at the top right, one under the other
    layout.ClientHeight = std::max(layout.ClientHeight, 3 * buttonHeight + 32);
    layout.ClientWidth += buttonWidth + 2 * kGap;
    const int left = layout.ClientWidth - kGap - buttonWidth;
    layout.Ok = {left, kGap, buttonWidth, buttonHeight};
    layout.Cancel = {left, layout.Ok.Bottom() + kGap, buttonWidth, buttonHeight};
  }
  return layout;
}

}  // namespace sorbelin
