#!/usr/bin/env bash
# Installe ce qui manque, construit et lance toute la suite : une fois
# normalement, une fois sous AddressSanitizer et UBSan, puis le fuzzing borné.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
"$racine/scripts/deps.sh"

# La Debian neuve de l'essai du paquet se télécharge pendant les
# constructions : elle attend le réseau, les compilations les cœurs.
base_paquet=""
if [ "${MARVESTO_TEST_PAQUET:-0}" = 1 ]; then
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  mkdir -p "$racine/build-paquet"
  $sudo_ "$racine/scripts/essai-paquet.sh" --base >"$racine/build-paquet/base.log" 2>&1 &
  base_paquet=$!
fi

# Une construction à la fois passe en fond, au rang SCHED_IDLE : elle ne
# prend que le temps de processeur que les essais laissent (ils attendent
# surtout minuteries et sockets) et ne leur en ôte jamais. Sa sortie
# s'affiche quand on l'attend.
fond=""
fond_nom=""
fond_journal=""
arrete_fond() {
  if [ -n "$fond" ]; then kill -- -"$fond" 2>/dev/null || true; fi
}
trap arrete_fond EXIT
# en_fond NOM JOURNAL commande...
en_fond() {
  fond_nom=$1
  fond_journal=$2
  shift 2
  echo "== $fond_nom (en fond)"
  setsid -w chrt --idle 0 "$@" >"$fond_journal" 2>&1 </dev/null &
  fond=$!
}
attends_fond() {
  local r=0
  wait "$fond" || r=$?
  fond=""
  echo "== $fond_nom"
  cat "$fond_journal"
  [ "$r" -eq 0 ] || { echo "$fond_nom : échec ($r)"; exit 1; }
}

echo "== Style"
fichiers=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $fichiers

echo "== Construction"
# lld lie un essai quatre fois plus vite que ld : une soixantaine de liens
# par construction. scripts/package.sh seul garde l'éditeur de Debian.
lier=-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
"$racine/scripts/build.sh" "$racine/build" -DWERROR=ON "$lier"
# Les bancs restent construits par la construction normale : ici rien ne les
# lance. -g1 : les rapports des sanitizers (fonctions, lignes, appels
# déroulés) sont les mêmes qu'avec -g, pour une compilation plus courte.
mkdir -p "$racine/build-asan"
en_fond "Construction sous sanitizers" "$racine/build-asan/construction.log" \
  "$racine/scripts/build.sh" "$racine/build-asan" -DSANITIZE=ON -DWERROR=ON -DBANCS=OFF "$lier" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
echo "== Modules"
# Aucun cycle entre dossiers ; chaque #include à contre-sens refusé.
python3 "$racine/scripts/graphe_inclusions.py" "$racine/src" | tail -n 1
"$racine/scripts/inclusions_interdites.sh" "$racine/build"

echo "== Tests"
(cd "$racine/build" && ctest --output-on-failure -j"$(nproc)") | tee "$racine/build/ctest.log"
echo "== Fenêtres sous d'autres polices"
"$racine/scripts/essai-polices.sh" "$racine/build"

echo "== Installation"
# Ce que cmake --install pose, là où le bureau le cherche, et valide.
installe="$racine/build/installe"
rm -rf "$installe"
DESTDIR="$installe" cmake --install "$racine/build" --prefix /usr >/dev/null
id=org.marvesto.marvesto
for f in bin/marvesto share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/marvesto.svg share/icons/hicolor/48x48/apps/marvesto.png \
  share/icons/hicolor/256x256/apps/marvesto.png share/man/man1/marvesto.1.gz; do
  [ -f "$installe/usr/$f" ] || { echo "non installé : /usr/$f"; exit 1; }
done
for t in 48 256; do
  taille=$(identify -format '%wx%h' "$installe/usr/share/icons/hicolor/${t}x$t/apps/marvesto.png")
  [ "$taille" = "${t}x$t" ] || { echo "icône ${t}x$t : $taille"; exit 1; }
