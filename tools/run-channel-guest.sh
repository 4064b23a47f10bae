#!/bin/sh
# run-channel-guest.sh BUILD_DIR: a second channel client, "hwgchan LobbyKORVC.ini" from BUILD_DIR/channel,
# on the channel server that `make run-channel` started, as another player: its own registry folder
# (its own login profile and installed game), its own HOME and XDG_CONFIG_HOME (its own login key)
# and its own address 127.0.0.3. Its installed game is BUILD_DIR/run-guest, laid out from BUILD_DIR/run
# with hard links: each plug-in writes netgame.ini into its own game's folder, and the game's logs and
# saves stay apart. Without a display it runs under Xvfb with a script that logs in as bob, waits for
# the member list, and leaves BUILD_DIR/channel/run-channel-guest.png and run-channel-guest.txt.
set -u
build=$(cd "$1" && pwd)
channel=$build/channel
if ! grep -q "^hwgcsrv: ready" "$channel/hwgcsrv.out" 2>/dev/null || grep -q "^hwgcsrv: stopped" "$channel/hwgcsrv.out"; then
  echo "run-channel-guest: no channel server is running; start \`make run-channel\` first (in another terminal)"
  exit 1
fi
game=$build/run-guest
if [ ! -d "$game" ]; then
  cp -al "$build/run" "$game" || exit 1
  # What the game writes stays its own: no shared logs, saves, registry or launch file.
  rm -rf "$game/logs" "$game/save" "$game/registry" "$game/netgame.ini"
fi
guest=$build/channel-guest
mkdir -p "$guest/registry" "$guest/home/.config"
key='Software\Harwick\Korvane-TVC-VARiza'
"$build/tools/regset" --dir "$guest/registry" set HKLM "$key" Path sz "$game" &&
  "$build/tools/regset" --dir "$guest/registry" set HKLM "$key" Program sz korvc &&
  "$build/tools/regset" --dir "$guest/registry" set HKLM "$key" Version dword 1 || exit 1

cd "$channel" || exit 1
export KORVANE_REGISTRY_DIR="$guest/registry" HOME="$guest/home" XDG_CONFIG_HOME="$guest/home/.config" \
  KORVANE_NET_ADDRESS=127.0.0.3
if [ -n "${DISPLAY:-}" ]; then
  exec ./hwgchan LobbyKORVC.ini
fi
script=$guest/run-channel-guest.script
printf '%s\n' "timeout 30000" "set 1012 bob" "set 1004 bob-demo" "end ok" \
  "wait-line player list:" "sleep 500" "list 1033" "shot $channel/run-channel-guest.png" "quit" >"$script"
rm -f run-channel-guest.txt run-channel-guest.png
KORVANE_NO_SHELL=1 KORVANE_UI_SCRIPT="$script" KORVANE_UI_TRANSCRIPT="$channel/run-channel-guest.txt" NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" ./hwgchan LobbyKORVC.ini
rc=$?
grep '^list 1033' run-channel-guest.txt
echo "run-channel-guest: the picture is $channel/run-channel-guest.png"
exit $rc
