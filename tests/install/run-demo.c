/* A client of the installed automation library, built with
 *   cc run-demo.c $(pkg-config --cflags --libs sorbelin-mxi)
 * Runs the demo query given on the command line (login demo/demo) and prints the rows
 * of its last step, one line each, the fields separated by tabs. Exit status 0 when the
 * query ran and gave at least one row. */
#include <sorbelin/mxi.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DEMO.MQR\n", argv[0]);
    return 2;
  }
  printf("libsorbmxi %s\n", mxiVersion());
  if (!mxiLoadQuery("demo", argv[1], "demo", "demo")) {
    fprintf(stderr, "the query %s could not be loaded\n", argv[1]);
    return 1;
  }
  if (!mxiRunQuery("demo")) {
    fprintf(stderr, "the query did not run\n");
    return 1;
  }
  /* the last step holds the answer: the first that cannot be selected ends the search */
  int step = 1;
  while (mxiSetQueryStep("demo", step + 1)) ++step;
  mxiSetQueryStep("demo", step);
  int columns = mxiFieldCount("demo");
  int rows = 0;
  char text[512];
  for (mxiFirst("demo"); !mxiEof("demo"); mxiNext("demo")) {
    for (int column = 0; column < columns; ++column) {
      mxiGetField("demo", column, text, sizeof text);
      printf(column ? "\t%s" : "%s", text);
    }
    printf("\n");
    ++rows;
  }
  printf("%d rows of step %d\n", rows, step);
  mxiCloseQuery("demo");
  return rows > 0 ? 0 : 1;
}
