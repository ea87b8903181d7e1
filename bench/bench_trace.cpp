// Banc : 200 000 lignes de trace dans une vue visible, comme une fenêtre
// qui reçoit sans arrêt. Affiche lignes/s, plus long blocage de la boucle
// d'événements et mémoire maximale du processus.
#include "VueTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  const int total = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int parTour = argc > 2 ? std::atoi(argv[2]) : 100; // lignes par passage de la boucle

  TVueTrace vue;
  vue.resize(900, 600);
  if (!qEnvironmentVariableIsSet("CACHE"))
    vue.show();

  const int parLigne = argc > 3 ? std::atoi(argv[3]) : 16; // octets par ligne
  QByteArray octets;
  for (int i = 0; i < parLigne; ++i)
    octets.append(char(0x30 + i * 7));

  QElapsedTimer chrono;
  QElapsedTimer depuisDernier;
  qint64 pireBlocage = 0;
  int faites = 0;

  QTimer sonde; // mesure les trous de la boucle d'événements
  sonde.setTimerType(Qt::PreciseTimer);
  sonde.setInterval(1);
  QObject::connect(&sonde, &QTimer::timeout, [&] {
    pireBlocage = std::max(pireBlocage, depuisDernier.nsecsElapsed());
    depuisDernier.restart();
  });

  QTimer ajout;
  ajout.setInterval(0);
  QObject::connect(&ajout, &QTimer::timeout, [&] {
    for (int i = 0; i < parTour && faites < total; ++i, ++faites)
      vue.Ajoute(EntreeOctets(QString::number(parLigne) + QLatin1Char(':'), octets, true, true,
                              QStringLiteral("<OK>"), Couleur::Lime));
    if (faites >= total) {
      ajout.stop();
      sonde.stop();
      app.quit();
    }
  });

  chrono.start();
  depuisDernier.start();
  sonde.start();
  ajout.start();
  app.exec();
  const double s = double(chrono.nsecsElapsed()) / 1e9;
  vue.TermineLot();

  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("lignes: %d\n", faites);
  std::printf("lignes gardees: %d\n", int(vue.Modele().Taille()));
  std::printf("lignes par seconde: %.0f\n", faites / s);
  std::printf("plus long blocage de la boucle (ms): %.1f\n", double(pireBlocage) / 1e6);
  std::printf("memoire maximale (Mo): %.1f\n", double(u.ru_maxrss) / 1024.0);
  return 0;
}
