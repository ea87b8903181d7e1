// Banc : la recherche EtherNet/IP balaie 127.0.0.0/22 (1022 adresses de la
// boucle locale) ; deux répondeurs, 127.0.0.1 et 127.0.0.2. Il dit le temps
// des envois, la première réponse, les équipements trouvés et le plus long
// arrêt de la boucle d'événements. Arguments : [tours] (5 par défaut) ;
// CIBLES=127.0.0.1-2 pour un autre balayage.
#include "AideTcp.h"
#include "RechercheEnip.h"
#include "RepondeurEnip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// Runs the same EtherNet/IP scan several times against two local responders. Each turn builds its
// own search, pulse meter and event loop, starts the clocks before Lance, then blocks in the loop
// until Finie or a guard timer. Its figures go into three lists, whose medians close the report.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // Text that is not a number gives 0, raised to one turn, so the lists handed to mediane are not
  // empty.
  const int tours = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  RepondeurEnip repondeur({"--second", "127.0.0.2"});
  const quint16 port = repondeur.Port();
  if (port == 0) {
    std::fprintf(stderr, "le répondeur ne s'annonce pas\n");
    return 1;
  }
  QString erreur;
  DemandeRecherche d;
  d.cibles = *LitCibles(qEnvironmentVariable("CIBLES", QStringLiteral("127.0.0.0/22")), erreur);
  d.port = port;
  d.ecouteMs = 300;
  std::printf("%lld adresses, %d envois par tour de 10 ms, écoute %d ms après le dernier\n",
              static_cast<long long>(d.cibles.size()), RechercheEnip::EnvoisParTour, d.ecouteMs);
  QList<double> totaux, premieres, arrets;
  for (int t = 0; t < tours; ++t) {
    RechercheEnip recherche;
    PoulsBoucle pouls;
    QElapsedTimer montre;
    // -1 stands for no reply yet. If none comes, it is printed and enters the median as it is.
    double premiere = -1;
    QObject::connect(&recherche, &RechercheEnip::NouvelleReponse, &recherche, [&] {
      if (premiere < 0)
        premiere = double(montre.nsecsElapsed()) / 1e6;
    });
    QEventLoop boucle;
    QObject::connect(&recherche, &RechercheEnip::Finie, &boucle, &QEventLoop::quit);
    // Ends a turn whose Finie does not come within 20 s; that turn still counts. The timer is
    // bound to boucle, so it dies with it when the turn ends sooner.
    QTimer::singleShot(20000, &boucle, &QEventLoop::quit);
    pouls.Demarre();
    montre.start();
    if (!recherche.Lance(d)) {
      std::fprintf(stderr, "%s\n", qPrintable(recherche.Erreur()));
      return 1;
    }
    boucle.exec();
    const double total = double(montre.nsecsElapsed()) / 1e6;
    pouls.Arrete();
    std::printf("tour %d : %lld équipements, fini en %.0f ms (envois %.0f ms), première "
                "réponse à %.1f ms, plus long arrêt de la boucle %.1f ms\n",
                t + 1, static_cast<long long>(recherche.Reponses().size()), total,
                total - d.ecouteMs, premiere, pouls.ArretMaxMs());
    totaux.append(total);
    premieres.append(premiere);
    arrets.append(pouls.ArretMaxMs());
  }
  // Takes its list by value, so the sort leaves the turn order alone. Five values give v[2]; four
  // also give v[2], the upper middle one.
  auto mediane = [](QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("médianes : fini en %.0f ms, première réponse %.1f ms, arrêt max %.1f ms\n",
              mediane(totaux), mediane(premieres), mediane(arrets));
  // One request per responder and per turn: 5 turns give 10. The figure assumes that CIBLES covers
  // both addresses.
  std::printf("demandes reçues par les deux répondeurs : %lld (attendu %d)\n",
              static_cast<long long>(repondeur.Demandes().size()), 2 * tours);
  return 0;
}
