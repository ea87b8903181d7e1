#!/usr/bin/env bash
# lecteur-ecran.sh [DOSSIER] : le flot du banc de la trace (mesure « acces »)
# sous le vrai pont AT-SPI de Qt (plateforme xcb sur un Xvfb à lui, bus de
# session et bus d'accessibilité à lui), pendant qu'un client pyatspi compte
# les annonces et lit la trace. DOSSIER : la construction (build).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$racine/build}" && pwd)"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" RACINE="$racine" BUILD="$build"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  sleep 1
  /usr/bin/python3 "$RACINE/tests/peers/lecteur_atspi.py" 3 120 &
  lecteur=$!
  sleep 2
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$BUILD/bench_trace" 3000000 16 acces
  wait "$lecteur"
  kill "$bus" 2>/dev/null || true
' 2> >(grep -v "fd limit" >&2)
