#!/usr/bin/env bash
# package.sh [DOSSIER] : construit (Release, dans build-paquet par défaut) et
# fait le paquet Debian marvesto_<version>_amd64.deb avec CPack, puis le passe
# à lintian, qui échoue sur toute erreur. Le chemin du paquet est la seule
# ligne écrite sur la sortie standard ; le reste va sur la sortie d'erreur.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
dossier="${1:-$racine/build-paquet}"
if [ ! -f "$dossier/CMakeCache.txt" ]; then
  # Les options de durcissement de Debian, comme pour un paquet de l'archive.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
fi
cmake --build "$dossier" -j"$(nproc)" --target marvesto documentation >&2
rm -f "$dossier"/marvesto_*.deb
(cd "$dossier" && cpack -G DEB) >&2
paquet=$(ls "$dossier"/marvesto_*_amd64.deb)
lintian --fail-on error "$paquet" >&2
echo "$paquet"
