// Writes the benchmarks' reference database (bench/ReferenceDatabase.h) into a file, for
// the whole-process benchmarks, which compare the programs with sqlite3 and psql on it.
// usage: make_reference_db FILE
#include <cstdio>

#include "bench/ReferenceDatabase.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_reference_db FILE\n");
    return 2;
  }
  sorbelin::bench::GenerateReferenceDatabase(argv[1]);
  return 0;
}
