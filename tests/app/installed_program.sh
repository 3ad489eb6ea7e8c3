#!/usr/bin/env bash
# The installed program on a real X server, as a user meets it: installed
# into a fresh prefix, started from its menu entry, its window carries the program
# icon and belongs to the desktop entry, and F1 opens the help file from
# share/pistavo. Run under xvfb-run; arguments: cmake, the build folder.
set -euo pipefail
cmake=$1
build=$2

prefix=$(mktemp -d)
pid=
cleanup() {
  # SIGTERM closes the program in order, writing its settings into the
  # prefix: wait for it before the prefix goes.
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$prefix"
}
trap cleanup EXIT

"$cmake" --install "$build" --prefix "$prefix" --component pistavo > /dev/null
export XDG_CONFIG_HOME="$prefix/config" QT_QPA_PLATFORM=xcb
# Started the way the desktop menu starts it: by the entry's Exec line (a
# plain quoted path here, which the shell reads as the menu would).
entry="$prefix/share/applications/de.velquor_pistavo.Pistavo.desktop"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "\"$prefix/bin/pistavo\"" ] || { echo "menu entry runs $exec_line"; exit 1; }
eval "$exec_line &"
pid=$!

windows=$(timeout 30 xdotool search --sync --name '^Velquor-Pistavo 2\.2$')
window=${windows%%$'\n'*}
# Captured first: 'grep -q' would end the pipe early, which pipefail counts
# as a failure.
class=$(xprop -id "$window" WM_CLASS)
[[ $class == *'"pistavo"'* ]] \
  || { echo "window class is not the desktop entry's StartupWMClass: $class"; exit 1; }
icon=$(xprop -id "$window" _NET_WM_ICON)
[[ $icon == *'Icon (16 x 16)'* ]] || { echo "window has no program icon"; exit 1; }

xdotool windowfocus --sync "$window" key F1
# The help window is titled by the help file; a missing file would give a
# message box titled "Hilfe" alone.
timeout 20 xdotool search --sync --name 'Velquor-Pistavo.*Hilfe' > /dev/null \
  || { echo "F1 did not open the installed help file"; exit 1; }
echo "installed program: icon, window class and help file found"
