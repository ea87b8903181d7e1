// Banc : une fenêtre série répète une trame de 8 octets toutes les N ms
// (10 par défaut) vers un pair qui la renvoie aussitôt, jusqu'à 1 000 envois.
// Affiche les envois, les périodes sautées, les réponses tracées, le plus long
// arrêt de la boucle d'événements et la taille de la trace à la fin.
// Usage : bench_repetition [période_ms] [envois]
#include "AideTcp.h"
#include "BarreEnvois.h"
#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "PairePty.h"
#include "Principa.h"
#include "USelCom.h"
#include "VueTrace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <thread>
#include <unistd.h>

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int periode = argc > 1 ? std::max(10, atoi(argv[1])) : 10;
  const quint64 voulus = argc > 2 ? quint64(std::max(1, atoi(argv[2]))) : 1000;
  DemarreApplication();
  EnregistreurBoites boites;
  PairePty pty;
  if (!pty.ok()) {
    std::fprintf(stderr, "pas de pseudo-terminal\n");
    return 1;
  }

  // Le dialogue de départ répondu comme dans les essais.
  auto *f = OuvreFenetreSerie(pty.esclave(), [](TFenSelCom &d) {
    d.SelLongAttend->setValue(8);
    d.SelTimeOut->setValue(1000);
  });
  if (!f)
    return 1;

  // Le pair, dans son fil : il renvoie tout ce qu'il lit, comme un équipement.
  std::atomic<bool> fin{false};
  std::atomic<long long> renvoyes{0};
  std::thread pair([&] {
    const int fd = pty.maitre();
    char b[4096];
    while (!fin) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      const ssize_t n = ::read(fd, b, sizeof b);
      if (n <= 0)
        continue;
      ssize_t fait = 0;
      while (fait < n) {
        const ssize_t k = ::write(fd, b + fait, size_t(n - fait));
        if (k > 0)
          fait += k;
        else if (errno != EAGAIN && errno != EINTR)
          break;
      }
      renvoyes += fait;
    }
  });

  PoulsBoucle pouls;
  QElapsedTimer horloge;
  bool parti = false;
  QTimer suivi;
  suivi.setInterval(20);
  QObject::connect(&suivi, &QTimer::timeout, [&] {
    if (Voies[f->Voie].Etat < 10)
      return;
    const RepetitionEnvoi &r = f->Coeur->Repetition;
    if (!parti) {
      parti = true;
      f->eEcritText->setPlainText(QStringLiteral("#01#03#00#00#00#0A#C5#CD"));
      f->Envois->SelPeriode->setValue(periode);
      pouls.Demarre();
      horloge.start();
      f->Envois->SelRepeter->setChecked(true);
      return;
    }
    if (r.Envoyes() >= voulus || !r.Actif() || horloge.elapsed() > 600000) {
      f->Envois->SelRepeter->setChecked(false);
      // La dernière réponse arrive encore.
      QTimer::singleShot(300, &app, &QApplication::quit);
      suivi.stop();
    }
  });
  suivi.start();
  app.exec();
  pouls.Arrete();
  const qint64 duree = horloge.elapsed();
  fin = true;
  pair.join();

  const RepetitionEnvoi &r = f->Coeur->Repetition;
  const QString trace = f->Affiche->toPlainText();
  const qsizetype reponses = trace.count(QStringLiteral("8/8:"));
  std::printf("periode               : %d ms\n", periode);
  std::printf("envois                : %llu\n", static_cast<unsigned long long>(r.Envoyes()));
  std::printf("periodes sautees      : %llu\n", static_cast<unsigned long long>(r.Manquees()));
  std::printf("reponses tracees      : %lld\n", static_cast<long long>(reponses));
  std::printf("octets renvoyes       : %lld\n", static_cast<long long>(renvoyes.load()));
  std::printf("duree                 : %lld ms (%.2f ms par envoi)\n",
              static_cast<long long>(duree),
              double(duree) / double(std::max<quint64>(1, r.Envoyes())));
  std::printf("plus long arret boucle: %.1f ms\n", pouls.ArretMaxMs());
  std::printf("trace                 : %d lignes, %lld caracteres\n",
              int(f->Affiche->Modele().Taille()), static_cast<long long>(trace.size()));
  std::printf("boites                : %lld\n", static_cast<long long>(boites.boites.size()));
  f->parentWidget()->close();
  ArreteApplication();
  return 0;
}
