#!/usr/bin/env bash
# Builds Hourloom, lays out a working installation in a Wine prefix of its own
# and starts the program in a Wine virtual desktop. Uses the current display,
# or starts an Xvfb and says how to look at it.
#
#   scripts/run.sh           build, install into the prefix and start
#   HL_PREFIX=dir scripts/run.sh   use another prefix (default ~/.local/share/hourloom/wine)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

"$HL_ROOT/scripts/setup.sh"
echo "== building"
# Only what the installation holds; the tests are built by scripts/test.sh.
hl_build_windows hourloom_package

prefix="${HL_PREFIX:-$HOME/.local/share/hourloom/wine}"
mkdir -p "$(dirname "$prefix")"
hl_wine_env "$prefix"
if [ ! -f "$WINEPREFIX/.hourloom-ready" ]; then
  echo "== making the Wine prefix $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  touch "$WINEPREFIX/.hourloom-ready"
fi
# Also into a prefix made before the fonts were copied.
hl_prefix_fonts

# The installed layout: the program folder with its data folders, and the
# settings folder under the Windows folder (the program creates that itself).
package="$HL_ROOT/build/package"
program="$WINEPREFIX/drive_c/Program Files/Hourloom System"
mkdir -p "$program/Log" "$program/Sent" "$program/PlugIns" "$program/Client DB Folder"
cp -f "$package/Modules/"*.exe "$program/"
for dll in "$package/Modules/"*.dll; do [ -e "$dll" ] && cp -f "$dll" "$program/"; done
[ -e "$package/Modules/skin.bmp" ] && [ ! -e "$program/skin.bmp" ] && cp "$package/Modules/skin.bmp" "$program/"
cp -f "$package/PlugIns/"* "$program/PlugIns/" 2>/dev/null || true
# Starting tables are copied once: the user's own tables are never replaced.
for table in "$package/Client DB Folder/"*; do
  [ -e "$table" ] || continue
  [ -e "$program/Client DB Folder/$(basename "$table")" ] || cp "$table" "$program/Client DB Folder/"
done

# The starting settings go into the settings folder once; the user's own are kept.
settings="$WINEPREFIX/drive_c/windows/Hourloom Settings"
mkdir -p "$settings"
for file in "$package/Preferences/"*; do
  [ -e "$file" ] || continue
  [ -e "$settings/$(basename "$file")" ] || cp "$file" "$settings/"
done

if [ -z "${DISPLAY:-}" ]; then
  hl_start_xvfb
  echo "No display was set: Hourloom runs on the virtual display $DISPLAY."
  echo "Look at it with:  DISPLAY=$DISPLAY import -window root hourloom.png   (or x11vnc -display $DISPLAY)"
  trap hl_stop_session EXIT
fi

echo "== starting Hourloom (close it from its File menu or tray menu)"
cd "$program"
wine explorer /desktop=Hourloom,1024x768 "C:\\Program Files\\Hourloom System\\Hourloom.exe"
