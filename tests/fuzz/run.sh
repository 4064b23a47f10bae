#!/usr/bin/env bash
# run.sh FUZZ_DIR SECONDS JOBS RUN_DIR: writes the seeds, then runs every harness of FUZZ_DIR for
# SECONDS (its seeds first, then new inputs), JOBS at a time. SECONDS written as "all:N" is one
# budget of N seconds for the whole run, shared out evenly among the harnesses (at least 3 each, so
# that each goes on past its seeds). Each keeps its corpus in
# FUZZ_DIR/corpus/<name>/ and a failing input in FUZZ_DIR/artifacts/; any failure fails the run.
# FUZZ_SEED, when set, fixes the fuzzer's random seed so that a short run tries the same inputs
# on every machine (CI's run is then reproducible: only how far it gets differs).
# The per-input limit is generous: a harness's first input carries its one-time set-up, which a
# loaded machine stretches past a few seconds.
set -uo pipefail
fuzz_dir=$(cd "$1" && pwd)
seconds=$2
jobs=$3
run_dir=$(cd "$4" && pwd)
bin=$fuzz_dir/tests/fuzz
export KORV_DEMO_ARCHIVE=$run_dir/data/system.fs
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy

harnesses=$(ls "$bin" | sed -n 's/^fuzz_\(.*\)$/\1/p' | grep -v '^seeds$' | sort)
if [[ $seconds == all:* ]]; then
  count=$(echo "$harnesses" | wc -l)
  seconds=$(( ${seconds#all:} * jobs / count ))
  (( seconds >= 3 )) || seconds=3
  echo "$count harnesses, $seconds s each, $jobs at a time"
fi

"$bin/fuzz_seeds" "$KORV_DEMO_ARCHIVE" "$run_dir" "$fuzz_dir/seeds" >/dev/null || exit 1
mkdir -p "$fuzz_dir/artifacts" "$fuzz_dir/logs"

one() {
  local name=$1 exe=$bin/fuzz_$1
  mkdir -p "$fuzz_dir/corpus/$name" "$fuzz_dir/seeds/$name"
  local log=$fuzz_dir/logs/$name.log
  if "$exe" ${FUZZ_SEED:+-seed=$FUZZ_SEED} -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 \
       -artifact_prefix="$fuzz_dir/artifacts/$name-" "$fuzz_dir/corpus/$name" "$fuzz_dir/seeds/$name" >"$log" 2>&1; then
    printf '%-16s ok   %12s runs over %5s seeds, %5s in corpus\n' "$name" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")" "$(ls "$fuzz_dir/seeds/$name" | wc -l)" \
      "$(ls "$fuzz_dir/corpus/$name" | wc -l)"
  else
    local input
    input=$(ls -t "$fuzz_dir/artifacts/$name-"* 2>/dev/null | head -1)
    printf '%-16s FAILED, see %s\n' "$name" "$log"
    grep -m1 -E 'ERROR|SUMMARY|runtime error|deadly signal|Timeout|out-of-memory' "$log" | sed 's/^/    /'
    printf '    replay: KORV_DEMO_ARCHIVE=%s %s %s\n' "$KORV_DEMO_ARCHIVE" "$exe" "${input:-<no input left>}"
    return 1
  fi
}
export -f one
export fuzz_dir bin seconds FUZZ_SEED=${FUZZ_SEED:-}

echo "$harnesses" | xargs -P "$jobs" -I{} bash -c 'one {}'
