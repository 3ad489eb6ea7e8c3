#!/usr/bin/env bash
# The Debian package as a club member meets it. Steps (first argument):
#   build    makes the package from the build folder with CPack, as
#            'make package' does, and checks its fields and contents;
#   lintian  lintian finds no error in it;
#   install  installs it with apt (as root), starts the installed program
#            for a user whose home holds settings, a protocol and a template,
#            removes it, installs it again and purges it; the user's files
#            (and the session journal the program made) stay as they were.
# Further arguments: cpack, the build folder, the folder for the package,
# the program's version.
set -euo pipefail
step=$1
cpack=$2
build=$3
out=$4
version=$5
data=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "FAILED: $*"
  exit 1
}

the_package() {
  local debs=("$out"/pistavo_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not exactly one package in $out: ${debs[*]}"
  echo "${debs[0]}"
}

build_package() {
  rm -rf "$out"
  "$cpack" --config "$build/CPackConfig.cmake" -B "$out" > "$out.log" 2>&1 \
    || { cat "$out.log"; fail "cpack"; }
  local deb arch
  deb=$(the_package)
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "pistavo_${version}_${arch}.deb" ] || fail "package named $deb"
  [ "$(dpkg-deb -f "$deb" Package)" = pistavo ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"

  # The libraries the programs link (found by dpkg-shlibdeps) and what the
  # program loads or starts at run time.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
  local names
  names=$(sed 's/([^)]*)//g; s/ //g' <<< "$depends" | tr ',|' '\n\n')
  for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
      libqt6sql6 libqt6sql6-sqlite python3 python3-uno libreoffice-calc libreoffice-writer; do
    grep -qxF "$needed" <<< "$names" || fail "Depends lacks $needed"
  done

  local contents
  contents=$(dpkg-deb -c "$deb")
  for file in /usr/bin/pistavo /usr/bin/barrier-sim /usr/share/pistavo/pistavo.hlp \
      /usr/share/pistavo/pistavo.doc /usr/share/pistavo/unobridge.py \
      /usr/share/pistavo/unooffice.py /usr/share/pistavo/anzeige.png \
      /usr/share/applications/de.velquor_pistavo.Pistavo.desktop \
      /usr/share/metainfo/de.velquor_pistavo.Pistavo.metainfo.xml \
      /usr/share/icons/hicolor/scalable/apps/pistavo.svg \
      /usr/share/icons/hicolor/48x48/apps/pistavo.png \
      /usr/share/man/man1/pistavo.1.gz /usr/share/man/man1/barrier-sim.1.gz \
      /usr/share/doc/pistavo/copyright /usr/share/doc/pistavo/changelog.gz; do
    grep -q " \.$file\$" <<< "$contents" || fail "package lacks $file"
  done
  # Everything under /usr, owned by root, and no test program along.
  if grep -v ' \./usr/\| \./$' <<< "$contents"; then fail "files outside /usr"; fi
  if grep -v ' root/root ' <<< "$contents"; then fail "files not owned by root"; fi
  if grep -E 'pathsprobe|journal_child|screen-grab|_tests' <<< "$contents"; then
    fail "test programs in the package"
  fi

  # The staging folder must not leak into what is installed: the menu
  # entry starts /usr/bin/pistavo.
  local tree
  tree=$(mktemp -d)
  dpkg-deb -x "$deb" "$tree"
  local exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$tree/usr/share/applications/de.velquor_pistavo.Pistavo.desktop")
  [ "$exec_line" = '"/usr/bin/pistavo"' ] || { rm -rf "$tree"; fail "menu entry runs $exec_line"; }
  if grep -rlI -e "$out" -e "_CPack_Packages" "$tree"; then
    rm -rf "$tree"
    fail "the staging folder is named in installed files"
  fi
  rm -rf "$tree"
  echo "package $(basename "$deb"): fields and contents as expected"
}

run_lintian() {
  local deb
  deb=$(the_package)
  command -v lintian > /dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
  # Warnings and notes are shown; an error fails.
  lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"
  echo "lintian: no errors"
}

# The Status of pistavo in dpkg's database, e.g. "ii " or "rc ", empty
# when dpkg never heard of it.
package_state() {
  dpkg-query -W -f='${db:Status-Abbrev}' pistavo 2> /dev/null || true
}

# The user's home is HOME for apt as well, so that a maintainer script
# clearing "~/..." would be caught.
apt_get() {
  HOME=$home DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"
}

install_and_purge() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing a package needs root; run the tests as root to include it"
    exit 77
  fi
  if [[ $(package_state) == ii* ]]; then
    echo "SKIPPED: a pistavo package is installed on this machine already; the test does not"
    echo "replace it ('sudo apt purge pistavo' first to include this test)"
    exit 77
  fi
  if [ -e /usr/bin/pistavo ] || [ -e /usr/share/pistavo ]; then
    echo "SKIPPED: /usr/bin/pistavo or /usr/share/pistavo exist without a package;"
    echo "the test does not overwrite them"
    exit 77
  fi
  local deb
  deb=$(the_package)

  # Globals: the exit trap runs after this function has returned.
  work=$(mktemp -d)
  pid=""
  installed=0
  cleanup() {
    [ -n "$pid" ] && kill "$pid" 2> /dev/null
    [ "$installed" -eq 1 ] && dpkg --purge pistavo > /dev/null 2>&1
    rm -rf "$work"
  }
  trap cleanup EXIT

  # A user's home: settings, a saved protocol, an own Word template.
  home="$work/home"
  mkdir -p "$home/.config/pistavo" "$home/Documents" "$home/.local/share/pistavo"
  cp "$data/app/data/all_values.reg" "$home/.config/pistavo/HKEY_CURRENT_USER.reg"
  cp "$data/protocol/data/tab_saved.txt" "$home/Documents/Rennen 2026.txt"
  printf 'own template\r\n' > "$home/.local/share/pistavo/pistavo.doc"

  # As the README says: apt resolves the dependencies (all present here
  # through scripts/install-deps; recommendations are left out).
  cp "$deb" "$work/"
  installed=1
  apt_get install --no-install-recommends "$work/$(basename "$deb")" \
    || fail "apt install"
  [[ $(package_state) == ii* ]] || fail "not installed: $(package_state)"
  [ -x /usr/bin/pistavo ] && [ -f /usr/share/pistavo/pistavo.hlp ] || fail "files missing"
  desktop-file-validate /usr/share/applications/de.velquor_pistavo.Pistavo.desktop \
    || fail "installed menu entry"

  # The installed program, started by the user: its session journal in the
  # user's state folder shows it came up and runs.
  (
    cd "$home"
    unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
    HOME=$home QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 exec /usr/bin/pistavo
  ) > "$work/program.log" 2>&1 &
  pid=$!
  local journal="" tries
  for ((tries = 0; tries < 300; tries++)); do
    journal=$(find "$home/.local/state/pistavo" -name 'session-*.journal' 2> /dev/null \
      | head -n 1 || true)
    [ -n "$journal" ] && break
    kill -0 "$pid" 2> /dev/null || { cat "$work/program.log"; fail "the program ended"; }
    sleep 0.1
  done
  [ -n "$journal" ] || { cat "$work/program.log"; fail "no session journal after 30 s"; }
  kill -0 "$pid" 2> /dev/null || { cat "$work/program.log"; fail "the program ended"; }
  kill "$pid"
  wait "$pid" 2> /dev/null || true
  pid=""
  echo "installed program started ($journal)"

  (cd "$home" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$work/user-files"
  apt_get remove pistavo || fail "apt remove"
  [ ! -e /usr/bin/pistavo ] || fail "/usr/bin/pistavo still there after remove"
  (cd "$home" && sha256sum --quiet -c "$work/user-files") || fail "remove changed user files"
  # Removed, the package leaves nothing for a purge; so it is installed
  # once more and purged.
  apt_get install --no-install-recommends "$work/$(basename "$deb")" || fail "apt install again"
  apt_get purge pistavo || fail "apt purge"
  installed=0
  [ -z "$(package_state)" ] || [[ $(package_state) == un* ]] \
    || fail "still known to dpkg after purge: $(package_state)"
  for gone in /usr/bin/pistavo /usr/bin/barrier-sim /usr/share/pistavo /usr/share/doc/pistavo \
      /usr/share/applications/de.velquor_pistavo.Pistavo.desktop; do
    [ ! -e "$gone" ] || fail "$gone still there after purge"
  done
  (cd "$home" && sha256sum --quiet -c "$work/user-files") || fail "purge changed user files"
  echo "installed, started, removed and purged; the user's settings, protocol, template" \
    "and journal are untouched"
}

case $step in
  build) build_package ;;
  lintian) run_lintian ;;
  install) install_and_purge ;;
  *) fail "unknown step $step" ;;
esac
