#include "RenduTrace.h"

#include "VueTrace.h"

void DessineEntree(TVueTrace &vue, const EntreeTerminal &e) {
  if (e.Sorte == SorteEntree::Marque)
    vue.InsereCouleurCourante(e.Rendu.entete);
  else
    vue.Ajoute(e.Rendu);
  if (!e.Sens.isEmpty())
    vue.AjouteLigne(e.Sens, Couleur::Gris);
}
