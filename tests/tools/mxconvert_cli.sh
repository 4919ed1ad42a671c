#!/usr/bin/env bash
# mxconvert as a user runs it: both directions, exit statuses and messages.
set -u
mxconvert=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok - $what"; passes=$((passes + 1)); else echo "FAILED - $what"; failures=$((failures + 1)); fi
}

check "text -> binary" "$mxconvert" --to-binary "$sample" "$work/a.MXF"
check "the binary file is scrambled" test "$(head -c1 "$work/a.MXF" | od -An -tx1 | tr -d ' ')" != ff
check "binary -> text (direction detected)" "$mxconvert" "$work/a.MXF" "$work/a.mxt"
check "text -> binary -> text keeps the text" diff <(grep -v '^//' "$sample") <(grep -v '^//' "$work/a.mxt")
check "text -> binary (direction detected)" "$mxconvert" "$work/a.mxt" "$work/b.MXF"
check "binary -> text -> binary keeps the bytes" cmp "$work/a.MXF" "$work/b.MXF"
check "standard input and output" bash -c "\"$mxconvert\" --to-text - < \"$work/a.MXF\" | cmp - \"$work/a.mxt\""

"$mxconvert" --help > "$work/help.txt"; status=$?
check "--help exits 0" test $status -eq 0
check "--help explains the text form" grep -q "stream scrambled" "$work/help.txt"

"$mxconvert" > /dev/null 2>&1; status=$?
check "no argument is bad usage (2)" test $status -eq 2
"$mxconvert" --bogus x > /dev/null 2>&1; status=$?
check "an unknown option is bad usage (2)" test $status -eq 2

printf 'stream plain\nobject X\n  Id = \n' > "$work/bad.mxt"
"$mxconvert" --to-binary "$work/bad.mxt" "$work/bad.MXF" 2> "$work/err.txt"; status=$?
check "bad text exits 1" test $status -eq 1
check "bad text names the file and line" grep -q "bad.mxt: Line 4: a value expected" "$work/err.txt"
check "no output file is left for bad text" test ! -e "$work/bad.MXF"

"$mxconvert" --to-text "$work/missing.MXF" 2> "$work/err.txt"; status=$?
check "a missing file exits 1" test $status -eq 1
check "a missing file is named" grep -q "missing.MXF" "$work/err.txt"

printf "stream plain\nobject TMxDatabaseList\n  object TMxDatabaseItem\n    Name = 'SALES'\n    Password = 'tiger'\n    UserName = 'scott'\n  end\nend\n" > "$work/db.mxt"
"$mxconvert" --to-binary "$work/db.mxt" "$work/db.MXF"
"$mxconvert" "$work/db.MXF" > "$work/shown.mxt"
check "database passwords are hidden when shown" grep -q "Password = hidden" "$work/shown.mxt"
check "the clear password appears nowhere" bash -c "! grep -q tiger \"$work/shown.mxt\""
check "other values stay visible" grep -q "UserName = 'scott'" "$work/shown.mxt"
"$mxconvert" --to-binary "$work/shown.mxt" "$work/back.MXF" 2> "$work/err.txt"; status=$?
check "a text with hidden secrets does not convert back" test $status -eq 1
check "the refusal says how to get a full text" grep -q -- "--show-secrets" "$work/err.txt"
"$mxconvert" --show-secrets "$work/db.MXF" "$work/full.mxt"
"$mxconvert" "$work/full.mxt" "$work/full.MXF"
check "--show-secrets keeps the round trip" cmp "$work/db.MXF" "$work/full.MXF"

echo "$passes passed, $failures failed"
test $failures -eq 0
