#!/bin/sh
# run-stub.sh BUILD_DIR: the demo installer BUILD_DIR/installer/stub with its home, XDG folders and
# registry under BUILD_DIR/installer/root, so that it touches nothing of the user's own. Without a
# display it runs under Xvfb with a script that presses Install
# and answers the final message; the final message's text is printed from the transcript.
set -u
build=$(cd "$1" && pwd)
root=$build/installer/root
mkdir -p "$root/home" "$root/data" "$root/config" "$root/registry" "$root/tmp"
transcript=$root/transcript.txt
rm -f "$transcript"
set -- env HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" TMPDIR="$root/tmp" \
  KORVANE_REGISTRY_DIR="$root/registry" KORVANE_UI_TRANSCRIPT="$transcript" "$build/installer/stub"
if [ -n "${DISPLAY:-}" ]; then
  "$@"
else
  script=$root/run-stub.script
  cat >"$script" <<'SCRIPT'
timeout 60000
command 1
wait-line progress dialog shown
answer ok
SCRIPT
  KORVANE_UI_SCRIPT="$script" xvfb-run -a -s "-screen 0 1024x768x24" "$@"
fi
rc=$?
if [ -f "$transcript" ]; then
  # The transcript keeps a box's text on one line, its line breaks written as \n.
  grep '^box: ' "$transcript" | tail -1 | sed 's/^box: [^|]*| //; s/ -> [a-z]*.*$//; s/\\n/\n/g'
fi
echo "installed under $root:"
find "$root/home" "$root/data" "$root/config" -type f | sed "s|^$root/||" | sort | head -20
exit $rc
