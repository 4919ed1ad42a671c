// The data model diagram as an administrator meets it: boxes where the model says, in
// their three display modes, links attached to the nearest sides with their end marks,
// the selection with its master, boxes moved by their titles, links made by dragging
// from one box to another, the model's changes followed, and the diagram laid out on
// pages. The geometry behind the drawing is checked directly, the rest through the
// mouse on the demo model or small models built in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "admin/Diagram.h"
#include "admin/DiagramGeometry.h"
#include "datamodel/MxDm.h"
#include "framework/MxExceptions.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/windows/WindowTestSupport.h"

namespace sorbelin::testing {
namespace {

// ---------------------------------------------------------------- geometry

TEST(DiagramGeometryTest, BoxHeightFollowsTheLines) {
  struct Case {
    int lines, height;
  } cases[] = {{0, 22}, {1, 37}, {5, 89}, {10, 154}};
  for (const Case& c : cases) EXPECT_EQ(BoxHeight(c.lines), c.height) << c.lines << " lines";
}

TEST(DiagramGeometryTest, AnchorsShareASideAroundItsMiddle) {
  // a box 100 high with one incoming and two outgoing links: three slots 20 apart
  QRect box(300, 200, 200, 100);
  struct Case {
    int side, slot;
    bool extended;
    QPoint anchor;
  } cases[] = {
      {0, 0, false, {500, 230}},
      {0, 1, false, {500, 250}},
      {0, 2, false, {500, 270}},
      {2, 0, false, {299, 230}},
      {2, 2, true, {279, 270}},
      {0, 1, true, {520, 250}},
      // along the 200-wide sides the spacing stops at 20
      {1, 0, false, {380, 300}},
      {3, 2, false, {420, 199}},
      {3, 1, true, {400, 179}},
      {1, 1, true, {400, 320}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinkAnchor(box, c.side, c.slot, 3, c.extended), c.anchor)
        << "side " << c.side << " slot " << c.slot;
  // a short side brings the slots closer: 22 high, two links, 22 div 3 = 7
  EXPECT_EQ(LinkAnchor(QRect(0, 0, 200, 22), 0, 0, 2, false), QPoint(200, 4));
  EXPECT_THROW(LinkAnchor(box, 4, 0, 1, false), Exception);
}

TEST(DiagramGeometryTest, LinksJoinTheNearestSides) {
  struct Case {
    const char* what;
    QRect master, detail;
    int masterSide, detailSide;
  } cases[] = {
      {"master left of its detail", {20, 20, 200, 22}, {400, 20, 200, 22}, 0, 2},
      {"master right of its detail", {400, 20, 200, 22}, {20, 20, 200, 22}, 2, 0},
      {"master above its detail", {20, 20, 200, 22}, {20, 200, 200, 22}, 1, 3},
      {"master below its detail", {20, 200, 200, 22}, {20, 20, 200, 22}, 3, 1},
  };
  TLinkEnds ends;
  for (const Case& c : cases) {
    ends.MasterBox = c.master;
    ends.DetailBox = c.detail;
    TLinkPlacement placement = PlaceLink(ends);
    EXPECT_EQ(placement.MasterSide, c.masterSide) << c.what;
    EXPECT_EQ(placement.DetailSide, c.detailSide) << c.what;
  }
  // the control spans both anchors, 10 beyond each: (220, 31) and (399, 31)
  ends.MasterBox = {20, 20, 200, 22};
  ends.DetailBox = {400, 20, 200, 22};
  EXPECT_EQ(PlaceLink(ends).Rect, QRect(210, 21, 179 + 21, 21));
}

TEST(DiagramGeometryTest, OneToManyEndsInTwoChevronsAndZeroN) {
  TLinkEnds ends;
  ends.MasterBox = {20, 20, 200, 22};
  ends.DetailBox = {400, 20, 200, 22};
  TLinkPlacement placement = PlaceLink(ends);
  auto same = [](QPoint point) { return point; };
  auto width = [](const QString& text) { return int(text.size()) * 6; };
  struct Case {
    bool oneToMany;
    size_t strokes;
    const char* detailText;
  } cases[] = {{false, 3 + 2, "0,1"}, {true, 3 + 4, "0,N"}};
  for (const Case& c : cases) {
    TLinkDrawing drawing = DrawingOfLink(ends, placement, c.oneToMany, same, 5, 10, width);
    EXPECT_EQ(drawing.A, QPoint(220, 31));
    EXPECT_EQ(drawing.D, QPoint(399, 31));
    // B and C are 20 outwards, kept inside the control's rectangle (210..409)
    EXPECT_EQ(drawing.B, QPoint(240, 31));
    EXPECT_EQ(drawing.C, QPoint(379, 31));
    ASSERT_EQ(drawing.Lines.size(), c.strokes);
    EXPECT_EQ(drawing.Lines[1], QLine(drawing.B, drawing.C));
    // the detail's left side: the chevron opens to the left of D
    EXPECT_EQ(drawing.Lines[3], QLine(QPoint(399, 31), QPoint(394, 26)));
    EXPECT_EQ(drawing.Lines[4], QLine(QPoint(399, 31), QPoint(394, 36)));
    if (c.oneToMany) {
      EXPECT_EQ(drawing.Lines[5], QLine(QPoint(394, 31), QPoint(389, 26)));
      EXPECT_EQ(drawing.Lines[6], QLine(QPoint(394, 31), QPoint(389, 36)));
    }
    ASSERT_EQ(drawing.Texts.size(), 2u);
    EXPECT_EQ(drawing.Texts[0].Text, "0,1");
    EXPECT_EQ(drawing.Texts[1].Text, c.detailText);
    // right of and below A on the master's right side; left of D on the detail's left
    EXPECT_EQ(drawing.Texts[0].TopLeft, QPoint(222, 33));
    EXPECT_EQ(drawing.Texts[1].TopLeft, QPoint(399 - 18 - 2, 33));
  }
}

TEST(DiagramGeometryTest, TextsGoAwayFromTheOtherEnd) {
  // a detail above and a little right of its master: top side to bottom side
  TLinkEnds ends;
  ends.MasterBox = {20, 300, 200, 22};
  ends.DetailBox = {60, 20, 200, 22};
  TLinkPlacement placement = PlaceLink(ends);
  ASSERT_EQ(placement.MasterSide, 3);
  ASSERT_EQ(placement.DetailSide, 1);
  TLinkDrawing drawing = DrawingOfLink(
      ends, placement, false, [](QPoint p) { return p; }, 5, 10, [](const QString&) { return 12; });
  // top side: above A, right of it as D lies right; bottom side: below D, left of it
  EXPECT_EQ(drawing.Texts[0].TopLeft, drawing.A + QPoint(2, -10 - 2));
  EXPECT_EQ(drawing.Texts[1].TopLeft, drawing.D + QPoint(-12 - 2, 2));
}

TEST(DiagramGeometryTest, LayoutFitsTheExtentOnThePages) {
  // the rightmost box ends at 590, the lowest at 390
  QSize extent = DiagramExtent({{20, 20, 200, 22}, {390, 100, 200, 22}, {40, 300, 200, 90}});
  EXPECT_EQ(extent, QSize(600, 400));
  EXPECT_DOUBLE_EQ(FitScale(3000, 4000, extent.width(), extent.height()), 5.0);
  EXPECT_EQ(DiagramExtent({}), QSize(10, 10));
}

// Every pair of boxes apart; "where" names the case in a failure.
void ExpectApart(const std::vector<QSize>& sizes, const std::vector<QPoint>& corners,
                 const std::string& where) {
  ASSERT_EQ(corners.size(), sizes.size()) << where;
  for (size_t i = 0; i < sizes.size(); ++i)
    for (size_t j = i + 1; j < sizes.size(); ++j)
      ASSERT_FALSE(QRect(corners[i], sizes[i]).intersects(QRect(corners[j], sizes[j])))
          << where << ": boxes " << i << " and " << j << " overlap";
}

TEST(DiagramGeometryTest, ArrangedBoxesStandInLayersMastersAboveTheirDetails) {
  using TLinks = std::vector<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<int> heights;  // one box per height, 200 wide
    TLinks links;              // master, detail
    int maxWidth;
    std::vector<int> rowOf;  // the expected order of the rows from the top (0, 1, ...)
  } cases[] = {
      // 0 is master of 1 and 2, 2 of 3; 4 is a second master of 3, just above it
      {"two masters",
       {50, 80, 40, 60, 30},
       {{0, 1}, {0, 2}, {2, 3}, {4, 3}},
       2000,
       {0, 1, 1, 2, 1}},
      // 5 is a master of 0 and of 3: it stays above 0
      {"a master above its highest detail",
       {40, 40, 40, 40, 40, 40},
       {{0, 1}, {1, 2}, {2, 3}, {5, 0}, {5, 3}, {4, 3}},
       2000,
       {1, 2, 3, 4, 3, 0}},
      {"no links: one row", {50, 50, 50}, {}, 2000, {0, 0, 0}},
      {"no links, folded at the width", {50, 70, 50}, {}, 500, {0, 0, 1}},
      // 0 <-> 1 loop; 2 below 1; a link to itself is no layer
      {"a cycle and a self-link",
       {40, 40, 40, 40},
       {{0, 1}, {1, 0}, {1, 2}, {3, 3}},
       2000,
       {0, 1, 2, 0}},
      {"links out of range are ignored", {40, 40}, {{0, 7}, {-1, 1}}, 2000, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<QSize> sizes;
    for (int height : c.heights) sizes.emplace_back(kBoxWidth, height);
    std::vector<QPoint> corners = ArrangeBoxes(sizes, c.links, c.maxWidth);
    ExpectApart(sizes, corners, c.what);
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_GE(corners[i].x(), kArrangeMargin) << c.what << ", box " << i;
      EXPECT_LE(corners[i].x() + kBoxWidth, std::max(c.maxWidth, kArrangeMargin + kBoxWidth))
          << c.what << ", box " << i;
      for (size_t j = 0; j < sizes.size(); ++j) {
        if (c.rowOf[i] < c.rowOf[j]) {
          EXPECT_LE(corners[i].y() + sizes[i].height() + kArrangeGapY, corners[j].y())
              << c.what << ": box " << i << " above box " << j;
        }
        if (c.rowOf[i] == c.rowOf[j]) {
          EXPECT_EQ(corners[i].y(), corners[j].y()) << c.what;
        }
      }
    }
  }
}

TEST(DiagramGeometryTest, ADetailStandsUnderItsMastersSide) {
  // masters 0 and 1 side by side; 3 is 0's detail, 2 is 1's: 3 comes first in its layer
  std::vector<QSize> sizes(4, QSize(kBoxWidth, 40));
  std::vector<QPoint> corners = ArrangeBoxes(sizes, {{1, 2}, {0, 3}}, 2000);
  EXPECT_LT(corners[0].x(), corners[1].x());
  EXPECT_LT(corners[3].x(), corners[2].x());
}

TEST(DiagramGeometryTest, AThousandBoxesAreArrangedApart) {
  // shaped like a big site's model: each table the detail of one to three earlier ones
  const int count = 1000;
  std::vector<QSize> sizes;
  std::vector<std::pair<int, int>> links;
  unsigned seed = 12345;
  auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int i = 0; i < count; ++i) {
    sizes.emplace_back(kBoxWidth, BoxHeight(static_cast<int>(next(21))));
    if (i == 0) continue;
    for (unsigned m = next(3) + 1; m > 0; --m)
      links.emplace_back(static_cast<int>(next(static_cast<unsigned>(i))), i);
  }
  std::vector<QPoint> corners = ArrangeBoxes(sizes, links, 1920);
  ExpectApart(sizes, corners, "1000 boxes");
  for (const auto& [master, detail] : links)
    ASSERT_LT(corners[static_cast<size_t>(master)].y(), corners[static_cast<size_t>(detail)].y())
        << master << " above " << detail;
}

TEST(DiagramGeometryTest, KeysMoveToTheNearestBoxThatWay) {
  //   0 (20,20)      1 (400,20)
  //   2 (20,200)               3 (700,260)
  std::vector<QRect> boxes = {
      {20, 20, 200, 22}, {400, 20, 200, 22}, {20, 200, 200, 22}, {700, 260, 200, 22}};
  struct Case {
    int from;
    TDirection direction;
    int to;
  } cases[] = {
      {0, TDirection::Right, 1}, {0, TDirection::Down, 2},  {0, TDirection::Left, -1},
      {1, TDirection::Left, 0},  {2, TDirection::Right, 3}, {2, TDirection::Up, 0},
      {3, TDirection::Up, 1},    {1, TDirection::Down, 3},  {3, TDirection::Down, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearestInDirection(boxes, c.from, c.direction), c.to) << "from " << c.from;
  EXPECT_EQ(NextInReadingOrder(boxes, -1, true), 0);
  EXPECT_EQ(NextInReadingOrder(boxes, 1, true), 2);
  EXPECT_EQ(NextInReadingOrder(boxes, 3, true), -1);
  EXPECT_EQ(NextInReadingOrder(boxes, 2, false), 1);
}

// ---------------------------------------------------------------- the diagram

class DiagramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.resize(900, 600);
    graph.show();
  }

