/*
 * Pure geometry helpers for the diagram: box heights, the points where links meet box sides, the
 * choice of sides for a link, the segments, chevrons and cardinality texts that draw it, the
 * diagram's extent and print scale, keyboard moves between boxes, and the automatic layered
 * arrangement. Nothing here keeps state; callers pass rectangles, sizes and link index pairs and
 * get points, indices or drawings back. PlaceLink's sides and rectangle are meant to be fed to
 * DrawingOfLink for the same ends.
 */
#include "admin/DiagramGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>

#include "framework/MxExceptions.h"

namespace sorbelin {

namespace {

// The outward direction of each side: right, down, left, up.
const QPoint kOutwards[kSideCount] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// Clamps each coordinate to the inclusive range left to left+width-1 (likewise vertically).
QPoint ClampInto(const QRect& rect, QPoint point) {
  // the rectangle's right and bottom edges themselves are outside it
  return {std::clamp(point.x(), rect.left(), rect.left() + rect.width() - 1),
          std::clamp(point.y(), rect.top(), rect.top() + rect.height() - 1)};
}

// Left of or above the anchor, as the side and the other end's position say, so that a
// text never lies across the line.
QPoint TextBeside(QPoint anchor, int side, QPoint other, int width, int fontHeight) {
  // Top and bottom anchors take the side away from the other end's x, so for a bottom anchor with
  // the other end further left the text goes left.
  bool left = side == 2 || ((side == 1 || side == 3) && other.x() < anchor.x());
  bool above = side == 3 || ((side == 0 || side == 2) && other.y() < anchor.y());
  return {left ? anchor.x() - width - 2 : anchor.x() + 2,
          above ? anchor.y() - fontHeight - 2 : anchor.y() + 2};
}

}  // namespace

// A box without lines has only the title area plus one unit; any lines add two more units besides
// their own height.
int BoxHeight(int lineCount) {
  int linesArea = lineCount > 0 ? kLineHeight * lineCount + 2 : 0;
  return kTitleAreaHeight + linesArea + 1;
}

// Spreads count anchors along the side around its middle, at most 20 units apart: a side 100 long
// with count 3 gives spacing min(20, 100/4) = 20, so slots 0, 1 and 2 sit at offsets 30, 50 and
// 70.
QPoint LinkAnchor(const QRect& box, int side, int slot, int count, bool extended) {
  if (side < 0 || side >= kSideCount) throw Exception("Index out of bounds");
  int length = side == 0 || side == 2 ? box.height() : box.width();
  int spacing = std::min(20, length / (count + 1));
  int offset = (slot - count / 2) * spacing + length / 2;
  QPoint point;
  switch (side) {
    // Right and bottom use width and height, left and top use -1, so every anchor lies one unit
    // outside the box.
    case 0:
      point = {box.width(), offset};
      break;
    case 1:
      point = {offset, box.height()};
      break;
    case 2:
      point = {-1, offset};
      break;
    default:
      point = {offset, -1};
      break;
  }
  point += box.topLeft();
  // The extended point is the bend where the line leaves the box perpendicular to its side.
  if (extended) point += kOutwards[side] * kLinkExtension;
  return point;
}

TLinkPlacement PlaceLink(const TLinkEnds& ends) {
  TLinkPlacement placement;
  int64_t best = -1;
  QPoint from, to;
  // Tries all 16 side pairs and keeps the pair whose unextended anchors are closest; on equal
  // rounded distances the earlier pair stays.
  for (int i = 0; i < kSideCount; ++i) {
    QPoint a = LinkAnchor(ends.MasterBox, i, ends.MasterSlot, ends.MasterCount, false);
    for (int j = 0; j < kSideCount; ++j) {
      QPoint b = LinkAnchor(ends.DetailBox, j, ends.DetailSlot, ends.DetailCount, false);
      QPoint d = b - a;
      auto distance = std::llround(std::sqrt(double(d.x()) * d.x() + double(d.y()) * d.y()));
      if (best >= 0 && distance >= best) continue;
      best = distance;
      placement.MasterSide = i;
      placement.DetailSide = j;
      from = a;
      to = b;
    }
  }
  int dx = std::abs(to.x() - from.x()), dy = std::abs(to.y() - from.y());
  // The control rectangle bounds both anchors with a 10-unit margin on each side; dx+21 covers the
  // inclusive span from min-10 to max+10.
  placement.Rect =
      QRect(std::min(from.x(), to.x()) - 10, std::min(from.y(), to.y()) - 10, dx + 21, dy + 21);
  return placement;
}

TLinkDrawing DrawingOfLink(const TLinkEnds& ends, const TLinkPlacement& placement, bool oneToMany,
                           const std::function<QPoint(QPoint)>& convert, int chevron,
                           int fontHeight, const std::function<int(const QString&)>& textWidth) {
  auto point = [&](const QRect& box, int side, int slot, int count, bool extended) {
    // Extended points may fall outside the placement rectangle, so every point is clamped into it
    // before conversion to the drawing surface.
    return convert(ClampInto(placement.Rect, LinkAnchor(box, side, slot, count, extended)));
  };
  TLinkDrawing drawing;
  drawing.A = point(ends.MasterBox, placement.MasterSide, ends.MasterSlot, ends.MasterCount, false);
  drawing.B = point(ends.MasterBox, placement.MasterSide, ends.MasterSlot, ends.MasterCount, true);
  drawing.C = point(ends.DetailBox, placement.DetailSide, ends.DetailSlot, ends.DetailCount, true);
  drawing.D = point(ends.DetailBox, placement.DetailSide, ends.DetailSlot, ends.DetailCount, false);
  // The line runs master anchor, master bend, detail bend, detail anchor: three segments.
  drawing.Lines = {{drawing.A, drawing.B}, {drawing.B, drawing.C}, {drawing.C, drawing.D}};

  // --- chevrons at the detail's end, pointing into its box ---
  QPoint outwards = kOutwards[placement.DetailSide];
  // A unit vector perpendicular to the outward one, e.g. (1,0) for the top side whose outward
  // vector is (0,-1).
  QPoint across(std::abs(outwards.y()), std::abs(outwards.x()));
  QPoint tip = drawing.D;
  for (int i = 0; i < (oneToMany ? 2 : 1); ++i) {
    // With detail side 3 each chevron spans from the tip to tip+(-chevron,-chevron) and
    // tip+(chevron,-chevron): a V opening away from the box with its point on the box.
    drawing.Lines.emplace_back(tip, tip + outwards * chevron - across * chevron);
    drawing.Lines.emplace_back(tip, tip + outwards * chevron + across * chevron);
    // A one-to-many link gets a second V, moved one chevron length outward from the first.
    tip += outwards * chevron;
  }

  // --- cardinalities ---
  QString master = "0,1", detail = oneToMany ? "0,N" : "0,1";
  // The master's text is placed by where the detail's end lies, and the detail's text by the
  // master's end.
  drawing.Texts.push_back(
      {TextBeside(drawing.A, placement.MasterSide, drawing.D, textWidth(master), fontHeight),
       master});
  drawing.Texts.push_back(
      {TextBeside(drawing.D, placement.DetailSide, drawing.A, textWidth(detail), fontHeight),
       detail});
  return drawing;
}

// The extent reaches 10 units beyond the furthest right and bottom edges, and is 10 by 10 for no
// rectangles.
QSize DiagramExtent(const std::vector<QRect>& rects) {
  int x = 10, y = 10;
  for (const QRect& rect : rects) {
    x = std::max(x, rect.left() + rect.width() + 10);
    y = std::max(y, rect.top() + rect.height() + 10);
  }
  return {x, y};
}

// The smaller ratio lets the whole extent fit both ways: totals 2000 by 1000 for an extent of 1000
// by 800 give min(2, 1.25) = 1.25.
double FitScale(int totalWidth, int totalHeight, int extentX, int extentY) {
  return std::min(double(totalWidth) / extentX, double(totalHeight) / extentY);
}

int NearestInDirection(const std::vector<QRect>& rects, int from, TDirection direction) {
  // An invalid starting index, like finding no box ahead, returns -1.
  if (from < 0 || from >= int(rects.size())) return -1;
  QPoint centre = rects[size_t(from)].center();
  int best = -1, bestOutside = -1;
  int64_t bestScore = 0, bestOutsideScore = 0;
  for (int i = 0; i < int(rects.size()); ++i) {
    if (i == from) continue;
    QPoint d = rects[size_t(i)].center() - centre;
    int along = 0, across = 0;
    switch (direction) {
      case TDirection::Right:
        along = d.x(), across = std::abs(d.y());
        break;
      case TDirection::Left:
        along = -d.x(), across = std::abs(d.y());
        break;
      case TDirection::Down:
        along = d.y(), across = std::abs(d.x());
        break;
      case TDirection::Up:
        along = -d.y(), across = std::abs(d.x());
        break;
    }
    // Only boxes whose centres lie strictly ahead of the starting centre count.
    if (along <= 0) continue;
    // a box straight ahead beats a nearer one far to the side
    int64_t score = int64_t(along) + 3 * int64_t(across);
    // Boxes within 45 degrees of the direction are preferred over every other: going right, a box
    // at (40, 50) is taken only when no box has across <= along. Equal scores keep the lower
    // index.
    if (across <= along) {
      if (best < 0 || score < bestScore) best = i, bestScore = score;
    } else if (bestOutside < 0 || score < bestOutsideScore) {
      bestOutside = i, bestOutsideScore = score;
    }
  }
  return best >= 0 ? best : bestOutside;
}

int NextInReadingOrder(const std::vector<QRect>& rects, int from, bool forward) {
  std::vector<int> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable sort by top, then left; boxes at the same corner keep their index order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const QRect &ra = rects[size_t(a)], &rb = rects[size_t(b)];
    return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
  });
  if (order.empty()) return -1;
  auto it = std::find(order.begin(), order.end(), from);
  // A starting index not among the boxes, such as -1, begins at the first box forward or the last
  // backward.
  if (it == order.end()) return forward ? order.front() : order.back();
  // Stepping past either end gives -1 rather than wrapping around.
  if (forward) return ++it == order.end() ? -1 : *it;
  return it == order.begin() ? -1 : *--it;
}

