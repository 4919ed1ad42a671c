#!/usr/bin/env bash
# clang-tidy over the program sources with the checks of .clang-tidy, using the compile
# commands of a configured build (default build/debug, which `make test` configures).
# Fails when any check reports.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/debug}
if [[ ! -f "$build_dir/compile_commands.json" ]]; then
  echo "lint: $build_dir/compile_commands.json is missing: configure the build first (make build)" >&2
  exit 2
fi
mapfile -t sources < <(git ls-files '*.cpp' | grep -v -E '^(tests|bench|fuzz)/')
run-clang-tidy -p "$build_dir" -extra-arg=-w -quiet -j "$(nproc)" "${sources[@]}" \
  > "$build_dir/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build_dir/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2
  echo "lint: clang-tidy found the problems above (whole log: $build_dir/clang-tidy.log)" >&2
  exit 1
}
echo "lint: clang-tidy found nothing in ${#sources[@]} files."