  // Three tables A (5 fields), B (2 fields and an entity), C (1 field) at known places,
  // and the links A -> B (one to many) and A -> C.
  static std::unique_ptr<TMxDataModel> SmallModel() {
    auto model = std::make_unique<TMxDataModel>();
    TMxTable* a = AddTestTable(*model, 1, "A", "DB", {{"F1"}, {"F2"}, {"F3"}, {"F4"}, {"F5"}});
    TMxTable* b = AddTestTable(*model, 2, "B", "DB", {{"G1", "Code"}, {"G2", "Libellé"}});
    TMxTable* c = AddTestTable(*model, 3, "C", "DB", {{"H1"}});
    a->FullName = "Table A";
    b->FullName = "Table B";
    AddTestEntity(*b, 1, "Articles", {"G2", "G1"});
    Position(*a, 20, 20, 1);
    Position(*b, 400, 20, 0);
    Position(*c, 400, 300, 1);
    AddTestLink(*model, 1, 2, "F1", "G1")->LinkType = ltOneToMany;
    AddTestLink(*model, 1, 3, "F2", "H1");
    model->SetModified(false);
    return model;
  }
  static void Position(TMxTable& table, int x, int y, int mode) {
    table.DesignX = x;
    table.DesignY = y;
    table.DesignMode = mode;
  }
  // A table added to the shown model as the model's operations add one: made whole, then
  // announced to the list, then changed.
  TMxTable* AddShownTable(int id, const std::string& name, int x, int y, int mode,
                          std::initializer_list<std::string> fields = {}) {
    TMxTableList& tables = *graph.Model()->Tables;
    auto* table = new TMxTable(&tables);  // appended without notice
    table->SetId(id);
    table->SetName(name);
    table->FullName = "Table " + name;
    for (const std::string& field : fields) table->Fields->Add()->SetName(field);
    Position(*table, x, y, mode);
    tables.NotifyAdd(table);
    table->Changed();
    return table;
  }

