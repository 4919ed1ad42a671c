#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds, one after the other.
# Each grows its corpus in BUILD_DIR/corpus/<target>/, starting from seeds written from
# the repository's samples and from fuzz/regressions/<target>/, where the input of every
# crash found is kept once the fault is fixed.
set -euo pipefail
build_dir=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
"$build_dir/sorbelin/fuzz_seed_writer" "$seeds"
cp "$root"/samples/*.mxt "$seeds"/

status=0
for fuzzer in "$build_dir"/sorbelin/fuzz_*; do
  name=$(basename "$fuzzer")
  [[ "$name" == fuzz_seed_writer ]] && continue
  corpus="$build_dir/corpus/${name#fuzz_}"
  regressions="$root/fuzz/regressions/${name#fuzz_}"
  mkdir -p "$corpus" "$regressions"
  echo "== $name for ${seconds}s (corpus: $(ls "$corpus" | wc -l) files)"
  if ! "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build_dir/$name-" "$corpus" "$seeds" "$regressions" 2> "$build_dir/$name.log"; then
    status=1
    echo "   FAILED: see $build_dir/$name.log"
  fi
  grep -E '^#[0-9]+.*DONE' "$build_dir/$name.log" | tail -1 || true
  echo "   corpus now: $(ls "$corpus" | wc -l) files"
done
exit $status
