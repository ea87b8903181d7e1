#!/usr/bin/env bash
# build.sh [DOSSIER] : construit l'application et ses tests pour Windows x64
# contre le Qt du cache (qt.sh le fait s'il manque), puis assemble
# dist/marvesto-<version>-windows-x64.zip.
set -euo pipefail
racine="$(cd "$(dirname "$0")/../.." && pwd)"
ici="$racine/scripts/windows"
dossier="${1:-$racine/build-windows}"
qt="${MARVESTO_QT_WIN:-$HOME/.cache/marvesto/qt6-mingw-6.4.2}"
jobs="${JOBS:-$(nproc)}"

"$ici/qt.sh" "$qt"

echo "== Construction Windows ($dossier)"
mkdir -p "$dossier"
# -g1 : fonctions et lignes, ce que montre la trace d'un plantage sous Wine ;
# le zip est de toute façon dépouillé.
"$qt/bin/qt-cmake" -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt/mingw-w64.cmake" -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  >"$dossier/configure.log" 2>&1 || { tail -n 40 "$dossier/configure.log"; exit 1; }
cmake --build "$dossier" -j"$jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dossier/CMakeCache.txt")
nom="marvesto-$version-windows-x64"
dist="$racine/dist"
boite="$dist/$nom"
echo "== Assemblage $nom.zip"
rm -rf "$boite" "$dist/$nom.zip"
mkdir -p "$boite"/{platforms,styles,imageformats,translations,licences}
runtime_gcc=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
runtime_w64=/usr/x86_64-w64-mingw32/lib
cp "$dossier/marvesto.exe" "$boite/"
cp "$qt"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$boite/"
cp "$qt/plugins/platforms/qwindows.dll" "$boite/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$boite/styles/"
# Les images des constructeurs (logo) : BMP vient de QtGui, le reste d'ici.
cp "$qt"/plugins/imageformats/{qgif,qico,qjpeg}.dll "$boite/imageformats/"
# Les textes de Qt en français (qt6-translations-l10n), lus à côté de l'exécutable.
cp /usr/share/qt6/translations/qtbase_fr.qm "$boite/translations/"
cp "$runtime_gcc"/{libstdc++-6,libgcc_s_seh-1}.dll "$runtime_w64/libwinpthread-1.dll" "$boite/"
x86_64-w64-mingw32-strip --strip-unneeded "$boite"/*.exe "$boite"/*.dll "$boite"/*/*.dll
# Les greffons sont à côté de l'exécutable : qt.conf le dit, quoi qu'en
# pense le chemin compilé dans Qt6Core.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$boite/qt.conf"
cp "$racine/README.md" "$boite/README.md"
cp "$qt"/licences/{LGPL-3.0-only,GPL-3.0-only,GPL-2.0-only}.txt "$boite/licences/"
cp "$qt/licences/qtbase-copyright.txt" "$boite/licences/Qt-copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$boite/licences/libstdc++-libgcc-copyright.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$boite/licences/winpthread-mingw-w64-copyright.txt"
cat >"$boite/licences/LISEZMOI.txt" <<TXT
Marvesto $version pour Windows x64.
Qt 6.4.2 (Qt6Core, Qt6Gui, Qt6Widgets, Qt6Network et leurs greffons) est
redistribué sous la LGPL 3 (LGPL-3.0-only.txt, qui complète GPL-3.0-only.txt),
construit sans modification depuis les sources de Debian (qt6-base
6.4.2+dfsg) ; Qt-copyright.txt détaille les parties tierces incluses.
translations/qtbase_fr.qm : la traduction française de Qt (Debian,
qt6-translations-l10n 6.4.2), sous la même licence.
libstdc++-6.dll et libgcc_s_seh-1.dll : GCC, GPL 3 avec l'exception des
bibliothèques d'exécution de GCC ; libwinpthread-1.dll : mingw-w64, licences
MIT et BSD (voir les fichiers copyright).
TXT
(cd "$dist" && zip -qr9 "$nom.zip" "$nom")
echo "$dist/$nom.zip ($(du -h "$dist/$nom.zip" | cut -f1))"
echo "== Paquet $nom.msi"
rm -f "$dist/$nom.msi"
"$ici/msi.sh" "$boite" "$version" "$dist/$nom.msi" >"$dossier/msi.log" 2>&1 ||
  { tail -n 30 "$dossier/msi.log"; exit 1; }
echo "$dist/$nom.msi ($(du -h "$dist/$nom.msi" | cut -f1))"