  TGraphTable& BoxOf(int tableId) {
    TGraphTable* box = graph.TableBoxOf(graph.Model()->Tables->FindById(tableId));
    if (!box) throw std::runtime_error("no box");
    return *box;
  }
  static QPoint TitleOf(const TGraphTable& box) { return box.Rect().topLeft() + QPoint(100, 10); }
  static QPoint LinesOf(const TGraphTable& box) { return box.Rect().topLeft() + QPoint(100, 30); }
  static QPoint ModeButtonOf(const TGraphTable& box) {
    return box.Rect().topLeft() + QPoint(12, 10);
  }

  // A button pressed, moved or released at a point of the diagram.
  void Mouse(QEvent::Type type, QPoint scenePoint, Qt::MouseButton button,
             Qt::MouseButtons buttons) {
    QPointF local = graph.mapFromScene(QPointF(scenePoint));
    QMouseEvent event(type, local, graph.viewport()->mapToGlobal(local), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(graph.viewport(), &event);
  }
  void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, from, button, button);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, button);
    Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, at, button, button);
    Mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&graph, &press);
  }

  TGraph graph;
};

TEST_F(DiagramTest, BoxesWithoutPositionGoInARowBelowTheOthers) {
  auto model = std::make_unique<TMxDataModel>();
  AddTestTable(*model, 1, "FIRST", "DB", {{"A"}});
  // many lines: the new row goes below its real height
  Position(*AddTestTable(*model, 2, "SECOND", "DB", {{"B1"}, {"B2"}, {"B3"}, {"B4"}, {"B5"}}), 500,
           60, 1);
  AddTestTable(*model, 3, "THIRD", "DB", {{"C"}});
  // a box without position only on one axis keeps the other
  Position(*AddTestTable(*model, 4, "FOURTH", "DB", {{"D"}}), 700, 0, 1);
  graph.SetModel(std::move(model));
  const QRect second = BoxOf(2).Rect();
  const int row = second.top() + second.height() + kArrangeGapY;
  struct Case {
    int id;
    QPoint at;
  } cases[] = {{1, {kArrangeMargin, row}},
               {2, {500, 60}},
               {3, {kArrangeMargin + kBoxWidth + kArrangeGapX, row}},
               {4, {700, kArrangeMargin}}};
  for (const Case& c : cases) {
    EXPECT_EQ(BoxOf(c.id).Rect().topLeft(), c.at) << "table " << c.id;
    const TMxTable& table = *BoxOf(c.id).Table();
    EXPECT_EQ(QPoint(table.DesignX, table.DesignY), c.at) << "recorded for table " << c.id;
  }
}

