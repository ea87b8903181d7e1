#!/usr/bin/env bash
# deps.sh [app] : installe ce qu'une Debian 12 neuve n'a pas. Sans effet
# quand tout est là. « app » : seulement ce qu'il faut pour construire et
# lancer l'application (scripts/run.sh) ; sans argument, aussi les essais,
# les paquets et la construction pour Windows.
set -euo pipefail
paquets=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  fonts-dejavu-core qt6-translations-l10n
)
[ "${1:-}" = app ] || paquets+=(
  clang libclang-rt-14-dev clang-format lld
  socat python3-pymodbus python3-serial-asyncio tshark iproute2
  xvfb xauth imagemagick at-spi2-core python3-pyatspi dbus-user-session
  desktop-file-utils appstream lintian dpkg-dev librsvg2-bin debootstrap x11-utils
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine fonts-wine zip unzip wixl
)
manque=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manque+=("$p")
done
if [ ${#manque[@]} -gt 0 ]; then
  echo "Installation : ${manque[*]}"
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  $sudo_ apt-get update -qq
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo_ debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends "${manque[@]}"
fi
