#include "Reseau.h"

QString AdresseOuInconnue(const QString &adresse) {
  return adresse.isEmpty() ? QStringLiteral("adresse inconnue") : adresse;
}
