#include "Livraison.h"

#include "CHILDWIN.h"
#include "Principa.h"

#include <QPlainTextEdit>

bool LivreTrameSerie(const QString &texte) {
  auto *serie = qobject_cast<TMDIChild *>(FenPrinc ? FenPrinc->EnfantActif() : nullptr);
  if (!serie)
    return false;
  // La fenêtre convertit le texte et ajoute ses propres trailers.
  serie->eEcritText->setPlainText(texte);
  serie->btnEcrireClick();
  return true;
}