TEST_F(DiagramTest, ArrangingPutsMastersAboveDetailsWithoutOverlap) {
  graph.SetModel(SmallModel());
  // D on top of A, a detail of both B and C
  AddShownTable(4, "D", 30, 30, 1, {"K1", "K2"});
  AddTestLink(*graph.Model(), 2, 4, "G1", "K1")->Changed();  // made, then announced
  AddTestLink(*graph.Model(), 3, 4, "H1", "K2")->Changed();
  graph.Model()->SetModified(false);
  graph.Arrange();
  std::vector<QRect> rects;
  for (int id = 1; id <= 4; ++id) rects.push_back(BoxOf(id).Rect());
  for (size_t i = 0; i < rects.size(); ++i)
    for (size_t j = i + 1; j < rects.size(); ++j)
      EXPECT_FALSE(rects[i].intersects(rects[j])) << "tables " << i + 1 << " and " << j + 1;
  auto bottom = [](const QRect& rect) { return rect.top() + rect.height(); };
  EXPECT_LT(bottom(rects[0]), rects[1].top()) << "A above B";
  EXPECT_LT(bottom(rects[0]), rects[2].top()) << "A above C";
  EXPECT_LT(bottom(rects[1]), rects[3].top()) << "B above D";
  EXPECT_LT(bottom(rects[2]), rects[3].top()) << "C above D";
  EXPECT_EQ(BoxOf(4).IncomingLinks().size(), 2u);
  EXPECT_EQ(QPoint(BoxOf(4).Table()->DesignX, BoxOf(4).Table()->DesignY), rects[3].topLeft());
  EXPECT_TRUE(graph.Model()->Modified());
  // arranged already: nothing moves, nothing to save
  graph.Model()->SetModified(false);
  graph.Arrange();
  EXPECT_FALSE(graph.Model()->Modified());
}

TEST_F(DiagramTest, ModesShowTitleAndLinesAndSizeTheBox) {
  graph.SetModel(SmallModel());
  TGraphTable& a = BoxOf(1);
  TGraphTable& b = BoxOf(2);
  EXPECT_EQ(a.Mode(), 1);
  EXPECT_EQ(a.Rect().size(), QSize(200, 89));
  EXPECT_EQ(a.Title(), "[A]");
  EXPECT_EQ(a.Lines(), (std::vector<std::string>{" F1", " F2", " F3", " F4", " F5"}));
  EXPECT_EQ(b.Mode(), 0);
  EXPECT_EQ(b.Rect().size(), QSize(200, 22));
  EXPECT_EQ(b.Title(), "Table B");
  EXPECT_TRUE(b.Lines().empty());

  // the mode button goes 0 -> 1 -> 2 -> 0, each change recorded in the table
  struct Step {
    int mode;
    std::string title;
    std::vector<std::string> lines;
  } steps[] = {
      {1, "[B]", {" G1", " G2"}},
      {2, "Table B", {"Articles", "Libellé", "Code"}},
      {0, "Table B", {}},
  };
  for (const Step& step : steps) {
    graph.Model()->SetModified(false);
    Click(ModeButtonOf(b));
    EXPECT_EQ(b.Mode(), step.mode);
    EXPECT_EQ(b.Table()->DesignMode, step.mode);
    EXPECT_TRUE(graph.Model()->Modified());
    EXPECT_EQ(b.Title(), step.title);
    EXPECT_EQ(b.Lines(), step.lines);
    EXPECT_EQ(b.Rect().height(), BoxHeight(int(step.lines.size())));
  }
  // the mode button is no part of the title: it selected nothing
  EXPECT_EQ(graph.SelectedTable(), nullptr);
}

