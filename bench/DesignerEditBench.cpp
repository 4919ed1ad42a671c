// An edit in the designer window, to its statement shown, on the ten-step query over the
// generated 1,000-table model (bench/DesignerQuery.h) open in the window as the program
// opens it (window start, login, OpenQuery), offscreen. Every edit builds the statements
// of all ten steps again and shows the first step's in the SQL view (moSQL).
// - BM_DesignerCheckField: a click on a field header's check box, until the SQL view's
//   text has changed and the window's pending paints are done; the field is unchecked and
//   checked in turn. Goal 20 ms.
// - BM_DesignerAddFilter: a click on a field header's filter button, whose formula door
//   (FormulaEditAsked, where the formula editor comes in) adds "= 'South'", until the SQL
//   view's text has changed and the paints are done; the filter is taken away again
//   through the same door outside the timing. Goal 20 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/DesignerQuery.h"
#include "designer/QueryDesigner.h"
#include "designer/StepEditor.h"
#include "framework/MxServices.h"
#include "query/MxFormulaLanguage.h"
#include "query/MxQuery.h"
#include "shell/StartUp.h"
#include "shell/windows/WindowStart.h"

using namespace sorbelin;

namespace {

// The window with the ten-step query open, made by main.
TfmQueryDesigner* window = nullptr;

QPlainTextEdit& SqlView() { return *window->findChild<QPlainTextEdit*>(QStringLiteral("moSQL")); }

TVFieldPanel* Panel(benchmark::State& state, const char* fullName) {
  TVField* field = window ? window->StepEditor().FindField(fullName) : nullptr;
  if (!field) state.SkipWithError((std::string("no field header ") + fullName).c_str());
  return field ? &field->Panel() : nullptr;
}

// Waits for the SQL view to show another text than `shown`, then lets the window paint;
// answers the new text, or an empty one after 5 s.
QString ShownChange(const QString& shown) {
  QElapsedTimer waited;
  waited.start();
  QString now = SqlView().toPlainText();
  while (now == shown) {
    if (waited.elapsed() > 5000) return {};
    QCoreApplication::processEvents();
    now = SqlView().toPlainText();
  }
  QCoreApplication::processEvents();
  return now;
}

void BM_DesignerCheckField(benchmark::State& state) {
  TVFieldPanel* panel = Panel(state, "T2_F3");
  if (!panel) return;
  QCheckBox& box = panel->CheckBox();
  QString shown = SqlView().toPlainText();
  for (auto _ : state) {
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, box.rect().center());
    shown = ShownChange(shown);
    if (shown.isEmpty()) {
      state.SkipWithError("the SQL view did not change");
      return;
    }
  }
  if (!box.isChecked())
    QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, box.rect().center());
  state.counters["sql_lines"] = static_cast<double>(SqlView().blockCount());
}
BENCHMARK(BM_DesignerCheckField)->Unit(benchmark::kMillisecond);

void BM_DesignerAddFilter(benchmark::State& state) {
  TVFieldPanel* panel = Panel(state, "T1_F2");
  if (!panel) return;
  TMxStepEditor& editor = window->StepEditor();
  // the formula editor's part: the filter given, or taken away
  bool adding = true;
  QObject scope;  // the stand-in's connection ends with the benchmark
  QObject::connect(&editor, &TMxStepEditor::FormulaEditAsked, &scope, [&adding, &editor] {
    TMxStepEditor& sender = editor;
    TMxQueryField& field = *sender.SelectedField()->Field();
    field.FormulaList->Clear();
    if (adding) {
      field.FormulaList->Add()->Operator = foEqual;
      TMxFormula* value = field.FormulaList->Add();
      value->Operator = foConst;
      value->FieldName = "South";
      value->LongTypeId = field.ShortType;
    }
    UpdateFormulaLine(*field.FormulaList, ftFilter,
                      {sender.Step()->Query()->Params.get(), sender.Step()->DataModel()});
  });
  QToolButton& button = panel->FilterButton();
  QString shown = SqlView().toPlainText();
  for (auto _ : state) {
    adding = true;
    QTest::mouseClick(&button, Qt::LeftButton);
    shown = ShownChange(shown);
    state.PauseTiming();
    const bool filtered = !shown.isEmpty() && shown.contains(QStringLiteral("'South'"));
    adding = false;
    QTest::mouseClick(&button, Qt::LeftButton);
    shown = ShownChange(shown);
    state.ResumeTiming();
    if (!filtered || shown.isEmpty() || shown.contains(QStringLiteral("'South'"))) {
      state.SkipWithError("the filter did not come and go in the SQL view");
      break;
    }
  }
}
BENCHMARK(BM_DesignerAddFilter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // the generated files and the user settings the start writes, away from the user's own
  std::string work = (fs::temp_directory_path() / "sorbelin-designer-edit-XXXXXX").string();
  if (!::mkdtemp(work.data())) return 1;
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  TWindowProgram program;
  program.ApplicationName = kQueryProgramName;
  program.Title = "Sorbelin";
  program.SplashMilliseconds = 0;
  int status = 1;
  if (StartWindows(program)) {
    Services().Login = [](const std::string&, std::string& user, std::string& password) {
      user = bench::kGeneratedUser;
      password = bench::kGeneratedPassword;
      return true;
    };
    auto designer = std::make_unique<TfmQueryDesigner>();
    designer->show();
    const std::string query = bench::WriteDesignerQuery(work);
    if (QTest::qWaitForWindowExposed(designer.get()) && designer->OpenQuery(query) &&
        designer->Query()->Steps().Count() == bench::kDesignerSteps) {
      window = designer.get();
      benchmark::RunSpecifiedBenchmarks();
      window = nullptr;
      status = 0;
    }
    designer.reset();
  }
  FinishWindows();
  benchmark::Shutdown();
  fs::remove_all(work);
  return status;
}
