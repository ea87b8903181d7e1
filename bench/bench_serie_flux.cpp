// Débit soutenu : un pair écrit 8 Mio de lignes de 64 octets finies par CR
// aussi vite que le pseudo-terminal les prend, pendant que le pilote fait un
// échange sur caractère de fin par tic de 10 ms comme la fenêtre. On compte
// les octets perdus, ceux qui ne sont pas à leur place, et le débit.
#include "Enregistreur.h"
#include "MachineVoie.h"
#include "PairePty.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using Horloge = std::chrono::steady_clock;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qsizetype total = (argc > 1 ? std::atoll(argv[1]) : 8) * 1024 * 1024;
  EnregistreurBoites boites;
  PairePty pty;
  InitialiseVoies();
  if (!pty.ok() || !OuvreVoieBanc(1, pty.esclave(), 1000)) {
    std::fprintf(stderr, "ouverture impossible\n");
    return 1;
  }

  // Lignes numérotées : une perte ou une inversion se voit à l'octet près.
  QByteArray attendu;
  attendu.reserve(total);
  for (long n = 0; attendu.size() < total; ++n) {
    QByteArray ligne = QByteArray::number(qlonglong(n)).rightJustified(12, '0') + ':';
    while (ligne.size() < 63)
      ligne += char('A' + (ligne.size() + n) % 26);
    attendu += ligne + '\r';
  }
  attendu.truncate(total);

  QByteArray recus;
  recus.reserve(total);
  MachineVoie machine;
  machine.recu = [&](const QByteArray &octets, int) { recus += octets; };

  std::atomic<bool> pairFini{false};
  const auto debut = Horloge::now();
  std::thread pair([&] {
    pty.ecritTout(attendu, 120000);
    pairFini = true;
  });

  auto dernierProgres = Horloge::now();
  qsizetype avant = 0;
  QTimer tic;
  tic.setTimerType(Qt::PreciseTimer);
  tic.setInterval(10);
  QObject::connect(&tic, &QTimer::timeout, [&] {
    machine.Pas();
    if (recus.size() != avant) {
      avant = recus.size();
      dernierProgres = Horloge::now();
    }
    // Fini quand tout est là, ou quand plus rien ne vient depuis 3 s.
    if (recus.size() >= total ||
        (pairFini && Horloge::now() - dernierProgres > std::chrono::seconds(3)))
      app.quit();
  });
  tic.start();
  app.exec();
  const auto fin = Horloge::now();
  pair.join();
  FermeVoie(1);

  const qsizetype commun = std::min(recus.size(), attendu.size());
  long long deplaces = 0;
  for (qsizetype i = 0; i < commun; ++i)
    deplaces += recus[i] != attendu[i];
  const double secondes = std::chrono::duration<double>(fin - debut).count();
  std::printf("octets_envoyes: %lld\n", (long long)total);
  std::printf("octets_recus: %lld\n", (long long)recus.size());
  std::printf("octets_perdus: %lld\n", (long long)(total - commun));
  std::printf("octets_deplaces: %lld\n", deplaces);
  std::printf("echanges: %ld\n", machine.echanges);
  std::printf("erreurs: %lld\n", (long long)boites.boites.size());
  std::printf("duree_s: %.2f\n", secondes);
  std::printf("debit_ko_par_s: %.0f\n", double(recus.size()) / secondes / 1000.0);
  return 0;
}
