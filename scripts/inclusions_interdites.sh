#!/usr/bin/env bash
# inclusions_interdites.sh DOSSIER_DE_CONSTRUCTION : un #include à contre-sens
# ne compile pas. Chaque petit fichier est compilé avec les options d'une
# vraie source de la cible (compile_commands.json) : l'inclusion permise
# doit passer, l'interdite échouer.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
construction="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# La commande de compilation d'une source, la source remplacée par un fichier
# d'essai, sans objet produit.
commande() {
  python3 - "$construction/compile_commands.json" "$1" "$2" <<'PY'
import json, shlex, sys
base, source, essai = sys.argv[1:]
for e in json.load(open(base)):
    if e['file'] == source:
        args = shlex.split(e['command'])
        i = args.index('-o')
        del args[i:i + 2]
        args = [essai if a == source else a for a in args if a not in ('-MD',)]
        while '-MF' in args:
            j = args.index('-MF'); del args[j:j + 2]
        while '-MT' in args:
            j = args.index('-MT'); del args[j:j + 2]
        print(shlex.join(args + ['-fsyntax-only']))
        break
else:
    sys.exit('pas de commande pour ' + source)
PY
}

echecs=0
# cible (une de ses sources) | permis | interdit | ce que l'interdit dit
while IFS='|' read -r source permis interdit quoi; do
  [ -n "$source" ] || continue
  source="$racine/$source"
  for sorte in permis interdit; do
    f="$tmp/$sorte.cpp"
    printf '#include %s\n' "${!sorte}" >"$f"
    cmd=$(commande "$source" "$f")
    if (cd "$construction" && eval "$cmd") >"$tmp/sortie" 2>&1; then
      [ "$sorte" = permis ] && continue
      echo "COMPILE : $quoi (${interdit})"
      echecs=1
    else
      [ "$sorte" = interdit ] && continue
      echo "NE COMPILE PAS : ${permis} (témoin de « $quoi »)"
      head -n 5 "$tmp/sortie"
      echecs=1
    fi
  done
done <<'TABLE'
src/logique/trame/Trame.cpp|<QtCore/QString>|<QtWidgets/QWidget>|un en-tête de fenêtre dans la logique
src/logique/terminals/CoeurTerminal.cpp|<QtCore/QString>|<QtGui/QColor>|un en-tête graphique dans la logique
src/logique/trame/Trame.cpp|"Trame.h"|"CoeurTerminal.h"|un module de la logique qui inclut un module au-dessus de lui
src/logique/serial/COMDRV2.cpp|"Boites.h"|"Session.h"|la voie série qui inclut les sessions
src/fenetres/terminals/FenetreTerminal.cpp|"Composants.h"|"Principa.h"|les fenêtres terminal qui incluent le cadre
TABLE
[ "$echecs" -eq 0 ] && echo "inclusions à contre-sens : toutes refusées"
exit "$echecs"
