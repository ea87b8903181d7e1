#!/usr/bin/env python3
# Graphe des dossiers selon les #include "..." (par nom de fichier, comme les
# chemins de CMake les trouvent) ; dit les noms ambigus et les cycles.
# Usage : scripts/graphe_inclusions.py [src]
import os, re, sys, collections
racine = sys.argv[1] if len(sys.argv) > 1 else 'src'
fichiers = {}
for d, _, fs in os.walk(racine):
    for f in fs:
        if f.endswith(('.h', '.cpp')):
            fichiers.setdefault(f, []).append(os.path.relpath(d, racine))
aretes = collections.defaultdict(set)
for d, _, fs in os.walk(racine):
    for f in fs:
        if not f.endswith(('.h', '.cpp')):
            continue
        de = os.path.relpath(d, racine)
        for l in open(os.path.join(d, f), encoding='utf-8'):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', l)
            if not m:
                continue
            nom = os.path.basename(m.group(1))
            cibles = fichiers.get(nom, [])
            if len(cibles) > 1:
                print('AMBIGU', os.path.join(de, f), nom, cibles)
            for c in cibles:
                if c != de:
                    aretes[de].add(c)
for de in sorted(aretes):
    print(de, '->', ', '.join(sorted(aretes[de])))
# Cycles : recherche en profondeur.
etat = {}
cycles = []
def visite(n, pile):
    etat[n] = 1
    pile.append(n)
    for m in sorted(aretes.get(n, ())):
        if etat.get(m) == 1:
            cycles.append(pile[pile.index(m):] + [m])
        elif m not in etat:
            visite(m, pile)
    pile.pop()
    etat[n] = 2
for n in sorted(aretes):
    if n not in etat:
        visite(n, [])
print('cycles :', cycles if cycles else 'aucun')
# Un cycle entre dossiers fait échouer la suite (scripts/test.sh).
sys.exit(1 if cycles else 0)
