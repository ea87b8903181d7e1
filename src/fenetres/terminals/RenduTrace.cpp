/*
 * Draws one terminal entry in the trace view: a mark becomes a plain black line, while events and
 * bytes are added with their time.
 */
#include "RenduTrace.h"

#include "VueTrace.h"

void DessineEntree(TVueTrace &vue, const EntreeTerminal &e) {
  switch (e.Sorte) {
  case SorteEntree::Marque:
    vue.AjouteLigne(e.Rendu.entete, Couleur::Noir, SorteLigne::Marque);
    break;
  case SorteEntree::Evenement:
    vue.Ajoute(e.Rendu, SorteLigne::Evenement, e.Quand);
    break;
  case SorteEntree::Emission:
  case SorteEntree::Reception:
    vue.Ajoute(e.Rendu, SorteLigne::Octets, e.Quand);
    break;
  }
  // Whatever the kind of entry, a non-empty Sens follows it on a grey line.
  if (!e.Sens.isEmpty())
    vue.AjouteLigne(e.Sens, Couleur::Gris, SorteLigne::Sens);
}
