#!/usr/bin/env bash
# Installe ce qui manque, construit et lance Marvesto.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
"$racine/scripts/deps.sh"
"$racine/scripts/build.sh" "$racine/build"
exec "$racine/build/marvesto" "$@"
