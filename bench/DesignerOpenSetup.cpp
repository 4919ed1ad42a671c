// Prepares the whole-process benchmark of opening a query in the designer window
// (bench/designer-open-benchmark.sh): writes the generated model and the ten-step query
// (bench/DesignerQuery.h) into WORK_DIR, then, for that query and for the installation's
// demo query, what the window must show once the query is open, read from the query
// itself: WORK_DIR/BIG.expected and WORK_DIR/DEMO.expected (bench/DesignerReadyWatch.cpp
// reads them). Each holds "steps N", one "field NAME" line per field of the first step,
// then "sql" and the first step's statement as built for display.
//
// usage: designer_bench_setup WORK_DIR   (run from the installation directory's programs)
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/DesignerQuery.h"
#include "datamodel/MxGlob.h"
#include "destinations/MxDest.h"
#include "framework/MxPaths.h"
#include "query/MxQuery.h"

using namespace sorbelin;

namespace {

void WriteExpected(const std::string& queryFile, const std::string& user,
                   const std::string& password, const std::string& expectedFile) {
  TMxQuery query;
  query.SetLogin(user, password);
  query.LoadFromFile(queryFile);
  query.GenerateSQL(true);  // as the designer builds it after opening
  TMxQueryStep* first = query.Steps().Items(0);
  std::ofstream out(expectedFile);
  out << "steps " << query.Steps().Count() << "\n";
  for (TMxQueryField* field : first->AllFields()) out << "field " << field->FullName() << "\n";
  out << "sql\n";
  for (int i = 0; i < first->SQL.Count(); ++i) out << first->SQL[i] << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: designer_bench_setup WORK_DIR\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path work = fs::absolute(argv[1]);
  try {
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(RootDir() + "BDEDST32.MXF");
    DbEngDatasources().LoadFromFile(RootDir() + "BDEDRIV.MXF");
    const std::string big = bench::WriteDesignerQuery(work.string());
    WriteExpected(big, bench::kGeneratedUser, bench::kGeneratedPassword,
                  (work / "BIG.expected").string());
    WriteExpected(RootDir() + "DEMO.MQR", "demo", "demo", (work / "DEMO.expected").string());
  } catch (const std::exception& error) {
    std::cerr << "designer_bench_setup: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
