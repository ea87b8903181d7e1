// Banc : le coût du choix d'une réponse automatique. 50 règles, dont seule la
// dernière couvre la demande (le pire pour la première règle qui gagne),
// devant 100 000 demandes Modbus RTU de 8 octets : temps par réception
// (médiane, p99), et la part d'une seconde qu'il prend à 1 000 trames par
// seconde. Puis les pires motifs contre une réception de 64 Ko : beaucoup
// d'étoiles (le pire des lecteurs à retour arrière), et le plus long segment.
#include "ReponsesAutomatiques.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main() {
  QList<RegleReponse> regles;
  for (int i = 0; i < 49; ++i)
    regles.append({QStringLiteral("#01#03#%1#??*#FF").arg(0x10 + i, 2, 16, QLatin1Char('0')),
                   QStringLiteral("#01#83#02"), true, true, 0});
  regles.append({QStringLiteral("#01#03#00*"), QStringLiteral("#01#03#02#00#07"), true, true, 0});
  ReponsesAutomatiques r;
  if (!r.Remplace(regles) || !r.ChangePlafond(PlafondReponsesMax))
    return 1;
  r.MetEnMarche(true);
  const QByteArray demande = QByteArray::fromHex("010300000001840A");
  constexpr int N = 100000;
  std::vector<qint64> ns;
  ns.reserve(N);
  QElapsedTimer t;
  for (int i = 0; i < N; ++i) {
    t.start();
    // une heure par milliseconde : 1 000 trames par seconde, sous le plafond
    const DecisionReponse d = r.Recoit(demande, i);
    ns.push_back(t.nsecsElapsed());
    if (d.regle != 49)
      return 2;
  }
  std::sort(ns.begin(), ns.end());
  const double mediane = double(ns[N / 2]) / 1000, p99 = double(ns[N * 99 / 100]) / 1000;
  std::printf("50 regles, la derniere couvre, %d demandes de 8 octets :\n", N);
  std::printf("  choix de la reponse : mediane %.2f us, p99 %.2f us, max %.2f us\n", mediane, p99,
              double(ns.back()) / 1000);
  std::printf("  a 1000 trames/s : %.3f %% d'une seconde (mediane)\n", mediane * 1000 / 1e6 * 100);

  // Retour arrière : beaucoup d'étoiles. Ici le pire est un long segment qui
  // échoue à son dernier octet à chaque place : taille reçue x taille du motif.
  const QString etoiles = QStringLiteral("*a").repeated(300) + QStringLiteral("*b*");
  const QString segment =
      QStringLiteral("*") + QString(LongMotif - 3, QLatin1Char('a')) + QStringLiteral("b*");
  const QByteArray longue(65536, 'a');
  for (const auto &[nom, texte] :
       {std::pair{"301 etoiles", etoiles}, std::pair{"un segment de 1022 octets", segment}}) {
    const std::optional<Motif> m = Motif::Compile(texte);
    if (!m)
      return 3;
    t.start();
    const bool couvre = m->Correspond(longue);
    const qint64 n = t.nsecsElapsed();
    std::printf("motif %s contre 64 Ko qui ne le couvrent pas : %.2f ms (%s)\n", nom,
                double(n) / 1e6, couvre ? "couvert ?!" : "refuse");
  }
  return 0;
}
