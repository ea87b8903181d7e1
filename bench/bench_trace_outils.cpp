// Banc des outils de la trace sur une vue pleine (100 000 lignes de 64
// octets en hexadécimal et caractères) qui continue de recevoir : durée de
// l'enregistrement en texte puis en HTML, du comptage d'une recherche, d'une
// recherche suivante sans correspondance, et le plus long arrêt de la boucle
// d'événements pendant chacun. Puis le coût de garder les octets de chaque
// entrée : lignes par seconde avec et sans.
#include "AideTcp.h"
#include "SuiviTrace.h"
#include "VueTrace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {
EntreeTrace Entree(int i, bool avecOctets) {
  QByteArray o(64, '\0');
  for (int k = 0; k < o.size(); ++k)
    o[k] = char(0x20 + (i + k) % 90);
  EntreeTrace e =
      EntreeOctets(QStringLiteral("64:"), o, true, true, QStringLiteral("<OK>"), Couleur::Lime);
  if (!avecOctets)
    e.octets.clear();
  return e;
}

// Lance l'action, fait tourner la boucle jusqu'à fini(), rend la durée en ms
// et le plus long arrêt de la boucle pendant ce temps.
std::pair<double, double> Mesure(QApplication &app, const std::function<void()> &action,
                                 const std::function<bool()> &fini) {
  PoulsBoucle pouls;
  QElapsedTimer t;
  QTimer regard;
  regard.setInterval(1);
  QObject::connect(&regard, &QTimer::timeout, [&] {
    if (fini())
      app.quit();
  });
  pouls.Demarre();
  t.start();
  action();
  regard.start();
  app.exec();
  return {double(t.nsecsElapsed()) / 1e6, pouls.ArretMaxMs()};
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int lignes = argc > 1 ? std::atoi(argv[1]) : TVueTrace::MaxLignes;
  TVueTrace vue;
  // Assez de budget pour garder toutes les lignes demandées.
  vue.FixeBudget(2 * TVueTrace::BudgetDefaut);
  vue.resize(900, 600);
  vue.show();
  for (int i = 0; i < lignes; ++i)
    vue.Ajoute(Entree(i, true));
  vue.TermineLot();
  std::printf("lignes dans la trace          : %d (%lld octets de poids)\n",
              int(vue.Modele().Taille()), static_cast<long long>(vue.Poids()));

  // La liaison continue : 20 entrées toutes les 5 ms.
  int recues = 0;
  QTimer liaison;
  liaison.setInterval(5);
  QObject::connect(&liaison, &QTimer::timeout, [&] {
    for (int k = 0; k < 20; ++k)
      vue.Ajoute(Entree(recues++, true));
  });
  liaison.start();

  {
    // Référence : la réception seule, pendant une seconde.
    QElapsedTimer t;
    const auto [ms, arret] = Mesure(
        app, [&] { t.start(); }, [&] { return t.elapsed() >= 1000; });
    std::printf("réception seule (référence)   : %.0f ms, plus long arrêt %.1f ms\n", ms, arret);
  }

  QTemporaryDir dossier;
  for (const bool html : {false, true}) {
    const QString chemin = dossier.filePath(html ? "t.html" : "t.txt");
    bool fini = false, ok = false;
    auto c = QObject::connect(&vue, &TVueTrace::EnregistrementFini, [&](bool r, const QString &) {
      fini = true;
      ok = r;
    });
    const auto [ms, arret] = Mesure(
        app, [&] { vue.Enregistre(chemin, html); }, [&] { return fini; });
    QObject::disconnect(c);
    std::printf("enregistrement %-5s          : %.0f ms, %.1f Mo, %s, plus long arrêt %.1f ms, "
                "mémoire %.0f Mo\n",
                html ? "HTML" : "texte", ms, double(QFileInfo(chemin).size()) / 1e6,
                ok ? "réussi" : "ÉCHEC", arret, RssMo());
  }

  {
    const auto [ms, arret] = Mesure(
        app, [&] { vue.Cherche(QStringLiteral("21 22 23"), true, false); },
        [&] { return vue.ComptageFini(); });
    std::printf("comptage « 21 22 23 » (hexa)  : %.0f ms, %d trouvées, plus long arrêt %.1f ms, "
                "mémoire %.0f Mo\n",
                ms, vue.Trouvees(), arret, RssMo());
  }
  {
    vue.Cherche(QStringLiteral("absent de la trace"), false, false);
    QElapsedTimer t;
    t.start();
    const bool trouvee = vue.Suivante();
    std::printf("suivante sans correspondance  : %.1f ms (%s, en un seul passage)\n",
                double(t.nsecsElapsed()) / 1e6, trouvee ? "trouvée ?" : "aucune");
  }
  liaison.stop();

  // Coût de garder les octets : mêmes entrées, avec et sans.
  for (const bool avecOctets : {false, true, false, true}) {
    TVueTrace v;
    v.resize(900, 600);
    v.show();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 50000; ++i) {
      v.Ajoute(Entree(i, avecOctets));
      if (i % 100 == 99)
        v.TermineLot();
    }
    v.TermineLot();
    std::printf("50 000 entrées %s octets gardés : %.0f lignes/s\n", avecOctets ? "avec" : "sans",
                50000.0 / (double(t.nsecsElapsed()) / 1e9));
  }
  return 0;
}
