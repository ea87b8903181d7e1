/*
 * Supplies the TCP windows with address and accept-error texts, and with a growing retry delay.
 * RepriseAcceptation keeps its error count and the codes already traced until Fin clears both, so
 * Erreur has to be called before DelaiMs for a failure to count.
 */
#include "Reseau.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

QString AdresseOuInconnue(const QString &adresse) {
  return adresse.isEmpty() ? QStringLiteral("adresse inconnue") : adresse;
}

bool RepriseAcceptation::Erreur(int code) {
  // Counted even for a code already traced, so the delay grows while the trace stays quiet.
  ++essais;
  if (tracees.contains(code))
    return false;
  tracees.append(code);
  return true;
}

int RepriseAcceptation::DelaiMs() const {
  // 100, 200, 400, 800 puis 1000 ms : vite repris si la cause passe vite,
  // un essai par seconde au plus si elle dure.
  int d = DelaiInitialMs;
  // Doubling stops at the cap, so d cannot overflow: five errors reach 1600, returned as 1000.
  for (int i = 1; i < essais && d < DelaiMaxMs; ++i)
    d *= 2;
  return std::min(d, DelaiMaxMs);
}

void RepriseAcceptation::Fin() {
  tracees.clear();
  essais = 0;
}

QString TexteErreurAcceptation(int code) {
  if (code == EMFILE || code == ENFILE)
    return QStringLiteral(" plus de descripteur libre (%1) : les clients en trop sont fermés, les "
                          "clients connectés restent servis")
        .arg(QString::fromLocal8Bit(std::strerror(code)));
  return QStringLiteral(" acceptation des clients suspendue (%1), reprise automatique")
      .arg(QString::fromLocal8Bit(std::strerror(code)));
}
