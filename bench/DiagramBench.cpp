// The administration program's data model diagram on a generated model of 1,000 tables
// (20 fields each) and 1,000 links, on the offscreen platform:
// - BM_DiagramSetModel: the model given to the diagram, from nothing shown to every box
//   and line built and the view drawn. Goal 500 ms.
// - BM_DiagramMoveBox: one step of a box dragged by its title (one mouse move), to the
//   view drawn again (BM_DiagramMoveBox/1000; /100 on a model of 100 tables and links).
//   Only the moved box's lines are recomputed, so the step does not grow with the model.
//   Goal 5 ms.
// - BM_DiagramArrange: the "Disposer" command on the 1,000-table model shown, every box
//   placed again in layers by its links and the view drawn. Goal 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>
#include <memory>

#include "admin/Diagram.h"
#include "bench/ModelGenerator.h"
#include "datamodel/MxDm.h"

using namespace sorbelin;

namespace {

void Draw(TGraph& graph) {
  graph.viewport()->repaint();
  QApplication::processEvents();
}

void BM_DiagramSetModel(benchmark::State& state) {
  TGraph graph;
  graph.resize(1200, 800);
  graph.show();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TMxDataModel> model = bench::GenerateModel(bench::ModelShape{});
    graph.SetModel(nullptr);
    state.ResumeTiming();
    graph.SetModel(std::move(model));
    Draw(graph);
  }
  if (graph.BoxCount() != 1000) state.SkipWithError("not every table has its box");
}
BENCHMARK(BM_DiagramSetModel)->Unit(benchmark::kMillisecond);

void BM_DiagramArrange(benchmark::State& state) {
  TGraph graph;
  graph.resize(1200, 800);
  graph.show();
  graph.SetModel(bench::GenerateModel(bench::ModelShape{}));
  Draw(graph);
  for (auto _ : state) {
    graph.Arrange();
    Draw(graph);
  }
  if (graph.BoxCount() != 1000) state.SkipWithError("not every table has its box");
}
BENCHMARK(BM_DiagramArrange)->Unit(benchmark::kMillisecond);

void BM_DiagramMoveBox(benchmark::State& state) {
  TGraph graph;
  graph.resize(1200, 800);
  graph.show();
  bench::ModelShape shape;
  shape.Tables = shape.Links = int(state.range(0));
  graph.SetModel(bench::GenerateModel(shape));
  TGraphTable* box = graph.Box(graph.BoxCount() / 2);
  graph.ScrollIntoView(box);
  Draw(graph);
  auto send = [&graph](QEvent::Type type, QPoint scene, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
    QPointF local = graph.mapFromScene(QPointF(scene));
    QMouseEvent event(type, local, graph.viewport()->mapToGlobal(local), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(graph.viewport(), &event);
  };
  QPoint title = box->Rect().topLeft() + QPoint(100, 10);
  send(QEvent::MouseButtonPress, title, Qt::LeftButton, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    step = 1 - step;  // back and forth by one pixel
    send(QEvent::MouseMove, title + QPoint(step, 0), Qt::NoButton, Qt::LeftButton);
    // the view draws what changed, as it does for the user: the scene's notice, then the
    // viewport's paint
    QApplication::processEvents();
    QApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, title, Qt::LeftButton, Qt::NoButton);
  if (box->Rect().left() == 0) state.SkipWithError("the box did not move");
}
// with 100 tables too: the step must not grow with the model
BENCHMARK(BM_DiagramMoveBox)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
