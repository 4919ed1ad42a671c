// The geometry of the data model diagram, free of any widget: box heights, where a link
// attaches to its boxes, which sides it joins, the strokes and texts of its drawing, the
// page layout's scale and the box a key press moves to. The diagram draws with it on the
// screen and on a printer; tests check it directly.
#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace sorbelin {

// --- boxes ---
inline constexpr int kBoxWidth = 200;
inline constexpr int kLineHeight = 13;
inline constexpr int kTitleAreaHeight = 21;  // above the lines area

// The height of a box with that many lines: 22 for none, then 13 per line plus 2.
int BoxHeight(int lineCount);

// --- links ---
// Sides of a box: 0 right, 1 bottom, 2 left, 3 top.
inline constexpr int kSideCount = 4;
inline constexpr int kLinkExtension = 20;

// Where the link in `slot` of `count` links attaches to `side` of `box` (diagram
// coordinates), 20 further outwards when `extended`. Raises for a side outside 0 to 3.
QPoint LinkAnchor(const QRect& box, int side, int slot, int count, bool extended);

// The anchors of one link's two ends: which slot of how many it has on each box.
struct TLinkEnds {
  QRect MasterBox, DetailBox;
  int MasterSlot = 0, MasterCount = 1;
  int DetailSlot = 0, DetailCount = 1;
};

// The pair of sides whose anchors are nearest (the first of equal distances, master side
// outermost), and the control's rectangle spanning them with a margin of 10.
struct TLinkPlacement {
  int MasterSide = 0, DetailSide = 0;
  QRect Rect;
};
TLinkPlacement PlaceLink(const TLinkEnds& ends);

// What drawing a link puts on its target, in the target's coordinates.
struct TLinkText {
  QPoint TopLeft;  // of the text's box, whose height is the font's
  QString Text;
};
struct TLinkDrawing {
  QPoint A, B, C, D;             // master anchor, extended master, extended detail, detail anchor
  std::vector<QLine> Lines;      // A-B, B-C, C-D, then the chevrons' strokes
  std::vector<TLinkText> Texts;  // beside A, then beside D
};
// `convert` takes a diagram point to the target (identity on the screen), `chevron` is
// the chevron's size on the target, `textWidth` measures a text in the target's font.
TLinkDrawing DrawingOfLink(const TLinkEnds& ends, const TLinkPlacement& placement, bool oneToMany,
                           const std::function<QPoint(QPoint)>& convert, int chevron,
                           int fontHeight, const std::function<int(const QString&)>& textWidth);

// --- page layout ---
// The smallest extents holding every rectangle with a margin of 10 (10 x 10 for none).
QSize DiagramExtent(const std::vector<QRect>& rects);
// Diagram units per target unit that fit the extent in the total size without distortion.
double FitScale(int totalWidth, int totalHeight, int extentX, int extentY);

// --- keyboard ---
enum class TDirection { Left, Right, Up, Down };
// The index of the rectangle nearest to rects[from] in that direction, -1 when none lies
// that way; rectangles more across the direction than along it count only when no other
// does.
int NearestInDirection(const std::vector<QRect>& rects, int from, TDirection direction);
// The next rectangle in reading order (top to bottom, then left to right) after
// rects[from] (the first for -1), backwards when not `forward`; -1 past the end.
int NextInReadingOrder(const std::vector<QRect>& rects, int from, bool forward);

// --- arrangement ---
inline constexpr int kArrangeGapX = 40;  // between boxes side by side
inline constexpr int kArrangeGapY = 60;  // between rows: room for a link's texts and chevrons
inline constexpr int kArrangeMargin = 20;

// Top-left corners for boxes of the given sizes so that none covers another, in layers by
// their links (`links`: master index, detail index): a box without master in the top
// layer, a box one layer below its lowest master (links forming a cycle broken at the box
// met first), each layer's boxes side by side in the order of their masters' places, a
// layer wider than `maxWidth` folded onto more rows.
std::vector<QPoint> ArrangeBoxes(const std::vector<QSize>& sizes,
                                 const std::vector<std::pair<int, int>>& links, int maxWidth);

}  // namespace sorbelin
