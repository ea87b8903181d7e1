#!/usr/bin/python3
"""Un client d'accessibilité comme en ont les lecteurs d'écran (pyatspi, le
bus AT-SPI) : compte les annonces de texte, de curseur et de sélection, et
lit la trace à la première (nombre de caractères, curseur, dernière ligne).
S'arrête après ATTENTE secondes sans annonce une fois la première reçue, ou
après MAX secondes en tout.

Usage : lecteur_atspi.py [ATTENTE=3] [MAX=60]"""
import sys

import pyatspi
from gi.repository import GLib

attente = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0
maximum = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
compte = {}
lu = []
derniere = [None]


def recoit(e):
    compte[e.type] = compte.get(e.type, 0) + 1
    derniere[0] = GLib.get_monotonic_time()
    if not lu and e.source is not None and e.source.name == 'Trace':
        t = e.source.queryText()
        n = t.characterCount
        etats = sorted(pyatspi.stateToString(s) for s in e.source.getState().getStates())
        ligne = t.getTextAtOffset(max(n - 1, 0), pyatspi.TEXT_BOUNDARY_LINE_START)
        lu.append('rôle %s, états %s ; %d caractères, curseur %d ; dernière ligne %r en [%d, %d)'
                  % (e.source.getRoleName(), ', '.join(etats), n, t.caretOffset, ligne[0],
                     ligne[1], ligne[2]))


def surveille():
    if derniere[0] is not None and GLib.get_monotonic_time() - derniere[0] > attente * 1e6:
        pyatspi.Registry.stop()
        return False
    return True


pyatspi.Registry.registerEventListener(recoit, 'object:text-changed',
                                       'object:text-caret-moved',
                                       'object:text-selection-changed')
GLib.timeout_add(200, surveille)
GLib.timeout_add(int(maximum * 1000), pyatspi.Registry.stop)
pyatspi.Registry.start()
for l in lu:
    print('lecteur : trace lue :', l)
print('lecteur : annonces reçues :',
      ', '.join('%s %d' % (k, v) for k, v in sorted(compte.items())) or 'aucune')
