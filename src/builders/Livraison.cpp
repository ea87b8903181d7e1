#include "Livraison.h"

#include "Principa.h"

bool LivreTrameSerie(const QString &texte) {
  // La fenêtre série arrive avec la branche qui la construit.
  Q_UNUSED(texte);
  return FenPrinc != nullptr && false;
}
