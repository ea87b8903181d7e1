// Banc : un pair sur 127.0.0.1 envoie 10 Mo en blocs de 1 400 octets à une
// fenêtre client TCP ; temps pour tout tracer, octets tracés contre octets
// envoyés, plus long arrêt de la boucle d'événements, mémoire maximale.
// Arguments : [Mo envoyés] [hexa : hexadécimal seul], par exemple
// « 250 hexa » pour la mémoire d'une longue réception ; [octets par envoi],
// « 0.5 tout 2 » pour des lectures de deux octets.
#include "AideTcp.h"
#include "CHILDWINIPCLIENT.h"
#include "EcouteTcp.h"
#include "SuiviTrace.h"
#include "USelIp.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
qint64 Total = 10 * 1000 * 1000;
int Bloc = 1400; // [octets par envoi] ; petits, un envoi à la fois

// Pair bloquant sur son propre fil : il ne partage rien avec la fenêtre.
struct Pair {
  std::atomic<qint64> envoyes{0};
  std::atomic<bool> fini{false};
  // En dernier : son fil s'arrête avant que les compteurs ne meurent.
  EcouteTcp tcp;

  bool Ouvre() {
    return tcp.Ouvre([this] { Envoie(); });
  }

  void Envoie() {
    const int s = ::accept(tcp.ecoute, nullptr, nullptr);
    const int un = 1;
    if (Bloc < 64)
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    QByteArray bloc(Bloc, '\0');
    for (int i = 0; i < Bloc; ++i)
      bloc[i] = char(i * 7);
    qint64 reste = Total;
    while (reste > 0 && s >= 0) {
      const qint64 n = std::min<qint64>(reste, Bloc);
      qint64 fait = 0;
      while (fait < n) {
        const ssize_t r = ::send(s, bloc.constData() + fait, size_t(n - fait), MSG_NOSIGNAL);
        if (r <= 0)
          break;
        fait += r;
      }
      if (fait < n)
        break;
      // De petits envois, chacun sa lecture : sans attente, TCP les regroupe.
      if (Bloc < 64)
        ::usleep(20);
      reste -= n;
      envoyes += n;
    }
    ::shutdown(s, SHUT_WR);
    fini = true;
    char c;
    while (::recv(s, &c, 1, 0) > 0) {
    }
    ::close(s);
  }
};
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc > 1)
    Total = qint64(std::atof(argv[1]) * 1e6);
  const bool hexaSeul = argc > 2 && QByteArray(argv[2]) == "hexa";
  if (argc > 3)
    Bloc = std::max(1, std::atoi(argv[3]));
  FenSelIp = new TFenSelIp;
  Pair pair;
  if (!pair.Ouvre()) {
    std::fprintf(stderr, "pair : écoute impossible\n");
    return 1;
  }

  // quit() ferme les fenêtres : celle-ci se libère alors d'elle-même.
  QPointer<TMDIChildIPClient> f = new TMDIChildIPClient;
  RepondeurDialogue repondeur(FenSelIp);
  repondeur.Ajoute(
      [&](QDialog *) {
        ReglageLocal(FenSelIp, pair.tcp.port);
        FenSelIp->SelAvecHexa->setChecked(true);
        FenSelIp->SelAvecChaine->setChecked(!hexaSeul);
      },
      true);
  f->show();
  SuiviTrace suivi(f->Affiche);

  QElapsedTimer horloge;
  horloge.start();
  PoulsBoucle pouls;

  // Les entrées comptées à leur arrivée : les plus anciennes tombent de la
  // trace en route.
  qint64 debut = -1;
  qint64 finTrace = -1;
  QObject::connect(f->Affiche, &TVueTrace::EntreeAjoutee, [&](const EntreeTrace &e) {
    if (debut < 0 && e.entete == QLatin1String("Connexion OK"))
      debut = horloge.nsecsElapsed();
  });
  QTimer lecteur;
  lecteur.setInterval(20);
  QObject::connect(&lecteur, &QTimer::timeout, [&] {
    if (suivi.recus >= Total && finTrace < 0) {
      suivi.Bilan();
      finTrace = horloge.nsecsElapsed();
      app.quit();
    }
  });
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, [&] {
    suivi.Bilan();
    app.quit();
  });
  garde.start(int(std::max<qint64>(120000, Total / 1000 / 1000 * 2000)));
  pouls.Demarre();
  lecteur.start();
  app.exec();

  const double duree = finTrace > 0 ? double(finTrace - debut) / 1e6 : -1.0;
  const qint64 traces = suivi.recus;
  const bool regle = suivi.regle;
  std::printf("octets envoyés            : %lld\n", static_cast<long long>(pair.envoyes.load()));
  std::printf("octets tracés             : %lld (%s)\n", static_cast<long long>(traces),
              traces == pair.envoyes.load() ? "égaux" : "DIFFÉRENTS");
  std::printf("entrées de réception      : %d (plus grosse : %lld octets)\n", suivi.receptions,
              static_cast<long long>(suivi.plusGrosse));
  std::printf("temps pour tout tracer    : %.1f ms\n", duree);
  if (duree > 0)
    std::printf("débit tracé               : %.2f Mo/s\n", double(traces) / 1e6 / (duree / 1e3));
  std::printf("plus long arrêt de boucle : %.1f ms (visé : < 50 ms)\n", pouls.ArretMaxMs());
  suivi.Affiche();
  delete f.data();
  delete FenSelIp;
  return traces == Total && regle ? 0 : 1;
}
