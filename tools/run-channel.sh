#!/bin/sh
# run-channel.sh BUILD_DIR: the channel client on the demo channel against the local channel server.
# Lays out BUILD_DIR/channel (the program, its libraries, the channel inis and the pictures), seeds the
# installed game's key in the game's registry (BUILD_DIR/run/registry), starts hwgcsrv on its default
# ports (with the signed demo mirror on 9009 and the signed demo downloads over FTP on 8021) and then
# hwgchan with "home.ini", which first mirrors its folder and runs Tidewell; the server stops when the
# client ends. Without a display
# the client runs under Xvfb with a script that logs in as alice, waits for the member list, takes
# BUILD_DIR/channel/run-channel.png and writes the list's rows to BUILD_DIR/channel/run-channel.txt.
# The client's own address is 127.0.0.2 (`make run-channel-guest` gives a second client 127.0.0.3):
# the game that its plug-in starts inherits it and finds it in netgame.ini.
set -u
build=$(cd "$1" && pwd)
channel=$build/channel
registry=$build/run/registry
mkdir -p "$channel" "$registry"
for f in hwgchan Tidewell libtessera.so libhwgc.so libwxui.so libHWGCG.so libLobbyKORVC.so; do
  cp -f "$build/hwgc/$f" "$channel/" || exit 1
done
# The web engine module, where it was built (without it the pages show in the HTML window).
[ ! -f "$build/hwgc/libhwgcweb.so" ] || cp -f "$build/hwgc/libhwgcweb.so" "$channel/" || exit 1
for f in home.ini LobbyKORVC.ini test.ini; do cp -f "data-src/channel/$f" "$channel/" || exit 1; done
[ -f "$channel/server-seed.ini" ] || { echo "run-channel: $channel/server-seed.ini is missing (make data)"; exit 1; }
[ -f "$build/channel-mirror/.hwgc-manifest" ] || { echo "run-channel: the signed demo mirror is missing (make build)"; exit 1; }
key='Software\Harwick\Korvane-TVC-VARiza'
"$build/tools/regset" --dir "$registry" set HKLM "$key" Path sz "$build/run" &&
  "$build/tools/regset" --dir "$registry" set HKLM "$key" Program sz korvc &&
  "$build/tools/regset" --dir "$registry" set HKLM "$key" Version dword 1 || exit 1

out=$channel/hwgcsrv.out
rm -f "$out"
"$build/tools/hwgcsrv" --seed "$channel/server-seed.ini" --log "$channel/hwgcsrv.log" --pages "$PWD/data-src/channel/pages" \
  --mirror "$build/channel-mirror" --ftp "$build/channel-downloads" >"$out" 2>&1 &
server=$!
# A second client (make run-channel-guest) looks for the ready line, and for this one once it is gone.
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; echo "hwgcsrv: stopped" >>"$out"' EXIT INT TERM
i=0
until grep -q '^hwgcsrv: ready' "$out" 2>/dev/null; do
  if ! kill -0 $server 2>/dev/null || [ $i -ge 100 ]; then
    cat "$out"
    exit 1
  fi
  i=$((i + 1))
  sleep 0.1
done
cat "$out"

cd "$channel" || exit 1
if [ -n "${DISPLAY:-}" ]; then
  KORVANE_REGISTRY_DIR="$registry" KORVANE_NET_ADDRESS=127.0.0.2 ./hwgchan home.ini
  rc=$?
else
  script=$channel/run-channel.script
  printf '%s\n' "timeout 30000" "set 1012 alice" "set 1004 alice-demo" "end ok" \
    "wait-line player list: alice" "sleep 500" "list 1031" "shot run-channel.png" "quit" >"$script"
  rm -f run-channel.txt run-channel.png
  KORVANE_REGISTRY_DIR="$registry" KORVANE_NET_ADDRESS=127.0.0.2 KORVANE_NO_SHELL=1 KORVANE_UI_SCRIPT="$script" \
    KORVANE_UI_TRANSCRIPT="$channel/run-channel.txt" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" ./hwgchan home.ini
  rc=$?
  grep '^list 1031' run-channel.txt
  echo "run-channel: the picture is $channel/run-channel.png"
fi
exit $rc
