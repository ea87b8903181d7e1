// Banc : la fenêtre du rapport devant le plus gros rapport qu'une séquence
// garde (RapportSequence::MaxLignesRapport lignes détaillées) : le temps que
// Montre prend sur le fil de l'interface, médiane et max de quelques tours.
#include "FenRapport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  RapportSequence r;
  for (int i = 0; i < RapportSequence::MaxLignesRapport; ++i) {
    LigneRapport l;
    l.rang = i + 1;
    l.etape = i % 2 + 1;
    l.passage = i / 2 + 1;
    l.sorte = i % 2 ? SorteEtape::Attente : SorteEtape::Envoi;
    if (i % 2) {
      l.attendu = QStringLiteral("#01#03#02*");
      l.recu = QByteArray::fromHex("010302002AB85B");
      l.tailleRecue = l.recu.size();
      l.tempsUs = 1000 + i;
      r.tempsUs.push_back(l.tempsUs);
    }
    r.lignes.append(l);
    ++r.reussies;
  }
  r.lignesOmises = 123456;
  TFenRapport f(nullptr);
  f.show();
  std::vector<double> ms;
  for (int tour = 0; tour < 5; ++tour) {
    QElapsedTimer t;
    t.start();
    f.Montre(r);
    QCoreApplication::processEvents(); // le rendu de la table compte aussi
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("rapport de %d lignes : Montre puis rendu, mediane %.1f ms, max %.1f ms\n",
              RapportSequence::MaxLignesRapport, ms[ms.size() / 2], ms.back());
  return 0;
}
