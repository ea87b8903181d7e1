/*
 * Collects message boxes in a list from construction to destruction, then puts back the handler
 * that was installed before.
 */
#include "Enregistreur.h"

EnregistreurBoites::EnregistreurBoites() {
  precedente = InstalleBoites([this](TypeBoite t, const QString &s) { boites.append({t, s}); });
}

EnregistreurBoites::~EnregistreurBoites() { InstalleBoites(precedente); }

QStringList EnregistreurBoites::textes() const {
  QStringList r;
  for (const BoiteVue &b : boites)
    r.append(b.texte);
  return r;
}
