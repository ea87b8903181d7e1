/*
 * Computes the room left in an edit, cuts inserted text to it and words the message for the cut.
 */
#include "Bornes.h"

#include <algorithm>

qsizetype PlaceRestante(qsizetype actuel, qsizetype remplace, qsizetype limite) {
  // Length 10 with 4 selected and a limit of 12 gives 12 - (10 - 4) = 6.
  return std::max<qsizetype>(0, limite - (actuel - std::clamp<qsizetype>(remplace, 0, actuel)));
}

QString DebutQuiTient(const QString &texte, qsizetype place) {
  if (place >= texte.size())
    return texte;
  if (place <= 0)
    return QString();
  // Ending on a high surrogate would split its pair, so one character fewer is kept.
  if (texte.at(place - 1).isHighSurrogate())
    --place;
  return texte.left(place);
}

QString TexteCoupe(qsizetype limite) {
  return QStringLiteral("Texte trop long : l'édition tient au plus %1 caractères, la fin du texte "
                        "n'a pas été prise.")
      .arg(limite);
}
