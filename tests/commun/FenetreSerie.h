#pragma once
// Ouverture d'une fenêtre série dans le cadre, le dialogue de départ répondu
// par l'essai : pour les essais de la fenêtre et ceux des constructeurs qui
// lui livrent leurs trames.
#include "CHILDWIN.h"
#include "Enregistreur.h"
#ifndef Q_OS_WIN
#include "PairePty.h"
#endif

#include <QPointer>
#include <QString>
#include <functional>

class TFenSelCom;

using Reglage = std::function<void(TFenSelCom &)>;

// Réglages connus : le dialogue partagé garde ceux de l'usage précédent.
// Capture de 10 octets sur longueur, SiNonVide, trace hexadécimale et
// caractères, aucun trailer, time-out de 300 ms.
void ReglagesConnus(TFenSelCom &d);

// Ouvre une fenêtre par "&Ouvrir" et répond au dialogue de départ : verifie
// voit le dialogue tel qu'il s'ouvre, puis les réglages connus, le port et
// regle sont posés. Rend la fenêtre arrivée au repos, nullptr si elle s'est
// fermée ou n'a pas démarré.
TMDIChild *OuvreFenetreSerie(const QString &port, const Reglage &regle = {}, bool accepte = true,
                             const Reglage &verifie = {});

#ifndef Q_OS_WIN // pseudo-terminaux : Linux seulement
// Le cadre démarré, les boîtes enregistrées et une fenêtre série ouverte sur
// une paire de pseudo-terminaux, active dans le cadre. À la fin la fenêtre
// est fermée avant la paire, dont le numéro resservira, puis le cadre arrêté.
class CadreAvecFenetreSerie {
public:
  explicit CadreAvecFenetreSerie(const Reglage &regle = {});
  ~CadreAvecFenetreSerie();
  CadreAvecFenetreSerie(const CadreAvecFenetreSerie &) = delete;
  CadreAvecFenetreSerie &operator=(const CadreAvecFenetreSerie &) = delete;

private:
  struct Demarrage {
    Demarrage();
    ~Demarrage();
  } demarrage; // avant les boîtes : le démarrage installe les vraies

public:
  EnregistreurBoites boites;
  PairePty pty;
  QPointer<TMDIChild> serie;
};
#endif
