#!/bin/sh
# One line per failed test of the last ctest run in a build folder: its first failed check (file,
# line and the lines that follow it), or, for a test that failed without one, a sanitizer's summary
# or the last line it wrote; then what the machine had left. A long log keeps the failures' reasons
# in view at its end.
# Usage: tests/failure-summary.sh BUILD_DIR
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk -v dir="$(basename "$1")" '
  function flush() {
    if (name == "" || !failed) return
    if (first == "") first = (summary != "" ? summary : last)
    if (!told++) print "The failed tests of " dir ", with their first failed check:"
    line = "FAILED " name ": " first
    if (checks > 1) line = line " (+" checks - 1 " more)"
    print substr(line, 1, 400)
  }
  /^[0-9]+\/[0-9]+ Test: / { flush(); name = $3; failed = 0; inout = 0; first = ""; summary = ""; last = ""; checks = 0; take = 0; next }
  /^Output:$/ { inout = 1; next }
  /^<end of output>$/ { inout = 0; next }
  inout {
    if ($0 ~ /^-+$/ && last == "") next
    if ($0 ~ /: Failure$/) {
      ++checks
      if (first == "") { n = split($1, parts, "/"); first = parts[n]; take = 4 }
      next
    }
    if ($0 ~ /^\[ /) take = 0
    if (take > 0 && $0 !~ /^[[:space:]]*$/) { t = $0; gsub(/^[[:space:]]+/, "", t); first = first " " t; --take }
    if ($0 ~ /SUMMARY: /) summary = $0
    else if ($0 ~ /runtime error: |Sanitizer/ && summary == "") summary = $0
    if ($0 !~ /^[[:space:]]*$/) last = $0
    next
  }
  # Anchored: a test whose name or output holds "Timeout" has not timed out.
  /^Test Failed|^Test time out|^Timeout/ { failed = 1 }
  END { flush() }
' "$log"
# What the machine had left, for failures that come from it rather than from the code.
echo "At the end: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $(df -Pk "$1" | awk 'NR == 2 { printf "%.1f", $4 / 1048576 }') GB of disk free, $(awk '/^MemAvailable:/ { printf "%.1f", $2 / 1048576 }' /proc/meminfo) GB of memory available"
