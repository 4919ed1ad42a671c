/* Preloaded (LD_PRELOAD) into a program by the tests of what the programs map: when the
 * program ends, copies the process's /proc/self/maps into the file that SORBELIN_MAPS_FILE
 * names. Libraries are never unloaded, so the copy shows every library the program
 * loaded, those it opened late as well. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((destructor)) static void CopyMapsAtExit(void) {
  const char* target = getenv("SORBELIN_MAPS_FILE");
  if (!target || !*target) return;
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return;
  FILE* copy = fopen(target, "w");
  if (copy) {
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, maps)) > 0) fwrite(buffer, 1, read, copy);
    fclose(copy);
  }
  fclose(maps);
}
