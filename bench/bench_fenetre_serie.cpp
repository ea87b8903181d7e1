// Banc : une fenêtre série en capture sur caractère de stop reçoit 20 000
// lignes de 64 octets terminées par CR, envoyées aussi vite que le
// pseudo-terminal les prend. Affiche les octets tracés contre les octets
// envoyés, le temps d'écoulement, le plus long arrêt de la boucle
// d'événements et la mémoire maximale.
// Arguments : [Mio envoyés] [octets par ligne, CR compris], par exemple
// « 50 16384 » pour la mémoire d'une trace de longues lignes.
#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "PairePty.h"
#include "Principa.h"
#include "SuiviTrace.h"
#include "USelCom.h"
#include "VueTrace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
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
  const int LongLigne = argc > 2 ? std::max(2, std::atoi(argv[2])) : 64;
  const int NbLignes = argc > 1 ? int(std::atof(argv[1]) * 1024 * 1024 / LongLigne) : 20000;
  DemarreApplication();
  EnregistreurBoites boites;
  PairePty pty;
  if (!pty.ok()) {
    std::fprintf(stderr, "pas de pseudo-terminal\n");
    return 1;
  }

  // Le dialogue de départ répondu comme dans les essais.
  auto *f = OuvreFenetreSerie(pty.esclave(), [](TFenSelCom &d) {
    d.SelSurCar->setChecked(true);
    d.SelCarFin->FixeItemIndex(0);
    d.SelTimeOut->setValue(1000);
  });
  if (!f)
    return 1;
  SuiviTrace suivi(f->Affiche);

  QByteArray ligne(LongLigne - 1, 'x');
  for (int i = 0; i < ligne.size(); ++i)
    ligne[i] = char('!' + i % 90);
  ligne.append('\r');
  const qint64 envoyes = qint64(NbLignes) * LongLigne;

  // Mesure des arrêts de la boucle : un minuteur de 1 ms et l'écart entre
  // deux de ses tics.
  QElapsedTimer horloge;
  qint64 dernier = -1, pire = 0;
  QTimer sonde;
  sonde.setTimerType(Qt::PreciseTimer);
  sonde.setInterval(1);
  QObject::connect(&sonde, &QTimer::timeout, [&] {
    const qint64 t = horloge.nsecsElapsed();
    if (dernier >= 0)
      pire = std::max(pire, t - dernier);
    dernier = t;
  });

  std::atomic<bool> finEnvoi{false};
  std::thread pair;
  qint64 traces = 0, vus = 0, departEnvoi = 0, finEcoulement = -1;
  QElapsedTimer sansProgres;

  QTimer lecteur;
  lecteur.setInterval(20);
  QObject::connect(&lecteur, &QTimer::timeout, [&] {
    if (Voies[f->Voie].Etat < 10)
      return;
    if (!pair.joinable()) {
      horloge.start();
      sonde.start();
      sansProgres.start();
      departEnvoi = horloge.nsecsElapsed();
      pair = std::thread([&] {
        const int fd = pty.maitre();
        for (int i = 0; i < NbLignes; ++i) {
          qsizetype fait = 0;
          while (fait < ligne.size()) {
            const ssize_t n = ::write(fd, ligne.constData() + fait, size_t(ligne.size() - fait));
            if (n > 0) {
              fait += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
              finEnvoi = true;
              return;
            } else {
              pollfd p{fd, POLLOUT, 0};
              ::poll(&p, 1, 100);
            }
          }
        }
        finEnvoi = true;
      });
      return;
    }
    // Comptées à leur entrée dans la trace : les plus anciennes peuvent
    // en être tombées depuis.
    const qint64 total = suivi.recus;
    if (total != vus) {
      vus = total;
      sansProgres.restart();
    }
    if (total >= envoyes || sansProgres.elapsed() > 5000) {
      finEcoulement = horloge.nsecsElapsed();
      // exit, pas quit : quit ferme d'abord le cadre, qui propose alors
      // d'enregistrer la session et reste ouvert
      app.exit(0);
    }
  });
  lecteur.start();
  app.exec();
  if (pair.joinable())
    pair.join();
  traces = suivi.recus;
  suivi.Bilan();
  const bool regle = suivi.regle;

  const double ecoulement = double(finEcoulement - departEnvoi) / 1e6;
  std::printf("octets envoyes        : %lld\n", static_cast<long long>(envoyes));
  std::printf("octets traces         : %lld (%s)\n", static_cast<long long>(traces),
              traces == envoyes ? "egal" : "DIFFERENT");
  std::printf("receptions tracees    : %d\n", suivi.receptions);
  std::printf("temps d'ecoulement    : %.1f ms\n", ecoulement);
  std::printf("debit                 : %.0f octets/s\n", double(envoyes) / (ecoulement / 1000.0));
  std::printf("plus long arret boucle: %.1f ms\n", double(pire) / 1e6);
  std::printf("boites                : %lld\n", static_cast<long long>(boites.boites.size()));
  suivi.Affiche();
  f->parentWidget()->close();
  ArreteApplication();
  return traces == envoyes && regle ? 0 : 2;
}
