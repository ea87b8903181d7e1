#!/usr/bin/env bash
# Installe ce qui manque, construit et lance Marvesto.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
"$racine/scripts/deps.sh"
# Sans -Werror, même si scripts/test.sh l'a laissé dans le cache.
"$racine/scripts/build.sh" "$racine/build" -DWERROR=OFF
exec "$racine/build/marvesto" "$@"