TEST_F(DiagramTest, MovingABoxRecordsItsPlaceAndFollowsWithItsLinks) {
  graph.SetModel(SmallModel());
  TGraphTable& c = BoxOf(3);
  TGraphLink& link = *c.IncomingLink();
  QRect before = link.Rect();
  Drag(TitleOf(c), TitleOf(c) + QPoint(50, -40));
  EXPECT_EQ(c.Rect().topLeft(), QPoint(450, 260));
  EXPECT_EQ(QPoint(c.Table()->DesignX, c.Table()->DesignY), QPoint(450, 260));
  EXPECT_TRUE(graph.Model()->Modified());
  EXPECT_NE(link.Rect(), before);
  EXPECT_EQ(link.Rect(), PlaceLink({BoxOf(1).Rect(), c.Rect(), 1, 2, 0, 1}).Rect);

  // against the left edge the box stays at its last non-zero left coordinate
  Mouse(QEvent::MouseButtonPress, TitleOf(c), Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, TitleOf(c) - QPoint(449, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(c.Rect().left(), 1);
  Mouse(QEvent::MouseMove, TitleOf(c) - QPoint(1000, 0), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, TitleOf(c) - QPoint(1000, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(c.Rect().topLeft(), QPoint(1, 260));
  EXPECT_EQ(c.Table()->DesignX, 1);
}

TEST_F(DiagramTest, AnchorsAndSidesOnTheBoxes) {
  graph.SetModel(SmallModel());
  TGraphTable& a = BoxOf(1);
  ASSERT_EQ(a.OutgoingLinks().size(), 2u);
  TGraphLink& toB = *a.OutgoingLinks()[0];
  TGraphLink& toC = *a.OutgoingLinks()[1];
  EXPECT_EQ(toB.MasterBox(), &a);
  EXPECT_EQ(toB.DetailBox(), &BoxOf(2));
  EXPECT_EQ(BoxOf(2).IncomingLink(), &toB);
  EXPECT_EQ(toC.DetailBox(), &BoxOf(3));
  EXPECT_EQ(BoxOf(3).IncomingLink(), &toC);
  // B sits right of A on the same row: right side to left side
  EXPECT_EQ(toB.MasterSide(), 0);
  EXPECT_EQ(toB.DetailSide(), 2);
  // two outgoing links on A's 89-high right side: 20 apart around 44
  EXPECT_EQ(LinkAnchor(a.Rect(), 0, 0, 2, false), QPoint(220, 20 + 24));
  EXPECT_EQ(toB.Rect().top(), std::min(20 + 24, 20 + 11) - 10);
  // a master for A gives it a third slot: its links move down by one
  AddShownTable(4, "D", 20, 400, 0);
  TMxLink* toA = graph.Model()->TLinks->Add();
  toA->Master = 4;
  toA->Detail = 1;
  toA->Changed();
  EXPECT_EQ(a.IncomingLink()->Link(), toA);
  EXPECT_EQ(a.IncomingLink()->MasterSide(), 3);
  EXPECT_EQ(a.IncomingLink()->DetailSide(), 1);
  EXPECT_EQ(toB.Rect(), PlaceLink({a.Rect(), BoxOf(2).Rect(), 1, 3, 0, 1}).Rect);
}

// The messages of a test, with the status line's texts.
class TStatusRecording : public TRecordingMessages {
 public:
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  std::vector<std::string> statuses;
};

TEST_F(DiagramTest, SelectingADetailHighlightsItsMasterAndTheirLink) {
  graph.SetModel(SmallModel());
  TStatusRecording messages;
  TGraphTable& a = BoxOf(1);
  TGraphTable& b = BoxOf(2);
  TGraphTable& c = BoxOf(3);
  Click(TitleOf(b));
  EXPECT_EQ(graph.SelectedTable(), &b);
  EXPECT_EQ(graph.SelectedLink(), b.IncomingLink());
  EXPECT_TRUE(b.Selected());
  EXPECT_TRUE(a.Selected());
  EXPECT_FALSE(c.Selected());
  EXPECT_TRUE(b.IncomingLink()->Selected());
  EXPECT_FALSE(c.IncomingLink()->Selected());

  // another detail of the same master: the first link goes back to grey
  Click(LinesOf(c));
  EXPECT_EQ(graph.SelectedTable(), &c);
  EXPECT_FALSE(b.Selected());
  EXPECT_TRUE(a.Selected());
  EXPECT_FALSE(b.IncomingLink()->Selected());
  EXPECT_TRUE(c.IncomingLink()->Selected());

  // a table without master highlights only itself; the bare surface keeps the selection
  Click(TitleOf(a));
  EXPECT_TRUE(a.Selected());
  EXPECT_FALSE(c.Selected());
  EXPECT_EQ(graph.SelectedLink(), nullptr);
  Click(QPoint(800, 500));
  EXPECT_EQ(graph.SelectedTable(), &a);
  EXPECT_TRUE(messages.statuses.empty());
  // selecting nothing also empties the status line
  graph.SelectTable(nullptr);
  EXPECT_FALSE(a.Selected());
  EXPECT_EQ(messages.statuses, std::vector<std::string>{""});
}

TEST_F(DiagramTest, KeysMoveTheSelectionBetweenBoxes) {
  graph.SetModel(SmallModel());
  graph.setFocus();
  Key(Qt::Key_Right);  // nothing selected: the first box in reading order
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(1));
  Key(Qt::Key_Right);
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(2));
  Key(Qt::Key_Down);
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(3));
  Key(Qt::Key_Return);  // nothing special
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(3));
  Key(Qt::Key_Left);  // A is that way, above
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(1));
  Key(Qt::Key_Tab);
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(2));
  Key(Qt::Key_Space);  // B's mode button: 0 -> 1
  EXPECT_EQ(BoxOf(2).Mode(), 1);
  EXPECT_EQ(BoxOf(2).Table()->DesignMode, 1);
  EXPECT_TRUE(graph.Model()->Modified());
  Key(Qt::Key_Backtab);
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(1));
}

