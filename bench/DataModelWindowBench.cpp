// The administration program's data model window opening the generated model of 1,000
// tables and 1,000 links from its file, as the program opens it (window start, login,
// OpenModel), offscreen:
// - BM_DataModelWindowOpen: from the file's name to the model loaded, every box and line
//   built and the window drawn. Goal 1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "admin/DataModelWindow.h"
#include "admin/Diagram.h"
#include "bench/DesignerQuery.h"
#include "bench/ModelGenerator.h"
#include "datamodel/MxDm.h"
#include "framework/MxServices.h"
#include "shell/StartUp.h"
#include "shell/windows/AdminProgram.h"
#include "shell/windows/WindowStart.h"

using namespace sorbelin;

namespace {

TfmDataModel* window = nullptr;
std::string modelFile;

void BM_DataModelWindowOpen(benchmark::State& state) {
  for (auto _ : state) {
    if (!window->OpenModel(modelFile)) {
      state.SkipWithError("the model did not open");
      return;
    }
    window->Graph().viewport()->repaint();
    QApplication::processEvents();
  }
  if (window->Graph().BoxCount() != 1000) state.SkipWithError("not every table has its box");
}
BENCHMARK(BM_DataModelWindowOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // the generated model and the user settings the start writes, away from the user's own
  std::string work = (fs::temp_directory_path() / "sorbelin-model-window-XXXXXX").string();
  if (!::mkdtemp(work.data())) return 1;
  setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  TWindowProgram program;
  program.ApplicationName = kAdminProgramName;
  program.Title = kAdminProgramTitle;
  program.SplashMilliseconds = 0;
  int status = 1;
  if (StartWindows(program)) {
    Services().Login = [](const std::string&, std::string& user, std::string& password) {
      user = bench::kGeneratedUser;
      password = bench::kGeneratedPassword;
      return true;
    };
    modelFile = work + "/GENERATED.MDD";
    bench::GenerateModel(bench::ModelShape{})->SaveToFile(modelFile);
    auto dataModelWindow = std::make_unique<TfmDataModel>();
    dataModelWindow->resize(1200, 800);
    dataModelWindow->show();
    if (QTest::qWaitForWindowExposed(dataModelWindow.get())) {
      window = dataModelWindow.get();
      benchmark::RunSpecifiedBenchmarks();
      window = nullptr;
      status = 0;
    }
    dataModelWindow.reset();
  }
  FinishWindows();
  benchmark::Shutdown();
  fs::remove_all(work);
  return status;
}
