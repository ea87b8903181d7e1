#!/usr/bin/env bash
# build.sh DOSSIER [options cmake...] : configure et construit tout, ou
# seulement la cible CIBLE quand elle est donnée.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
dossier="$1"
shift
cmake -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dossier" -j"$(nproc)" ${CIBLE:+--target "$CIBLE"}
