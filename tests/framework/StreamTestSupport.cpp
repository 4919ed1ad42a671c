/*
 * Creates a fresh, uniquely named directory under /tmp for one test, throwing when mkdtemp fails.
 */
#include "tests/framework/StreamTestSupport.h"

#include <stdlib.h>

#include <stdexcept>

namespace sorbelin::testing {

std::string MakeTempDirectory() {
  std::string pattern = "/tmp/sorbelin-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace sorbelin::testing
