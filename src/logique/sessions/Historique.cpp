/*
 * Keeps a bounded list of sent texts, newest first, and a cursor that walks it. The cursor stores
 * only an index and the draft: the caller passes the list at each step, and resets the cursor once
 * a send shifts that list.
 */
#include "Historique.h"

void HistoriqueEnvois::Ajoute(const QString &texte) {
  if (texte.isEmpty() || texte.size() > LongTexteHistorique)
    return;
  textes.removeAll(texte);
  textes.prepend(texte);
  while (textes.size() > MaxHistorique)
    textes.removeLast();
}

void HistoriqueEnvois::Remplace(const QStringList &lus) {
  textes.clear();
  // Lus du plus récent au plus ancien : chacun va à la fin s'il est nouveau.
  for (const QString &t : lus) {
    if (textes.size() >= MaxHistorique)
      break;
    if (!t.isEmpty() && t.size() <= LongTexteHistorique && !textes.contains(t))
      textes.append(t);
  }
}

std::optional<QString> NavigationHistorique::Haut(const QStringList &textes,
                                                  const QString &courant) {
  if (position + 1 >= textes.size())
    return std::nullopt;
  if (position < 0)
    brouillon = courant;
  ++position;
  return textes[position];
}

std::optional<QString> NavigationHistorique::Bas(const QStringList &textes) {
  if (position < 0)
    return std::nullopt;
  --position;
  // From 0 the index becomes -1 and the draft comes back; an index past the end, if the list has
  // shrunk since Haut, gives the same result.
  if (position < 0 || position >= textes.size()) {
    position = -1;
    return brouillon;
  }
  return textes[position];
}
