#!/usr/bin/env bash
# Installe ce qui manque, construit et lance Marvesto.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
"$racine/scripts/deps.sh" app
# Sans -Werror, même si scripts/test.sh l'a laissé dans le cache ; rien que
# l'application, ni les essais ni les bancs.
CIBLE=marvesto "$racine/scripts/build.sh" "$racine/build" -DWERROR=OFF
exec "$racine/build/marvesto" "$@"