done
desktop-file-validate "$installe/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$installe/usr/share/metainfo/$id.metainfo.xml"

echo "== Paquet Debian"
paquet=$("$racine/scripts/package.sh" "$racine/build" 2>"$racine/build/paquet.log") ||
  { tail -n 30 "$racine/build/paquet.log"; exit 1; }
grep -E '^[EW]: ' "$racine/build/paquet.log" || true
echo "$paquet"
# Installé, démarré et retiré dans une Debian neuve : 35 s environ, une
# minute la première fois (debootstrap, dont l'archive reste dans build-paquet).
if [ -n "$base_paquet" ]; then
  wait "$base_paquet" || { cat "$racine/build-paquet/base.log"; exit 1; }
  cat "$racine/build-paquet/base.log"
  $sudo_ "$racine/scripts/essai-paquet.sh" "$paquet"
fi

attends_fond
# Pendant les essais sous sanitizers et le fuzzing : Qt croisé (une fois),
# application, tests et zip pour Windows.
mkdir -p "$racine/build-windows"
en_fond "Windows : Qt croisé (une fois), application, zip" "$racine/build-windows/construction.log" \
  "$racine/scripts/windows/build.sh" "$racine/build-windows"
echo "== Tests sous sanitizers"
(cd "$racine/build-asan" && ctest --output-on-failure -j"$(nproc)") | tee "$racine/build-asan/ctest.log"

echo "== Fuzzing borné"
# Lignes seules, comme sous sanitizers : une trouvaille se lit pareil.
CC=clang CXX=clang++ cmake -S "$racine" -B "$racine/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DWERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" >/dev/null
# Toutes les cibles fuzz_*, une par fichier de fuzz/.
cibles=()
for source in "$racine"/fuzz/fuzz_*.cpp; do
  cibles+=(--target "$(basename "$source" .cpp)")
done
cmake --build "$racine/build-fuzz" -j"$(nproc)" "${cibles[@]}"
# Les cibles tournent ensemble : le temps borné est celui d'une seule.
pids=()
noms=()
for f in "$racine"/build-fuzz/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  nom=$(basename "$f")
  mkdir -p "$racine/build-fuzz/corpus-$nom"
  # Graines versionnées (fuzz/corpus-<cible>) lues en plus, jamais écrites.
  graines=()
  [ -d "$racine/fuzz/corpus-$nom" ] && graines=("$racine/fuzz/corpus-$nom")
  "$f" -max_total_time="${FUZZ_SECONDES:-30}" -max_len=4096 \
    "$racine/build-fuzz/corpus-$nom" "${graines[@]}" >"$racine/build-fuzz/$nom.log" 2>&1 &
  pids+=($!)
  noms+=("$nom")
done
trouvaille=0
for i in "${!pids[@]}"; do
  nom=${noms[$i]}
  if ! wait "${pids[$i]}"; then
    tail -n 60 "$racine/build-fuzz/$nom.log"
    echo "$nom : trouvaille, voir build-fuzz/$nom.log"
    trouvaille=1
  else
    echo "$nom : $(grep -E '^Done' "$racine/build-fuzz/$nom.log")"
  fi
done
[ "$trouvaille" -eq 0 ] || exit 1
attends_fond
echo "== Windows : tests sous Wine"
"$racine/scripts/windows/test.sh" --construit "$racine/build-windows" | tee "$racine/build-windows/test.log"

echo "== Tout est passé"
# Bilan des deux passages de ctest et de celui sous Wine, sur la dernière ligne.
total=$(awk '/tests passed, [0-9]+ tests failed out of/ { n += $NF } END { print n + 0 }' \
  "$racine/build/ctest.log" "$racine/build-asan/ctest.log")
windows=$(sed -n 's/^Windows (Wine) : \([0-9]*\) tests passés.*/\1/p' "$racine/build-windows/test.log")
total=$((total + ${windows:-0}))
echo "Tests: $total passed, 0 failed"
