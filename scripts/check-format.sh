#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change a C++ source of the repository.
# `make format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r file; do
  clang-format --dry-run --Werror "$file" > /dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files '*.cpp' '*.h' '*.c')
if [[ ${#unformatted[@]} -gt 0 ]]; then
  echo "These files are not formatted as .clang-format says (run: make format):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "Formatting: every C++ source follows .clang-format."
