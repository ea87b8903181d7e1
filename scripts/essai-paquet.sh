#!/usr/bin/env bash
# essai-paquet.sh PAQUET.deb : installe le paquet avec apt dans une Debian 12
# neuve (chroot fait par debootstrap, gardé en archive pour les fois
# suivantes), démarre la commande de son entrée de menu sous un serveur X
# virtuel, attend sa fenêtre, puis retire le paquet et vérifie qu'il ne
# laisse aucun fichier. Root et le miroir Debian sont nécessaires.
# essai-paquet.sh --base : seulement l'archive de la Debian neuve, que
# scripts/test.sh fait faire pendant qu'il compile (le réseau attend, pas
# les cœurs).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
base_seule=0
if [ "${1:-}" = "--base" ]; then
  base_seule=1
else
  paquet="$(realpath "$1")"
fi
[ "$(id -u)" -eq 0 ] || { echo "essai-paquet.sh : il faut root (chroot, mount)"; exit 1; }
cache="$racine/build-paquet"
base="$cache/debian12-minbase.tar"
miroir="${MARVESTO_MIROIR:-http://deb.debian.org/debian}"
mkdir -p "$cache"

travail=$(mktemp -d)
systeme="$travail/systeme"
xvfb=""
appli=""
nettoie() {
  [ -n "$appli" ] && kill "$appli" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  mountpoint -q "$systeme/proc" && umount "$systeme/proc"
  rm -rf "$travail"
}
trap nettoie EXIT

if [ ! -f "$base" ]; then
  echo "Debian 12 minimale (debootstrap, une fois)"
  debootstrap --variant=minbase bookworm "$systeme" "$miroir" >"$travail/debootstrap.log" 2>&1 ||
    { tail -n 20 "$travail/debootstrap.log"; exit 1; }
  # Le .tmp renommé : une archive à moitié écrite n'est jamais prise.
  tar -C "$systeme" -cf "$base.tmp" . && mv "$base.tmp" "$base"
  [ "$base_seule" -eq 0 ] || exit 0
elif [ "$base_seule" -eq 1 ]; then
  exit 0
else
  mkdir -p "$systeme"
  tar -C "$systeme" -xf "$base"
fi
cp /etc/resolv.conf "$systeme/etc/resolv.conf"
mount -t proc proc "$systeme/proc"
cp "$paquet" "$systeme/tmp/"
dans() { chroot "$systeme" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

echo "apt install ./$(basename "$paquet")"
dans apt-get update -qq
dans env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$paquet")" \
  >"$travail/apt.log" 2>&1 || { tail -n 30 "$travail/apt.log"; exit 1; }
dans dpkg -L marvesto >"$travail/fichiers"

# La commande de l'entrée de menu, sans ses codes de champ (%f, %U...).
commande=$(sed -n 's/^Exec=//p' "$systeme/usr/share/applications/org.marvesto.marvesto.desktop" |
  sed 's/ %[a-zA-Z]//g')
[ -n "$commande" ] || { echo "pas de ligne Exec dans l'entrée de menu"; exit 1; }

# Un serveur X sur l'hôte : sa socket abstraite se voit depuis le chroot.
exec 3>"$travail/affichage"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$travail/affichage" ] && break; sleep 0.1; done
affichage=":$(head -n 1 "$travail/affichage")"
echo "démarre « $commande » sur $affichage"
# shellcheck disable=SC2086
chroot "$systeme" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$affichage" $commande \
  >"$travail/appli.log" 2>&1 &
appli=$!
vue=""
for _ in $(seq 150); do
  if xwininfo -display "$affichage" -root -tree 2>/dev/null | grep -q '"Marvesto - Version : '; then
    vue=oui
    break
  fi
  kill -0 "$appli" 2>/dev/null || break
  sleep 0.1
done
[ -n "$vue" ] || { echo "la fenêtre de Marvesto n'est pas apparue"; cat "$travail/appli.log"; exit 1; }
kill "$appli"
wait "$appli" 2>/dev/null || true
appli=""

echo "apt remove --purge marvesto"
dans env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq marvesto >"$travail/apt.log" 2>&1 ||
  { tail -n 30 "$travail/apt.log"; exit 1; }
restes=0
while read -r f; do
  if [ -f "$systeme$f" ] || [ -L "$systeme$f" ]; then
    echo "reste après retrait : $f"
    restes=1
  fi
done <"$travail/fichiers"
[ "$restes" -eq 0 ]
echo "paquet installé, démarré et retiré proprement"
