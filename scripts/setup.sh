#!/usr/bin/env bash
# Installs what building, running and testing Hourloom needs on Debian.
# Idempotent and quiet when everything is already there.
set -euo pipefail

# fonts-wine holds Wine's own fonts (Marlett draws the title-bar buttons);
# Wine only recommends it, and we install without recommends. lib.sh copies
# the fonts into each prefix.
packages=(
  cmake make g++ clang
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 fonts-wine
  xvfb xauth xdotool imagemagick
  googletest python3 python3-dbf
)

have_package() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

updated=0
update_once() {
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
}

# 32-bit Wine needs the i386 architecture before its packages can be found.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  updated=0
fi

missing=()
for p in "${packages[@]}"; do
  have_package "$p" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  update_once
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
