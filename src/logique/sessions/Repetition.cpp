#include "Repetition.h"

#include <algorithm>

bool RepetitionEnvoi::Demarre(qint64 periodeMs, qint64 maintenantMs) {
  if (!PeriodeValide(periodeMs)) {
    actif = false;
    raison = RaisonArret::Periode;
    return false;
  }
  actif = true;
  periode = periodeMs;
  debut = maintenantMs;
  indice = 0;
  envoyes = 0;
  manquees = 0;
  raison = RaisonArret::Aucune;
  return true;
}

void RepetitionEnvoi::Arrete(RaisonArret r) {
  if (!actif)
    return;
  actif = false;
  raison = r;
}

bool RepetitionEnvoi::Tick(qint64 maintenantMs, bool voieLibre) {
  if (!actif || maintenantMs < Echeance() || !voieLibre)
    return false;
  ++envoyes;
  // Prochaine échéance : le premier point de la grille après maintenant ; les
  // points passés sans envoi sont comptés, jamais rattrapés en rafale.
  const qint64 suivant = (maintenantMs - debut) / periode + 1;
  manquees += quint64(std::max<qint64>(0, suivant - indice - 1));
  indice = suivant;
  return true;
}

int AttenteReconnexion::Suivante() {
  const int n = std::min(tentatives, 5); // 1, 2, 4, 8, 16 puis 30 s
  ++tentatives;
  return std::min(PremiereMs << n, MaxMs);
}
