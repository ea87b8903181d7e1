#!/bin/sh
# Un réseau à nous pour les diffusions : à lancer sous « unshare -n », qui
# donne un espace de noms réseau neuf. Un pont 10.77.0.1/24 et deux
# équipements, chacun dans son propre espace (10.77.0.2 et 10.77.0.3), reliés
# par une paire veth. Rien ne sort sur les interfaces de la machine : tout
# meurt avec les processus.
#   espace_enip.sh REPONDEUR COMMANDE [ARGUMENTS...]
set -eu
repondeur=$1
shift
ici=$(readlink /proc/self/ns/net)
garde=""
dossier=$(mktemp -d)
fin() {
  for p in $garde; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dossier"
}
trap fin EXIT INT TERM

ip link set lo up
ip link add br0 type bridge
ip addr add 10.77.0.1/24 dev br0
ip link set br0 up
for i in 1 2; do
  # le processus qui tient l'espace de l'équipement, borné dans le temps
  unshare -n sleep 60 &
  tient=$!
  garde="$garde $tient"
  n=0
  while [ "$(readlink /proc/$tient/ns/net 2>/dev/null || echo "$ici")" = "$ici" ]; do
    n=$((n + 1))
    [ $n -lt 200 ] || { echo "espace $i pas prêt" >&2; exit 1; }
    sleep 0.01
  done
  ip link add a$i type veth peer name b$i
  ip link set a$i master br0
  ip link set a$i up
  ip link set b$i netns "$tient"
  nsenter -t "$tient" -n ip link set lo up
  nsenter -t "$tient" -n ip addr add 10.77.0.$((i + 1))/24 dev b$i
  nsenter -t "$tient" -n ip link set b$i up
  nsenter -t "$tient" -n python3 "$repondeur" --diffusion --sans-entree --duree 30 \
    --adresse 10.77.0.$((i + 1)) --port 44818 --serie $((0x1000 + i)) --nom "Equipement $i" \
    </dev/null >"$dossier/pret$i" &
  garde="$garde $!"
done
# chaque répondeur dit « PORT » une fois ses sockets ouvertes
n=0
until grep -q PORT "$dossier/pret1" && grep -q PORT "$dossier/pret2"; do
  n=$((n + 1))
  [ $n -lt 1500 ] || { echo "répondeurs pas prêts" >&2; exit 1; }
  sleep 0.01
done
"$@"
