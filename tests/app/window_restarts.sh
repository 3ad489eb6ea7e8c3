#!/usr/bin/env bash
# The window as a user meets it on a desktop with a real window manager
# (openbox, which frames the window only after it is mapped): started and
# closed again and again without being touched, it keeps its place and its
# outer size, on the screen and in the settings file. Run under xvfb-run;
# argument: the program.
set -euo pipefail
program=$1
starts=${2:-11}

home=$(mktemp -d)
wm=
pid=
cleanup() {
  # SIGTERM closes the program in order, writing into $home: wait for it.
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null || true
  fi
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data \
  XDG_STATE_HOME=$home/state QT_QPA_PLATFORM=xcb
settings=$XDG_CONFIG_HOME/pistavo/HKEY_CURRENT_USER.reg

# Polls until the command succeeds; the limit only keeps a broken run from
# hanging, the result never depends on it.
until_true() {
  local limit=$((SECONDS + 120))
  until "$@"; do
    [ "$SECONDS" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

openbox --sm-disable > /dev/null 2>&1 &
wm=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
until_true wm_running || { echo "openbox did not start"; exit 1; }

# Outer bounds on the screen: the window's own rectangle widened by the
# frame the window manager reports for it.
outer() {
  local w=$1 extents x y width height
  extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
  [[ $extents == *=* ]] || return 1
  read -r l r t b <<< "$(sed 's/.*= //; s/,//g' <<< "$extents")"
  eval "$(xwininfo -id "$w" | sed -n \
    's/^ *Absolute upper-left X: *\(-*[0-9]*\)/x=\1/p; s/^ *Absolute upper-left Y: *\(-*[0-9]*\)/y=\1/p;
     s/^ *Width: *\([0-9]*\)/width=\1/p; s/^ *Height: *\([0-9]*\)/height=\1/p')"
  echo "$((x - l)) $((y - t)) $((width + l + r)) $((height + t + b))"
}

stored() {
  local v out=""
  for v in Left Top Width Height; do
    out+="$(( 16#$(sed -n "s/^\"$v\"=dword:\([0-9a-fA-F]*\).*/\1/p" "$settings") )) "
  done
  echo "${out% }"
}

framed_at() { [ "$(outer "$1")" = "$2" ]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }

first=
for run in $(seq 1 "$starts"); do
  "$program" > /dev/null 2>&1 &
  pid=$!
  windows=$(timeout 120 xdotool search --sync --name '^Velquor-Pistavo 2\.2$')
  window=${windows%%$'\n'*}
  if [ -z "$first" ]; then
    until_true outer "$window" > /dev/null || { echo "start $run: never framed"; exit 1; }
  elif ! until_true framed_at "$window" "$first"; then
    echo "start $run: shown at $(outer "$window"), closed at $first the first time"
    exit 1
  fi
  shown=$(outer "$window")
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+b
  until_true gone || { echo "start $run: Alt+B did not close the window"; exit 1; }
  wait "$pid" || true
  pid=
  now=$(stored)
  # The first start may be closed before the window manager's frame has
  # been taken into account; what it stores is the reference from then on.
  [ -n "$first" ] || { first=$now; shown=$now; }
  if [ "$now" != "$first" ] || [ "$shown" != "$first" ]; then
    echo "start $run: shown at $shown, stored $now; first close stored $first"
    exit 1
  fi
done
echo "$starts starts: shown and stored at $first each time"

# Bounds stored elsewhere on the screen (as a user's last session left
# them) are where the window shows, outer size included, and stay so.
set_stored() {
  local v value values=("$@") i=0
  for v in Left Top Width Height; do
    value=$(printf '%08x' "${values[$i]}")
    sed -i "s/^\"$v\"=dword:[0-9a-fA-F]*/\"$v\"=dword:$value/" "$settings"
    i=$((i + 1))
  done
}
set_stored 100 120 800 600
for run in 1 2 3; do
  "$program" > /dev/null 2>&1 &
  pid=$!
  windows=$(timeout 120 xdotool search --sync --name '^Velquor-Pistavo 2\.2$')
  window=${windows%%$'\n'*}
  until_true framed_at "$window" "100 120 800 600" \
    || { echo "stored 100 120 800 600, shown at $(outer "$window")"; exit 1; }
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+b
  until_true gone || { echo "Alt+B did not close the window"; exit 1; }
  wait "$pid" || true
  pid=
  [ "$(stored)" = "100 120 800 600" ] || { echo "stored $(stored) after 100 120 800 600"; exit 1; }
done
echo "and shown and stored at 100 120 800 600 from a stored place"
