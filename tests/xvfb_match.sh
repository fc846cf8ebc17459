#!/usr/bin/env bash
# Two real game windows on one Xvfb display against one vantrel-server play an online match
# by the mouse (vantrel-xplay moves the X pointer with xdotool and clicks), and save a picture
# of the whole display at every new screen and panel.
#
#   tests/xvfb_match.sh [BUILD_DIR] [SHOTS_DIR]      (defaults: build, build/xvfb-shots)
#
# Needs Xvfb and xdotool (scripts/setup installs them). The first window is
# in English and hosts a classic room; the second is in Hebrew and joins by the keypad.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shots=${2:-$build/xvfb-shots}
for tool in Xvfb xdotool flock; do
  command -v "$tool" >/dev/null || { echo "xvfb_match: $tool is missing (scripts/setup)"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$shots"
mkdir -p "$shots"

# Xvfb picks a free display number itself and tells it.
Xvfb -displayfd 3 -screen 0 1960x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# The server on a free loopback port, in a scratch folder.
"$build/server/vantrel-server" --data "$work/server" --port 0 >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/server.out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/server.out" | head -1)
[ -n "$base" ] || { echo "xvfb_match: the server did not start"; cat "$work/server.log"; exit 1; }
cat >"$work/online.json" <<EOF
{"projectId":"demo-vantrel","apiKey":"vantrel-local-key",
 "identityToolkitUrl":"$base/","secureTokenUrl":"$base/","firestoreUrl":"$base/"}
EOF

play() {  # name x hebrew [host rules]
  local name=$1 at=$2 hebrew=$3
  shift 3
  mkdir -p "$work/$name"
  XDG_DATA_HOME="$work/$name" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$build/tools/vantrel-xplay" --online-config "$work/online.json" --room "$work/room" \
    --name "$name" --at "$at" --hebrew "$hebrew" --shots "$shots" --limit 500 "$@" \
    >"$work/$name.log" 2>&1
}
play host 0,0 0 --host classic-v1 &
host=$!
sleep 1
play guest 980,0 1 &
guest=$!
status=0
wait "$host" || status=1
wait "$guest" || status=1
cat "$work/host.log" "$work/guest.log"
ls "$shots"
exit $status
