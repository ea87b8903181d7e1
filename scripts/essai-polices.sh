#!/usr/bin/env bash
# essai-polices.sh DOSSIER_DE_CONSTRUCTION : les fenêtres entières
# (tst_Principa fenetresOuvertes) sous d'autres jeux de polices, chacun dans
# un fichier fontconfig à lui : les polices de la machine ne changent pas.
# DejaVu seule, puis DejaVu avec les URW base35 que ghostscript, et donc
# la plupart des bureaux, installent.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
construction="$(cd "$1" && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/marvesto/polices"
mkdir -p "$cache"

# Les URW de la machine, sinon celles du paquet, dépaquetées sans l'installer.
urw=/usr/share/fonts/opentype/urw-base35
regles=/usr/share/fontconfig/conf.avail
if [ ! -d "$urw" ]; then
  if [ ! -d "$cache/urw/usr/share/fonts/opentype/urw-base35" ]; then
    (cd "$cache" && rm -f fonts-urw-base35_*.deb && apt-get download -qq fonts-urw-base35 2>/dev/null &&
      dpkg -x fonts-urw-base35_*.deb urw && rm -f fonts-urw-base35_*.deb)
  fi
  urw="$cache/urw/usr/share/fonts/opentype/urw-base35"
  regles="$cache/urw/usr/share/fontconfig/conf.avail"
fi

# jeu NOM DOSSIER_DE_RÈGLES DOSSIERS... : écrit le fichier fontconfig du jeu.
jeu() {
  local nom=$1 regles_jeu=$2
  shift 2
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for d in "$@"; do echo "  <dir>$d</dir>"; done
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    [ -n "$regles_jeu" ] && for r in "$regles_jeu"/urw-*.conf; do
      case $r in *fallback-specifics*) ;; *) echo "  <include>$r</include>" ;; esac
    done
    echo "  <cachedir>$cache/fc-$nom</cachedir>"
    echo '</fontconfig>'
  } >"$cache/$nom.conf"
}
dejavu=/usr/share/fonts/truetype/dejavu
jeu dejavu "" "$dejavu"
jeu dejavu-urw "$regles" "$dejavu" "$urw"

echec=0
for nom in dejavu dejavu-urw; do
  journal="$construction/polices-$nom.log"
  if FONTCONFIG_FILE="$cache/$nom.conf" \
    QT_QPA_PLATFORM="offscreen:configfile=$racine/tests/ecran-1080.json" \
    "$construction/tst_Principa" fenetresOuvertes >"$journal" 2>&1; then
    echo "polices $nom : $(grep -E '^Totals:' "$journal")"
  else
    grep -E '^(FAIL|   Loc)' -A12 "$journal" | head -n 40
    echo "polices $nom : échec, voir $journal"
    echec=1
  fi
done
exit "$echec"