// Who answers the link editor's call during a test, and what it saw.
class LinkEditorScope {
 public:
  LinkEditorScope(TGraph& graph, std::optional<bool> answer) : graph_(graph) {
    if (answer)
      graph_.SetLinkEditor([this, keep = *answer](TGraphLink& link) {
        masters.push_back(link.MasterBox());
        details.push_back(link.DetailBox());
        return keep;
      });
  }
  // the editor answers into this scope: it goes with it
  ~LinkEditorScope() { graph_.SetLinkEditor(nullptr); }
  std::vector<TGraphTable*> masters, details;

 private:
  TGraph& graph_;
};

TEST_F(DiagramTest, DraggingFromOneBoxToAnotherMakesALinkTheEditorKeeps) {
  struct Case {
    const char* what;
    std::optional<bool> editor;
    bool kept;
  } cases[] = {{"the editor accepts", true, true},
               {"the editor refuses", false, false},
               {"no editor", std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    graph.SetModel(SmallModel());
    LinkEditorScope editor(graph, c.editor);
    TRecordingMessages messages;
    TGraphTable& source = BoxOf(3);  // C becomes the master of D
    AddShownTable(4, "D", 700, 300, 1, {"K"});
    graph.Model()->SetModified(false);
    Drag(LinesOf(source), LinesOf(BoxOf(4)));
    EXPECT_EQ(graph.Model()->TLinks->Count(), c.kept ? 3 : 2);
    EXPECT_EQ(graph.LinkCount(), c.kept ? 3 : 2);
    EXPECT_EQ(graph.Model()->Modified(), c.kept);
    EXPECT_TRUE(messages.warnings.empty());
    if (c.editor) {
      EXPECT_EQ(editor.masters, std::vector<TGraphTable*>{&source});
      EXPECT_EQ(editor.details, std::vector<TGraphTable*>{&BoxOf(4)});
    }
    if (c.kept) {
      TMxLink* link = graph.Model()->TLinks->Last();
      EXPECT_EQ(link->Master, 3);
      EXPECT_EQ(link->Detail, 4);
      EXPECT_EQ(BoxOf(4).IncomingLink()->Link(), link);
    } else {
      EXPECT_EQ(BoxOf(4).IncomingLink(), nullptr);
    }
  }
}

TEST_F(DiagramTest, ASecondMasterIsDrawnAndShownWithTheFirst) {
  graph.SetModel(SmallModel());
  LinkEditorScope editor(graph, true);
  TRecordingMessages messages;
  TGraphTable& a = BoxOf(1);
  TGraphTable& b = BoxOf(2);
  TGraphTable& c = BoxOf(3);
  Drag(LinesOf(c), TitleOf(b));  // B, the detail of A, becomes a detail of C too
  EXPECT_TRUE(messages.warnings.empty());
  ASSERT_EQ(graph.Model()->TLinks->Count(), 3);
  TMxLink* link = graph.Model()->TLinks->Last();
  EXPECT_EQ(link->Master, 3);
  EXPECT_EQ(link->Detail, 2);
  ASSERT_EQ(b.IncomingLinks().size(), 2u);
  EXPECT_EQ(b.IncomingLinks()[0]->MasterBox(), &a);
  EXPECT_EQ(b.IncomingLinks()[1]->MasterBox(), &c);
  EXPECT_EQ(b.IncomingLinks()[1]->Link(), link);
  // both lines reach B at anchors of their own
  EXPECT_FALSE(b.IncomingLinks()[1]->Rect().isEmpty());
  EXPECT_NE(b.IncomingLinks()[0]->Rect(), b.IncomingLinks()[1]->Rect());
  // the selection shows both masters; the link from the first is selected
  Click(TitleOf(b));
  EXPECT_TRUE(a.Selected());
  EXPECT_TRUE(c.Selected());
  EXPECT_EQ(graph.SelectedLink(), b.IncomingLinks()[0]);
  // the model forgets one: the other stays
  graph.Model()->TLinks->Items(0)->Free();
  ASSERT_EQ(b.IncomingLinks().size(), 1u);
  EXPECT_EQ(b.IncomingLink()->MasterBox(), &c);
}

TEST_F(DiagramTest, ALinkBetweenLinkedTablesOrToItselfIsRefusedWithItsReason) {
  graph.SetModel(SmallModel());
  LinkEditorScope editor(graph, true);
  struct Case {
    const char* what;
    int from, to;
    const char* message;
  } cases[] = {
      {"B's master is A already", 2, 1,
       "Ne peut lier Table B à Table A:\rTable A est déjà le maître de Table B : deux tables "
       "ne se lient que dans un sens"},
      {"A is B's master already", 1, 2, "Ne peut lier Table A à Table B:\rLe lien existe déjà"},
      {"A to itself", 1, 1,
       "Ne peut lier Table A à Table A:\rUne table ne peut pas être liée à elle-même : les "
       "liens d'une table à elle-même ne sont pas pris en charge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRecordingMessages messages;
    if (BoxOf(c.from).Mode() == 0) Click(ModeButtonOf(BoxOf(c.from)));  // a lines area
    Drag(LinesOf(BoxOf(c.from)), TitleOf(BoxOf(c.to)));
    EXPECT_EQ(messages.warnings, std::vector<std::string>{c.message});
    EXPECT_EQ(graph.Model()->TLinks->Count(), 2);
    EXPECT_TRUE(editor.masters.empty());
  }
}

TEST_F(DiagramTest, AnEditorsErrorIsShownAndTheLinkGoes) {
  graph.SetModel(SmallModel());
  AddShownTable(4, "D", 700, 300, 1, {"K"});
  graph.SetLinkEditor([](TGraphLink&) -> bool { throw Exception("Champ K inconnu"); });
  TRecordingMessages messages;
  Drag(LinesOf(BoxOf(3)), LinesOf(BoxOf(4)));
  EXPECT_EQ(messages.warnings,
            std::vector<std::string>{"Ne peut lier C à Table D:\rChamp K inconnu"});
  EXPECT_EQ(graph.Model()->TLinks->Count(), 2);
  EXPECT_EQ(graph.LinkCount(), 2);
  EXPECT_EQ(BoxOf(4).IncomingLink(), nullptr);
}

TEST_F(DiagramTest, DroppingOnNothingOrBarelyMovingDoesNothing) {
  graph.SetModel(SmallModel());
  LinkEditorScope editor(graph, true);
  TRecordingMessages messages;
  TGraphTable& a = BoxOf(1);
  QPoint cases[] = {{800, 550}, LinesOf(a) + QPoint(2, 3)};
  for (QPoint drop : cases) {
    Drag(LinesOf(a), drop);
    EXPECT_EQ(graph.Model()->TLinks->Count(), 2);
  }
  EXPECT_TRUE(messages.warnings.empty());
  EXPECT_TRUE(editor.masters.empty());
  EXPECT_FALSE(graph.Model()->Modified());
}

TEST_F(DiagramTest, TheRightButtonOpensTheMenuOfTheTitleOrOfTheSurface) {
  graph.SetModel(SmallModel());
  QMenu tableMenu, surfaceMenu;
  tableMenu.addAction("table");
  surfaceMenu.addAction("surface");
  graph.SetTablePopup(&tableMenu);
  graph.SetAllTablesPopup(&surfaceMenu);
  struct Case {
    const char* what;
    QPoint at;
    QMenu* opened;
  } cases[] = {{"lines area", LinesOf(BoxOf(1)), nullptr},
               {"title", TitleOf(BoxOf(3)), &tableMenu},
               {"bare surface", {800, 550}, &surfaceMenu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(c.at, Qt::RightButton);
    EXPECT_EQ(tableMenu.isVisible(), c.opened == &tableMenu);
    EXPECT_EQ(surfaceMenu.isVisible(), c.opened == &surfaceMenu);
    tableMenu.hide();
    surfaceMenu.hide();
  }
  // the right button selects the box under it
  EXPECT_EQ(graph.SelectedTable(), &BoxOf(3));
}

TEST_F(DiagramTest, FollowsTheModelsChanges) {
  graph.SetModel(SmallModel());
  int resyncs = 0;
  QObject counter;  // the connection ends with the test, before the diagram
  QObject::connect(&graph, &TGraph::Resynced, &counter, [&resyncs] { ++resyncs; });
  TMxDataModel& model = *graph.Model();
  ASSERT_EQ(graph.BoxCount(), 3);
  ASSERT_EQ(graph.LinkCount(), 2);

  // a table added gets a box that its first change fills and places, below the others
  auto* d = new TMxTable(model.Tables.get());
  d->SetId(4);
  d->SetName("D");
  d->FullName = "Table D";
  d->DesignMode = 0;
  model.Tables->NotifyAdd(d);
  ASSERT_EQ(graph.BoxCount(), 4);
  EXPECT_EQ(graph.Box(3)->Title(), "");
  d->Changed();
  EXPECT_EQ(graph.Box(3)->Title(), "Table D");
  int lowest = 0;
  for (int id = 1; id <= 3; ++id)
    lowest = std::max(lowest, BoxOf(id).Rect().top() + BoxOf(id).Rect().height());
  EXPECT_EQ(graph.Box(3)->Rect().topLeft(), QPoint(kArrangeMargin, lowest + kArrangeGapY));
  EXPECT_EQ(QPoint(d->DesignX, d->DesignY), graph.Box(3)->Rect().topLeft());
  EXPECT_EQ(graph.TableBoxOf(d), graph.Box(3));

  // a link to it attaches at once; the selection of C goes when C goes
  TMxLink* link = model.TLinks->Add();
  link->Master = 3;
  link->Detail = 4;
  link->Changed();
  EXPECT_EQ(graph.TableBoxOf(d)->IncomingLink()->MasterBox(), &BoxOf(3));
  graph.SelectTable(&BoxOf(3));
  model.Tables->FindById(3)->Free();
  EXPECT_EQ(graph.BoxCount(), 3);
  EXPECT_EQ(graph.SelectedTable(), nullptr);
  EXPECT_EQ(graph.TableBoxOf(d)->IncomingLink()->MasterBox(), nullptr);
  EXPECT_TRUE(graph.TableBoxOf(d)->IncomingLink()->Rect().isEmpty());

  // a link removed takes its line with it
  TMxLink* toB = BoxOf(2).IncomingLink()->Link();
  toB->Free();
  EXPECT_EQ(graph.LinkCount(), 2);
  EXPECT_EQ(BoxOf(2).IncomingLink(), nullptr);
  EXPECT_EQ(BoxOf(1).OutgoingLinks().size(), 1u);

  // a changed link moves to its new tables
  link->Master = 1;
  link->Changed();
  EXPECT_EQ(graph.TableBoxOf(d)->IncomingLink()->MasterBox(), &BoxOf(1));
  EXPECT_EQ(BoxOf(1).OutgoingLinks().size(), 2u);

  // the model's own change resynchronises everything
  model.Tables->FindById(1)->FullName = "Renamed";
  model.Tables->FindById(1)->DesignMode = 0;
  EXPECT_EQ(resyncs, 0);
  model.Changed();
  EXPECT_EQ(resyncs, 1);
  EXPECT_EQ(BoxOf(1).Title(), "[A]");  // the box keeps its own mode

  // another model replaces every box and line
  graph.SetModel(std::make_unique<TMxDataModel>());
  EXPECT_EQ(graph.BoxCount(), 0);
  EXPECT_EQ(graph.LinkCount(), 0);
}

// A white picture standing for a printer or a preview, with its page layout.
struct TPageTarget {
  TPageTarget(QSize size, QSize page, int grid) : Image(size, QImage::Format_RGB32) {
    Image.fill(Qt::white);
    Painter.begin(&Image);
    Layout.Canvas = &Painter;
    Layout.PageWidth = page.width();
    Layout.PageHeight = page.height();
    Layout.PagesAcross = Layout.PagesDown = grid;
  }
  QImage Image;
  QPainter Painter;
  TPageLayout Layout;
};

TEST_F(DiagramTest, RendersTheDiagramOnPages) {
  auto model = std::make_unique<TMxDataModel>();
  Position(*AddTestTable(*model, 1, "LEFT", "DB", {}), 20, 20, 0);
  // ends at 590 across and 390 down
  Position(*AddTestTable(*model, 2, "RIGHT", "DB", {}), 390, 368, 0);
  graph.SetModel(std::move(model));

  TPageTarget target({300, 200}, {3000, 4000}, 1);
  QImage& image = target.Image;
  TPageLayout& layout = target.Layout;
  graph.ComputeLayout(layout);
  EXPECT_EQ(layout.ExtentX, 600);
  EXPECT_EQ(layout.ExtentY, 400);
  EXPECT_DOUBLE_EQ(layout.ScaleX, 5.0);
  EXPECT_DOUBLE_EQ(layout.ScaleY, 5.0);

  // the whole grid of 3 x 3 pages of 100 x 60: scale min(300 / 600, 180 / 400) = 0.45
  layout.PageWidth = 100;
  layout.PageHeight = 60;
  layout.PagesAcross = layout.PagesDown = 3;
  graph.Render(layout);
  EXPECT_DOUBLE_EQ(layout.ScaleX, 0.45);
  const QColor grey(128, 128, 128);
  for (QPoint onLine : {QPoint(100, 100), QPoint(200, 100), QPoint(250, 60), QPoint(250, 120)})
    EXPECT_EQ(image.pixelColor(onLine), grey) << onLine.x() << "," << onLine.y();
  EXPECT_EQ(image.pixelColor(299, 150), QColor(Qt::white));
  // the first box's frame: from (9, 9) to (99, 19)
  EXPECT_EQ(image.pixelColor(50, 9), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(9, 15), QColor(Qt::black));

  // page (1, 0) of the grid: shifted one page left, no page lines
  image.fill(Qt::white);
  graph.Render(layout, 1, 0);
  EXPECT_EQ(layout.OffsetX, -100);
  EXPECT_EQ(layout.OffsetY, 0);
  EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::white));
  // the second box's frame, from (176 - 100, 166)
  EXPECT_EQ(image.pixelColor(120, 166), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(76, 170), QColor(Qt::black));
}

TEST_F(DiagramTest, ShowsTheDemoModelWhereItsFileSays) {
  RegisterDataModelClasses();
  const std::string file = InstallDir() + "/DEMO.MDD";
  TMxDataModel expected;
  expected.LoadFromFileAs(file, "demo", "demo");
  auto demo = std::make_unique<TMxDataModel>();
  demo->LoadFromFileAs(file, "demo", "demo");
  graph.SetModel(std::move(demo));
  ASSERT_EQ(graph.BoxCount(), expected.Tables->Count());
  ASSERT_GT(graph.BoxCount(), 1);
  EXPECT_EQ(graph.LinkCount(), expected.TLinks->Count());
  for (int i = 0; i < graph.BoxCount(); ++i) {
    const TMxTable& table = *expected.Tables->Items(i);
    ASSERT_NE(table.DesignX, 0);
    EXPECT_EQ(graph.Box(i)->Rect().topLeft(), QPoint(table.DesignX, table.DesignY))
        << table.GetName();
    EXPECT_TRUE(graph.Box(i)->Table()->FullName == table.FullName);
  }
  for (int i = 0; i < graph.LinkCount(); ++i) {
    EXPECT_NE(graph.LinkControl(i)->MasterBox(), nullptr);
    EXPECT_NE(graph.LinkControl(i)->DetailBox(), nullptr);
  }
  EXPECT_FALSE(graph.Model()->Modified());

  graph.SelectTable(graph.LinkControl(0)->DetailBox());
  for (int mode = 0; mode < 3; ++mode) {
    for (int i = 0; i < graph.BoxCount(); ++i)
      for (int click = 0; click < 3 && graph.Box(i)->Mode() != mode; ++click)
        Click(ModeButtonOf(*graph.Box(i)));
    for (int i = 0; i < graph.BoxCount(); ++i) ASSERT_EQ(graph.Box(i)->Mode(), mode);
    graph.ScrollToOrigin();
    SaveScreenshot(graph, "diagram-mode-" + std::to_string(mode));
  }

  // the last mode on a 2 x 2 grid of pages, as the preview shows it
  TPageTarget target({840, 600}, {420, 300}, 2);
  graph.Render(target.Layout);
  target.Painter.end();
  EXPECT_GT(target.Layout.ScaleX, 0.5);
  QLabel preview;
  preview.setPixmap(QPixmap::fromImage(target.Image));
  preview.setFixedSize(target.Image.size());
  SaveScreenshot(preview, "diagram-printed");
}

}  // namespace
}  // namespace sorbelin::testing