std::vector<QPoint> ArrangeBoxes(const std::vector<QSize>& sizes,
                                 const std::vector<std::pair<int, int>>& links, int maxWidth) {
  const int count = static_cast<int>(sizes.size());
  std::vector<std::vector<int>> details(sizes.size()), masters(sizes.size());
  for (const auto& [master, detail] : links) {
    // Out-of-range indices and self-links are skipped; a duplicate link is counted twice in both
    // lists and in waiting, and is also released twice.
    if (master < 0 || detail < 0 || master >= count || detail >= count || master == detail)
      continue;
    details[static_cast<size_t>(master)].push_back(detail);
    masters[static_cast<size_t>(detail)].push_back(master);
  }
  // --- layers: longest way down from the boxes without master (Kahn's order) ---
  std::vector<int> layer(sizes.size(), 0), waiting(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) waiting[i] = static_cast<int>(masters[i].size());
  std::vector<bool> placed(sizes.size(), false);
  std::vector<int> order, ready;
  order.reserve(sizes.size());
  // Seeded in reverse so popping from the back takes the lowest index first.
  for (int i = count - 1; i >= 0; --i)
    if (waiting[static_cast<size_t>(i)] == 0) ready.push_back(i);
  int nextUnplaced = 0;
  while (static_cast<int>(order.size()) < count) {
    if (ready.empty()) {
      // a cycle: the first box not placed yet goes below the masters placed so far
      while (placed[static_cast<size_t>(nextUnplaced)]) ++nextUnplaced;
      ready.push_back(nextUnplaced);
    }
    const int box = ready.back();
    ready.pop_back();
    // Skips a box pushed again after being forced out of a cycle.
    if (placed[static_cast<size_t>(box)]) continue;
    placed[static_cast<size_t>(box)] = true;
    order.push_back(box);
    for (int detail : details[static_cast<size_t>(box)]) {
      if (placed[static_cast<size_t>(detail)]) continue;  // a link closing a cycle
      int& below = layer[static_cast<size_t>(detail)];
      // Each detail ends up one layer below its deepest master along the order.
      below = std::max(below, layer[static_cast<size_t>(box)] + 1);
      if (--waiting[static_cast<size_t>(detail)] == 0) ready.push_back(detail);
    }
  }
  // --- a box goes down to just above its highest detail, so that its links span one
  // layer and pass under no box of a layer between (details first: reverse order) ---
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const auto box = static_cast<size_t>(*it);
    int highest = -1;
    for (int detail : details[box]) {
      const int below = layer[static_cast<size_t>(detail)];
      if (below > layer[box] && (highest < 0 || below < highest)) highest = below;
    }
    // A master at layer 0 with details at layers 2 and 3 moves to layer 1; a box whose details all
    // lie above or beside it stays put.
    if (highest > 0) layer[box] = std::max(layer[box], highest - 1);
  }
  // --- each layer ordered by the places of its neighbours (their mean): down by the
  // masters, up by the details, down again; a box without such neighbours keeps its place
  int layers = 0;
  for (int value : layer) layers = std::max(layers, value + 1);
  std::vector<std::vector<int>> rows(static_cast<size_t>(layers));
  std::vector<double> place(sizes.size(), 0);
  for (int i = 0; i < count; ++i)
    rows[static_cast<size_t>(layer[static_cast<size_t>(i)])].push_back(i);
  for (auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) place[static_cast<size_t>(row[i])] = double(i);
  auto sortRow = [&](std::vector<int>& row, const std::vector<std::vector<int>>& neighbours,
                     bool above) {
    std::vector<double> key(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
      const auto box = static_cast<size_t>(row[i]);
      double sum = 0;
      int known = 0;
      for (int other : neighbours[box]) {
        const int otherLayer = layer[static_cast<size_t>(other)];
        if (above ? otherLayer < layer[box] : otherLayer > layer[box]) {
          sum += place[static_cast<size_t>(other)];
          ++known;
        }
      }
      // The key is the mean place of the neighbours on the given side, e.g. masters at places 0
      // and 3 give 1.5; ties keep their order through the stable sort.
      key[i] = known ? sum / known : place[box];
    }
    std::vector<size_t> index(row.size());
    for (size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::stable_sort(index.begin(), index.end(),
                     [&key](size_t a, size_t b) { return key[a] < key[b]; });
    std::vector<int> sorted;
    sorted.reserve(row.size());
    for (size_t i : index) sorted.push_back(row[i]);
    row = std::move(sorted);
    for (size_t i = 0; i < row.size(); ++i) place[static_cast<size_t>(row[i])] = double(i);
  };
  // Three sweeps: masters top-down, details bottom-up, then masters top-down again.
  for (size_t r = 1; r < rows.size(); ++r) sortRow(rows[r], masters, true);
  for (size_t r = rows.size(); r-- > 1;) sortRow(rows[r - 1], details, false);
  for (size_t r = 1; r < rows.size(); ++r) sortRow(rows[r], masters, true);
  // --- positions: rows of boxes side by side, folded at the width ---
  std::vector<QPoint> corners(sizes.size());
  int y = kArrangeMargin;
  for (const auto& row : rows) {
    int x = kArrangeMargin, rowHeight = 0;
    for (int box : row) {
      const QSize& size = sizes[static_cast<size_t>(box)];
      // Folds onto a new line only after the first box of a line, so a box wider than maxWidth
      // still gets a line of its own.
      if (x > kArrangeMargin && x + size.width() > maxWidth) {
        x = kArrangeMargin;
        y += rowHeight + kArrangeGapY;
        rowHeight = 0;
      }
      corners[static_cast<size_t>(box)] = QPoint(x, y);
      x += size.width() + kArrangeGapX;
      rowHeight = std::max(rowHeight, size.height());
    }
    // Each layer starts on a new line; a layer left empty by the pull-down adds no gap.
    if (!row.empty()) y += rowHeight + kArrangeGapY;
  }
  return corners;
}

}  // namespace sorbelin
