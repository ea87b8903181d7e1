#pragma once
// L'automate de la fenêtre série, sans fenêtre : capture sur caractère de
// fin, une réception lancée à chaque repos, un pas par tic de 10 ms.
#include "AutomateSerie.h"
#include "COMDRV2.h"

#include <QByteArray>
#include <functional>

class MachineVoie : public IVueSerie {
public:
  explicit MachineVoie(int voie = 1) : automate(voie, *this) {
    automate.Reglages.SurCar = true;
    automate.Reglages.SiNonVide = false;
  }
  // Appelé à la fin de chaque réception, avec ses octets et son résultat.
  std::function<void(const QByteArray &, int)> recu;
  long echanges = 0;

  void Pas() { automate.Pas(); }

private:
  ReponseDepart DialogueDepart() override { return ReponseDepart::Refuse; }
  void FermeFenetre() override {}
  void EmissionLibre(bool) override {}
  void AfficheEntree(const EntreeTerminal &e) override {
    if (e.Sorte != SorteEntree::Reception)
      return;
    ++echanges;
    if (recu)
      recu(e.Octets, e.Rendu.suite.last().texte == TexteTerminal::ReceptionOk ? 0 : 1);
  }
  AutomateSerie automate;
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
  v.Etat = int(EtatSerie::Repos);
  return true;
}
