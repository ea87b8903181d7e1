// Envoi d'un fichier sur un pseudo-terminal : le débit de l'automate (un
// morceau par le chemin d'écriture, un pas par tic de 10 ms) contre un
// simple « cat fichier > pty » dans la même exécution ; puis la cadence de
// 5 ms entre caractères mesurée à l'autre bout.
#include "AutomateSerie.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "MachineVoie.h"
#include "PairePty.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Horloge = std::chrono::steady_clock;

namespace {

// A view with nothing behind it: it refuses the start dialog and drops what it is told to show, so
// the automaton is timed without any display cost.
class Vue : public IVueSerie {
public:
  ReponseDepart DialogueDepart() override { return ReponseDepart::Refuse; }
  void FermeFenetre() override {}
  void EmissionLibre(bool) override {}
  void AfficheEntree(const EntreeTerminal &) override {}
};

// Lit le maître jusqu'à `total` octets ; date l'arrivée de chaque lecture.
struct Lecteur {
  QByteArray recu;
  std::vector<std::pair<double, int>> arrivees; // ms depuis le départ, octets lus
  std::thread fil;
  Horloge::time_point debut;

  // Clears the results before the thread starts; from then on recu and arrivees belong to that
  // thread until Fin has joined it. The thread stops at `total` bytes or after delaiMs of silence,
  // so a short recu reveals a loss.
  void Demarre(int maitre, qsizetype total, int delaiMs) {
    recu.clear();
    arrivees.clear();
    debut = Horloge::now();
    fil = std::thread([this, maitre, total, delaiMs] {
      char tampon[65536];
      while (recu.size() < total) {
        pollfd p{maitre, POLLIN, 0};
        if (::poll(&p, 1, delaiMs) <= 0)
          return;
        const ssize_t k = ::read(maitre, tampon, sizeof tampon);
        if (k <= 0)
          continue;
        arrivees.push_back(
            {std::chrono::duration<double, std::milli>(Horloge::now() - debut).count(), int(k)});
        recu.append(tampon, k);
      }
    });
  }
  // The join comes first, since it hands the results back to the caller. The value is the date of
  // the last read, so a final silence of delaiMs is not counted; 0 means nothing arrived.
  double Fin() {
    fil.join();
    return arrivees.empty() ? 0 : arrivees.back().first;
  }
};

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The argument is in MiB: the default 4 gives 4,194,304 bytes.
  const qsizetype total = (argc > 1 ? std::atoll(argv[1]) : 4) * 1024 * 1024;
  EnregistreurBoites boites;
  InitialiseVoies();

  QTemporaryFile fichier;
  if (!fichier.open())
    return 1;
  QByteArray contenu(total, 0);
  // The fixed seed gives the same bytes on each run. The product wraps at 32 bits and the top byte
  // is kept: the first x is 1103527590, which gives 65, 'A'.
  quint32 x = 1;
  for (char &c : contenu) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  fichier.write(contenu);
  // The content must leave the write buffer here, because cat and the automaton open the file by
  // its name.
  fichier.flush();

  // 1. cat, seul sur sa paire.
  double msCat = 0;
  {
    PairePty pty;
    Lecteur l;
    // The reader must be running before cat: execute blocks until the shell ends, and cat would
    // stall once the terminal's buffer is full.
    l.Demarre(pty.maitre(), total, 5000);
    QProcess::execute(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("cat '%1' > '%2'").arg(fichier.fileName(), pty.esclave())});
    msCat = l.Fin();
    if (l.recu != contenu)
      std::printf("cat : %lld octets reçus sur %lld\n", qlonglong(l.recu.size()), qlonglong(total));
  }

  // 2. L'automate, au tic de 10 ms.
  double msVoie = 0;
  bool identique = false;
  {
    PairePty pty;
    if (!OuvreVoieBanc(1, pty.esclave(), 1000))
      return 1;
    Vue vue;
    AutomateSerie automate(1, vue);
    QString erreur;
    Lecteur l;
    l.Demarre(pty.maitre(), total, 5000);
    if (!automate.EnvoieFichier(fichier.fileName(), erreur))
      return 1;
    QTimer tic;
    // Qt's default coarse timer may be off by 5 %, which would show directly in a rate set by one
    // step per tick.
    tic.setTimerType(Qt::PreciseTimer);
    tic.setInterval(10);
    QObject::connect(&tic, &QTimer::timeout, [&] {
      automate.Pas();
      if (!automate.Fichier.Actif())
        app.quit();
    });
    tic.start();
    app.exec();
    // Bytes may still be in the terminal when the automaton goes idle. Fin waits for them, so it
    // comes before FermeVoie.
    msVoie = l.Fin();
    identique = l.recu == contenu;
    FermeVoie(1);
  }
  std::printf("fichier de %lld octets sur un pseudo-terminal\n", qlonglong(total));
  std::printf("cat fichier > pty : %.1f ms, %.1f Mo/s\n", msCat, total / 1e3 / msCat);
  std::printf("Envoyer un fichier : %.1f ms, %.1f Mo/s, %s\n", msVoie, total / 1e3 / msVoie,
              identique ? "identique octet pour octet" : "DIFFÉRENT");
  // Times are divided the other way round from the label, which gives the ratio of rates: 50 ms
  // for cat and 200 ms here print 4.0.
  std::printf("rapport cat / fenêtre : %.1f\n", msVoie / msCat);

  // 3. Cadence de 5 ms entre caractères, vue du maître.
  {
    PairePty pty;
    Voies[1].EntreCaracteres = 5;
    if (!OuvreVoieBanc(1, pty.esclave(), 1000))
      return 1;
    const int n = 200;
    // EcritVoie is given only a count, so the bytes have to be in BufEcrit beforehand.
    std::fill_n(Voies[1].BufEcrit.begin(), n, 'c');
    Lecteur l;
    l.Demarre(pty.maitre(), n, 2000);
    EcritVoie(1, n);
    while (!FinEcriture(1, 10))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    l.Fin();
    std::vector<double> ecarts;
    int groupes = 0;
    // Gaps lie between reads, not bytes: 200 single-byte reads give 199 gaps, while two bytes read
    // together give none. `groupes` counts those joined reads, to show how far the gaps can be
    // trusted.
    for (std::size_t i = 1; i < l.arrivees.size(); ++i)
      ecarts.push_back(l.arrivees[i].first - l.arrivees[i - 1].first);
    for (const auto &a : l.arrivees)
      groupes += a.second > 1;
    std::sort(ecarts.begin(), ecarts.end());
    const auto dans =
        std::count_if(ecarts.begin(), ecarts.end(), [](double e) { return e >= 3 && e <= 7; });
    // front, back and the indexes need at least one gap. With 199 gaps, p95 is index 189.
    if (!ecarts.empty())
      std::printf("cadence 5 ms, %d octets : écarts min %.2f médian %.2f p95 %.2f max %.2f ms ; "
                  "%lld sur %zu à 2 ms près ; %d lectures de plus d'un octet\n",
                  n, ecarts.front(), ecarts[ecarts.size() / 2], ecarts[ecarts.size() * 95 / 100],
                  ecarts.back(), qlonglong(dans), ecarts.size(), groupes);
    FermeVoie(1);
  }
  return boites.boites.isEmpty() ? 0 : 1;
}
