// Latence de bout en bout sur un pseudo-terminal : un pair écrit une réponse
// de 20 octets finie par CR ; on mesure du moment où son dernier octet est
// écrit à la fin de l'échange sur caractère de fin, scruté toutes les 10 ms
// comme le fait la fenêtre.
#include "Enregistreur.h"
#include "MachineVoie.h"
#include "PairePty.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using Horloge = std::chrono::steady_clock;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const int nombre = argc > 1 ? std::atoi(argv[1]) : 300;
  EnregistreurBoites boites;
  PairePty pty;
  InitialiseVoies();
  if (!pty.ok() || !OuvreVoieBanc(1, pty.esclave(), 2000)) {
    std::fprintf(stderr, "ouverture impossible\n");
    return 1;
  }

  std::mutex garde;
  std::vector<Horloge::time_point> envois; // sous garde
  std::vector<double> latences;
  long delais = 0;

  MachineVoie machine;
  machine.recu = [&](const QByteArray &octets, int resultat) {
    const auto fin = Horloge::now();
    if (resultat != 0 || !octets.endsWith('\r')) {
      ++delais;
      return;
    }
    std::lock_guard<std::mutex> g(garde);
    const std::size_t k = latences.size() + std::size_t(delais);
    if (k < envois.size())
      latences.push_back(std::chrono::duration<double, std::milli>(fin - envois[k]).count());
  };

  // Le pair écrit à des instants sans rapport avec les tics de la fenêtre.
  std::thread pair([&] {
    std::mt19937 hasard(42);
    std::uniform_int_distribution<int> pause(37, 63);
    const QByteArray reponse = QByteArray("REPONSE-0123456789A") + '\r';
    for (int i = 0; i < nombre; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(hasard)));
      pty.ecritTout(reponse);
      std::lock_guard<std::mutex> g(garde);
      envois.push_back(Horloge::now());
    }
  });

  QTimer tic;
  tic.setTimerType(Qt::PreciseTimer);
  tic.setInterval(10);
  QObject::connect(&tic, &QTimer::timeout, [&] {
    machine.Pas();
    std::lock_guard<std::mutex> g(garde);
    if (latences.size() + std::size_t(delais) >= std::size_t(nombre))
      app.quit();
  });
  QTimer::singleShot(nombre * 100 + 5000, &app, &QCoreApplication::quit);
  tic.start();
  app.exec();
  pair.join();
  FermeVoie(1);

  if (latences.empty()) {
    std::fprintf(stderr, "aucune mesure\n");
    return 1;
  }
  std::sort(latences.begin(), latences.end());
  auto rang = [&](double q) { return latences[std::size_t(q * double(latences.size() - 1))]; };
  std::printf("reponses: %zu\n", latences.size());
  std::printf("delais_ecoules: %ld\n", delais);
  std::printf("erreurs: %lld\n", (long long)boites.boites.size());
  std::printf("latence_mediane_ms: %.2f\n", rang(0.5));
  std::printf("latence_p95_ms: %.2f\n", rang(0.95));
  std::printf("latence_max_ms: %.2f\n", latences.back());
  return 0;
}
