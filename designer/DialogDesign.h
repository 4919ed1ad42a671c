// The rules of a prompt dialog's design that need no widget: the 6-pixel grid every
// placement snaps to, where a control's caption stands, what the design check objects
// to, and where the prompt window puts its buttons. The design surface and the prompt
// window (designer/PromptDesignSurface.h, designer/ParamPrompter.h) apply them.
#pragma once

#include <string>

#include "datamodel/MxParams.h"

namespace sorbelin {

// Positions snap toward zero to a multiple of the grid; a control's frame, where the
// author grabs it, is its widget grown by the grid on every side.
constexpr int kDesignGrid = 6;
int SnapToDesignGrid(int value);

struct TDesignRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TDesignRect&) const = default;
};

// Where a caption of `captionSize` (width, height; left and top ignored) stands beside a
// control at `control`: 5 pixels left, right, above or below it.
TDesignRect CaptionBounds(TCaptionAlign align, const TDesignRect& control,
                          const TDesignRect& captionSize);

// The frame (the control's outline on the surface) after a move or a resize from one of
// its borders by (dx, dy). Borders: any of the flags below; none moves the whole frame.
enum TFrameBorder { fbNone = 0, fbLeft = 1, fbRight = 2, fbTop = 4, fbBottom = 8 };
TDesignRect DragFrame(const TDesignRect& frame, int borders, int dx, int dy);

// What the design check says of one control, translated, or empty when nothing: a
// control that needs a parameter and names none or one missing from `params` (names
// compare without regard to case, as the run binds them), then a list reading a field
// without naming it, or typed values without any value.
std::string DesignProblem(const TMxParamControl& control, const TMxParamList& params);

// The prompt window's buttons: beside a design higher than wide, under a wider one.
struct TPrompterLayout {
  int ClientWidth = 0, ClientHeight = 0;
  TDesignRect Ok, Cancel;
};
TPrompterLayout PrompterLayout(int designWidth, int designHeight, int buttonWidth,
                               int buttonHeight);

}  // namespace sorbelin
