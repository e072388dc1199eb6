#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a packager would, and looks at what arrived:
# every file in its GNU folder, the icons of the sizes their folders name, the programs without
# an RPATH, the version of kova-cli in the AppStream file, and the desktop entry, the AppStream
# file and the manual pages passed through their own validators. Exit 77 (skipped) when a
# validator is not installed (scripts/install-deps.sh installs them).
# Usage: install_test.sh BUILD_FOLDER SOURCE_FOLDER WITH_WINDOW(ON|OFF) APPSTREAM_ID
set -uo pipefail
source "$(dirname "$0")/common.sh"
build=$1 source=$2 with_window=$3 appstream_id=$4
need_tools readelf groff man
[ "$with_window" = ON ] && need_tools desktop-file-validate appstreamcli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }

files=(bin/kova-cli share/man/man1/kova-cli.1 share/man/man1/kova.1
       share/bash-completion/completions/kova-cli share/doc/kova/LICENSE)
if [ "$with_window" = ON ]; then
  files+=(bin/kova share/applications/kova.desktop "share/metainfo/$appstream_id.metainfo.xml"
          share/icons/hicolor/scalable/apps/kova.svg share/kova/KOVA.html)
  for size in 32 48 64 128 256; do files+=("share/icons/hicolor/${size}x${size}/apps/kova.png"); done
fi
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done

for program in "$prefix"/bin/*; do
  readelf -d -W "$program" | grep -qE '\((RPATH|RUNPATH)\)' && fail "$program keeps an RPATH: $(readelf -d "$program" | grep PATH)"
done
version=$("$prefix/bin/kova-cli" --version) || fail "the installed kova-cli does not run"
version=${version#kova-cli }

if [ "$with_window" = ON ]; then
  for png in "$prefix"/share/icons/hicolor/*x*/apps/kova.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, not $size"
  done
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/kova.svg" || fail "kova.svg is no SVG"
  desktop=$prefix/share/applications/kova.desktop
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$prefix/share/icons/hicolor/256x256/apps/$icon.png" ] || fail "Icon=$icon is not installed"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not installed in bin"
  metainfo=$prefix/share/metainfo/$appstream_id.metainfo.xml
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not $version"
  grep -q "<launchable type=\"desktop-id\">kova.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not launch kova.desktop"
fi

bash "$source/tests/packaging/man_pages_test.sh" "$prefix/bin/kova-cli" \
  "$prefix"/share/man/man1/kova-cli.1 "$prefix"/share/man/man1/kova.1 || fail "manual pages"
bash "$source/tests/packaging/completion_test.sh" \
  "$prefix/share/bash-completion/completions/kova-cli" "$prefix/bin/kova-cli" || fail "completion"

finish "installed ${#files[@]} files into a fresh prefix; validators content"
