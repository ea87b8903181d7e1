#pragma once
// Les états de réception de la fenêtre série, un pas par tic de 10 ms comme
// elle : 10 repos (attente du caractère de fin lancée), 12 attente, 13
// collecte de la file après un délai écoulé.
#include "COMDRV2.h"

#include <QByteArray>
#include <functional>

struct MachineVoie {
  int voie = 1;
  // Appelé à la fin de chaque réception, avec ses octets et son résultat.
  std::function<void(const QByteArray &, int)> recu;
  long echanges = 0;

  void Pas() {
    TVoie &v = Voies[voie];
    if (v.Etat >= 10)
      LitEtatVoie(voie);
    switch (v.Etat) {
    case 10:
      AttendCarFin(voie, 12);
      break;
    case 12:
      if (FinAttenteCarFin(voie, v.Resultat)) {
        if (v.Resultat == 1) {
          LitVoie(voie, int(NbEnAttente(voie)), 13);
        } else {
          Livre(v);
          v.Etat = 10;
        }
      }
      break;
    case 13:
      if (FinLecture(voie, v.Resultat)) {
        v.Resultat = 1;
        Livre(v);
        v.Etat = 10;
      }
      break;
    default:
      break;
    }
  }

private:
  void Livre(const TVoie &v) {
    ++echanges;
    if (recu)
      recu(QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), qsizetype(v.NbTransferes)),
           v.Resultat);
  }
};

// Ouvre et règle la voie sur ce chemin ; faux si le pilote a refusé.
inline bool OuvreVoieBanc(int voie, const QString &chemin, int timeOut) {
  TVoie &v = Voies[voie];
  FixeNomPort(voie, chemin);
  v.Vitesse = 115200;
  v.Longueur = 8;
  v.Parite = 0;
  v.Stop = 0;
  v.TimeOut = timeOut;
  v.TimeOutCar = 0;
  v.CarFin = 13;
  if (!OuvreVoie(voie) || !ConfigureVoie(voie))
    return false;
  PurgeVoie(voie);
  v.Etat = 10;
  return true;
}
