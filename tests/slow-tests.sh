#!/bin/sh
# slow-tests.sh [BUILD_DIR]: rewrites tests/slow-tests.txt from the run times that ctest recorded in
# BUILD_DIR (default build) during a whole run: the tests of 10 seconds or more, longest first.
set -e
here=$(cd "$(dirname "$0")" && pwd)
costs=${1:-$here/../build}/Testing/Temporary/CTestCostData.txt
{ sed -n '1,3p' "$here/slow-tests.txt"
  sed '/^---/,$d' "$costs" | awk '$3 >= 10 { printf "%d %s\n", $3 + 0.5, $1 }' | sort -rn; } > "$here/slow-tests.txt.new"
mv "$here/slow-tests.txt.new" "$here/slow-tests.txt"
