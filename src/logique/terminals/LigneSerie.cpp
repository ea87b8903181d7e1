/*
 * Keeps the state a serial port needs between ticks, and none of its steps waits. Modem lines are
 * compared with the previous reading, a BREAK lasts until the caller's clock passes a stored
 * deadline, and a file is read one piece per call.
 */
#include "LigneSerie.h"

#include "COMDRV2.h"

#include <QFileInfo>

std::optional<QString> ModemSerie::Releve(int voie) {
  if (!disponibles)
    return std::nullopt;
  LignesModem l;
  if (!LignesVoie(voie, l)) {
    disponibles = false;
    lues = true;
    return std::nullopt;
  }
  // The first reading after Oublie counts as a change even if it equals the stored lines. The
  // state is saved even with Tracer off, so turning it on later reports only the next change.
  const bool change = !lues || l != lignes;
  lues = true;
  lignes = l;
  if (!change || !Tracer)
    return std::nullopt;
  auto b = [](bool x) { return x ? QStringLiteral("1") : QStringLiteral("0"); };
  return TexteLigne::Lignes.arg(b(l.Cts), b(l.Dsr), b(l.Dcd), b(l.Ri), b(l.Rts), b(l.Dtr));
}

void ModemSerie::Oublie() {
  lues = false;
  disponibles = true;
  finBreak = -1;
}

bool ModemSerie::DemandeBreak(int voie, std::int64_t maintenantMs) {
  if (finBreak >= 0)
    return false;
  if (!CoupureVoie(voie, true))
    return false;
  // At least 1 ms: a duration of 0 asked at 1000 ends at 1001.
  finBreak = maintenantMs + std::max<std::int32_t>(DureeBreakMs, 1);
  return true;
}

void ModemSerie::Pas(int voie, std::int64_t maintenantMs) {
  if (finBreak >= 0 && maintenantMs >= finBreak) {
    finBreak = -1;
    CoupureVoie(voie, false);
  }
}

bool EnvoiFichier::Demarre(const QString &chemin, QString &erreur) {
  Ferme();
  fichier.setFileName(chemin);
  if (!fichier.open(QIODevice::ReadOnly)) {
    erreur = fichier.errorString();
    return false;
  }
  nom = QFileInfo(chemin).fileName();
  total = fichier.size();
  envoyes = 0;
  arret = false;
  return true;
}

qint64 EnvoiFichier::Suivant(std::uint8_t *dest, qint64 n) {
  if (arret || !fichier.isOpen())
    return 0;
  // Reading does not advance envoyes; Parti does.
  return fichier.read(reinterpret_cast<char *>(dest), n);
}

void EnvoiFichier::Ferme() {
  if (fichier.isOpen())
    fichier.close();
}
