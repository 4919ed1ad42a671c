/* A C client of the automation library: loads a query file, runs it and prints the rows
 * of each step, columns separated by " | ". Usage: mxi_client QUERY USER PASSWORD */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "sorbelin/mxi.h"

/* Walks the rows from the first with mxiFirst, mxiEof and mxiNext, printing each row's fields
   joined by " | "; returns the number of rows, or -1 when positioning or reading a field fails. */
static int PrintRows(const char* name) {
  char text[128];
  int rows = 0;
  if (!mxiFirst(name)) return -1;
  while (!mxiEof(name)) {
    int count = mxiFieldCount(name);
    for (int i = 0; i < count; ++i) {
      if (!mxiGetField(name, i, text, sizeof text)) return -1;
      printf("%s%s", i ? " | " : "", text);
    }
    printf("\n");
    ++rows;
    mxiNext(name);
  }
  return rows;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: mxi_client QUERY USER PASSWORD\n");
    return 2;
  }
  char before[4096], after[4096];
  /* Recorded before any library call so it can be compared with the directory after the run. */
  if (!getcwd(before, sizeof before)) return 2;
  printf("version %s\n", mxiVersion());
  if (!mxiLoadQuery("Sales", argv[1], argv[2], argv[3])) {
    fprintf(stderr, "the query cannot be loaded: %s\n", mxiLastError());
    return 1;
  }
  /* "Sales", "SALES" and "sales" differ only in case; the printed result shows how the library
     matches them. */
  int second = mxiLoadQuery("SALES", argv[1], argv[2], argv[3]);
  printf("second load %d [%s]\n", second, mxiLastError());
  if (!mxiRunQuery("sales")) {
    fprintf(stderr, "the query cannot run: %s\n", mxiLastError());
    return 1;
  }
  printf("after the run [%s]\n", mxiLastError());
  /* the library keeps its host's working directory */
  printf("working directory kept %d\n", getcwd(after, sizeof after) && strcmp(before, after) == 0);
  /* Steps are numbered from 1; the loop stops at the first number mxiSetQueryStep refuses. */
  for (int step = 1; mxiSetQueryStep("Sales", step); ++step) {
    printf("step %d\n", step);
    if (PrintRows("Sales") < 0) return 1;
  }
  char cut[6];
  /* Prefilled with 'x' so the printed text shows what mxiGetField wrote into six bytes. */
  memset(cut, 'x', sizeof cut);
  mxiSetQueryStep("Sales", 1);
  mxiFirst("Sales");
  printf("cut %d [%s]\n", mxiGetField("Sales", 0, cut, sizeof cut), cut);
  /* "Nothing" was never loaded. */
  int eof = mxiEof("Nothing");
  int closed = mxiCloseQuery("Sales");
  int closedAgain = mxiCloseQuery("Sales");
  printf("unknown eof %d, close %d, close again %d [%s]\n", eof, closed, closedAgain,
         mxiLastError());
  return 0;
}
