#!/usr/bin/env bash
# Packs a tree with every method, lists it and prints every file back byte for byte; then checks
# that broken archives give an error and a non-zero exit, never a crash.
set -u
FSPACK="$1"
T="$(mktemp -d /tmp/fspack-test-XXXXXX)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$T/src/data/texts" "$T/src/data/game/deep/er" "$T/src/empty dir"
printf 'hello' > "$T/src/top.txt"
: > "$T/src/data/empty.bin"
head -c 70000 /dev/urandom > "$T/src/data/game/random.bin"
for i in $(seq 1 3000); do echo "line $i of the text, units and isles"; done > "$T/src/data/texts/long.eng"
printf 'x' > "$T/src/data/game/deep/er/one byte"

for m in 0 1 2 3; do
  A="$T/a$m.fs"
  "$FSPACK" pack "$A" "$T/src" --method "$m" || fail "pack --method $m"
  "$FSPACK" list "$A" > "$T/list$m" || fail "list $m"
  [ "$(wc -l < "$T/list$m")" -eq 5 ] || fail "list $m has $(wc -l < "$T/list$m") lines"
  (cd "$T/src" && find . -type f | sed 's|^\./||') | while IFS= read -r rel; do
    "$FSPACK" cat "$A" "${rel//\//\\}" > "$T/out" || fail "cat $rel ($m)"
    cmp -s "$T/out" "$T/src/$rel" || fail "bytes of $rel differ ($m)"
    grep -q "^$m .*  ${rel//\//\\\\}\$" "$T/list$m" || fail "list $m lacks $rel"
  done || exit 1
done

run_expect_error() {  # what, command...
  local what="$1"; shift
  "$@" > /dev/null 2> "$T/err"
  local rc=$?
  [ "$rc" -ne 0 ] || fail "$what: exit 0"
  [ "$rc" -lt 128 ] || fail "$what: crashed ($rc)"
  [ -s "$T/err" ] || fail "$what: no message"
}

A="$T/a3.fs"
SIZE=$(stat -c %s "$A")
head -c $((SIZE - 2)) "$A" > "$T/cut.fs"
run_expect_error "cut list" "$FSPACK" list "$T/cut.fs"
run_expect_error "cut cat" "$FSPACK" cat "$T/cut.fs" 'data\texts\long.eng'
# Scramble the packed text's blocks: the directory is intact, the read must fail.
cp "$A" "$T/bad.fs"
# Zero bytes read as flag bytes of references, which make the blocks decode too long.
for at in 100 8000 $((SIZE / 2)); do
  dd if=/dev/zero of="$T/bad.fs" bs=1 seek="$at" count=32 conv=notrunc status=none
done
"$FSPACK" list "$T/bad.fs" > /dev/null || fail "list of a damaged blob"
bad=0
for p in 'data\texts\long.eng' 'data\game\random.bin'; do
  "$FSPACK" cat "$T/bad.fs" "$p" > /dev/null 2>&1
  rc=$?
  [ "$rc" -lt 128 ] || fail "cat of damaged $p crashed"
  [ "$rc" -ne 0 ] && bad=1
done
[ "$bad" -eq 1 ] || fail "damaged blocks were not noticed"
run_expect_error "missing" "$FSPACK" list "$T/none.fs"
run_expect_error "not archived" "$FSPACK" cat "$A" 'data\none'
run_expect_error "no dir" "$FSPACK" pack "$T/x.fs" "$T/nodir"
run_expect_error "bad method" "$FSPACK" pack "$T/x.fs" "$T/src" --method 7
# Duplicates cannot happen in one tree on Linux; a failed pack leaves the old archive alone.
cp "$A" "$T/keep.fs"
mkdir -p "$T/unreadable"; ln -s /nonexistent "$T/unreadable/dangling"
run_expect_error "unreadable" "$FSPACK" pack "$T/keep.fs" "$T/unreadable"
cmp -s "$A" "$T/keep.fs" || fail "a failed pack changed the old archive"
[ ! -e "$T/keep.fs.tmp" ] || fail "temp file left"
echo "fspack round trip ok"
