#!/usr/bin/env bash
# Installe ce qui manque, construit et lance toute la suite : une fois
# normalement, une fois sous AddressSanitizer et UBSan, puis le fuzzing borné.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
cd "$racine"
"$racine/scripts/deps.sh"

echo "== Style"
fichiers=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $fichiers

echo "== Construction"
"$racine/scripts/build.sh" "$racine/build"
echo "== Tests"
(cd "$racine/build" && ctest --output-on-failure -j"$(nproc)") | tee "$racine/build/ctest.log"

echo "== Construction sous sanitizers"
"$racine/scripts/build.sh" "$racine/build-asan" -DSANITIZE=ON
echo "== Tests sous sanitizers"
(cd "$racine/build-asan" && ctest --output-on-failure -j"$(nproc)") | tee "$racine/build-asan/ctest.log"

echo "== Fuzzing borné"
CC=clang CXX=clang++ cmake -S "$racine" -B "$racine/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON >/dev/null
cmake --build "$racine/build-fuzz" -j"$(nproc)" --target fuzz_trame
for f in "$racine"/build-fuzz/fuzz_*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  nom=$(basename "$f")
  mkdir -p "$racine/build-fuzz/corpus-$nom"
  if ! "$f" -max_total_time="${FUZZ_SECONDES:-30}" -max_len=4096 \
    "$racine/build-fuzz/corpus-$nom" >"$racine/build-fuzz/$nom.log" 2>&1; then
    tail -n 60 "$racine/build-fuzz/$nom.log"
    echo "$nom : trouvaille, voir build-fuzz/$nom.log"
    exit 1
  fi
  grep -E '^Done' "$racine/build-fuzz/$nom.log"
done
echo "== Windows : Qt croisé (une fois), application, tests sous Wine"
mkdir -p "$racine/build-windows"
"$racine/scripts/windows/test.sh" "$racine/build-windows" | tee "$racine/build-windows/test.log"

echo "== Tout est passé"
# Bilan des deux passages de ctest et de celui sous Wine, sur la dernière ligne.
total=$(awk '/tests passed, [0-9]+ tests failed out of/ { n += $NF } END { print n + 0 }' \
  "$racine/build/ctest.log" "$racine/build-asan/ctest.log")
windows=$(sed -n 's/^Windows (Wine) : \([0-9]*\) tests passés.*/\1/p' "$racine/build-windows/test.log")
total=$((total + ${windows:-0}))
echo "Tests: $total passed, 0 failed"
