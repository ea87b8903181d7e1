#include "Livraison.h"

#include "Principa.h"

// La fenêtre série (CHILDWIN) se construit sur une autre branche : tant
// qu'elle n'est pas fusionnée, aucune fenêtre active n'est une fenêtre série
// et rien n'est livré. Une fois fusionnée, la garde peut disparaître.
#if __has_include("CHILDWIN.h")
#include "CHILDWIN.h"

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
#else
bool LivreTrameSerie(const QString &) { return false; }
#endif
