#!/usr/bin/env bash
# qt.sh [PREFIXE] : construit Qt 6.4.2 pour Windows x64 (mingw-w64) depuis les
# sources de Debian et l'installe dans un cache. Sans effet quand le cache est
# complet. Modules de qtbase : Core, Gui, Widgets, Network, Test.
set -euo pipefail
ici="$(cd "$(dirname "$0")" && pwd)"
version=6.4.2
prefixe="${1:-${MARVESTO_QT_WIN:-$HOME/.cache/marvesto/qt6-mingw-$version}}"
travail="${MARVESTO_QT_TRAVAIL:-$(dirname "$prefixe")/qt6-mingw-$version-travail}"
jobs="${JOBS:-$(nproc)}"

if [ -f "$prefixe/.complet" ]; then
  echo "Qt Windows déjà dans $prefixe"
  exit 0
fi

sudo_=""
[ "$(id -u)" -ne 0 ] && sudo_="sudo"
# journal FICHIER commande... : la sortie va au journal, sa fin s'affiche en cas d'échec.
journal() {
  local f="$1"
  shift
  "$@" >"$f" 2>&1 || { tail -n 40 "$f" >&2; echo "échec, voir $f" >&2; exit 1; }
}

# apt-get source a besoin d'une entrée deb-src ; on n'ajoute que la nôtre.
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
  echo "Ajout de l'entrée deb-src bookworm"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    $sudo_ tee /etc/apt/sources.list.d/marvesto-deb-src.sources >/dev/null
  $sudo_ apt-get update -qq
fi

rm -rf "$travail"
mkdir -p "$travail" "$prefixe"
cd "$travail"
echo "== Sources Debian de qtbase"
journal source.log apt-get source qt6-base
base=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$base" ] || { echo "sources introuvables" >&2; exit 1; }

# Correctifs propres à la construction croisée, rangés par module.
for p in "$ici"/patches/*.patch; do
  [ -f "$p" ] || continue
  echo "correctif $(basename "$p")"
  patch -d "$base" -p1 --forward <"$p"
done

# Les licences redistribuées avec le zip viennent des mêmes sources.
mkdir -p "$prefixe/licences"
for l in "$base"/LICENSES/*.txt "$base"/LICENSE.*; do
  [ -f "$l" ] && cp "$l" "$prefixe/licences/"
done
cp "$base/debian/copyright" "$prefixe/licences/qtbase-copyright.txt"
ls "$prefixe"/licences/*LGPL* >/dev/null

# La chaîne croisée reste dans le cache : le Qt installé s'en souvient.
cp "$ici/mingw-w64.cmake" "$prefixe/mingw-w64.cmake"
chaine="$prefixe/mingw-w64.cmake"

echo "== qtbase ($jobs tâches)"
sans=()
for f in dbus sql concurrent xml printsupport opengl vulkan tabletevent androiddeployqt \
  zstd openssl brotli glib icu libproxy; do
  sans+=("-DFEATURE_$f=OFF")
done
for l in zlib png jpeg freetype harfbuzz pcre2 doubleconversion textmarkdownreader; do
  sans+=("-DFEATURE_system_$l=OFF")
done
# FEATURE_opengl=OFF seul laisse l'OpenGL dynamique : INPUT_opengl=no le coupe vraiment.
journal configure-base.log cmake -S "$base" -B build-base -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$chaine" -DCMAKE_INSTALL_PREFIX="$prefixe" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DINPUT_opengl=no "${sans[@]}"
journal build-base.log cmake --build build-base -j"$jobs"
journal install-base.log cmake --install build-base

cd /
rm -rf "$travail"
touch "$prefixe/.complet"
echo "Qt Windows installé dans $prefixe ($(du -sh "$prefixe" | cut -f1))"
