// Peak memory of a fresh process for the memory benchmarks: the benchmark program is
// started again with a flag of its own and does the work once. The child reports its own
// high-water mark of resident memory (VmHWM): the getrusage figure of a spawned child
// also holds the memory of the parent it was cloned from before it started the program.
#pragma once

#include <string>
#include <vector>

namespace sorbelin::bench {

// Starts this program again with `arguments` and a report file name after them, waits for
// it and answers the peak it wrote into the report, in MB. Aborts when the child cannot be
// started or does not end with status 0.
double ChildPeakMegabytes(const std::vector<std::string>& arguments);

// The child's side, once its work is done: writes its peak resident memory (kB) into
// `report`.
void WritePeakMemory(const std::string& report);

}  // namespace sorbelin::bench
