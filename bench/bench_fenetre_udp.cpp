// Banc : un expéditeur sur 127.0.0.1 (son propre fil, une socket bloquante)
// envoie 100 000 datagrammes à une fenêtre UDP. Pour chaque manière de lire :
// datagrammes perdus, débit de lecture, plus long arrêt de la boucle ; la
// mémoire de réception de la socket est dite (la fenêtre en demande 4 Mio,
// le système la borne à net.core.rmem_max). Trois lectures : la socket seule
// (LitDatagrammes, rien de tracé), la fenêtre sans dessin (le cœur met chaque
// entrée en forme), la fenêtre entière ; le coût de la trace est leur rapport.
// Arguments : [datagrammes] [octets par datagramme] [datagrammes par seconde,
// 0 : au plus vite] [mémoire de réception demandée, en octets].
#include "AideTcp.h"
#include "CHILDWINUDP.h"
#include "Processeur.h"
#include "USelIp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
int Nombre = 100000;
int Taille = 32;
int Cadence = 0;
int Memoire = TMDIChildUdp::TailleReceptionVoulue; // demandée au système

// Expéditeur sur son fil : il ne partage rien avec la fenêtre.
struct Expediteur {
  std::atomic<int> envoyes{0};
  std::atomic<bool> fini{false};
  std::thread fil;
  double secondes = 0;

  void Lance(quint16 port) {
    fil = std::thread([this, port] {
      const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port);
      QByteArray d(Taille, 'u');
      const auto debut = std::chrono::steady_clock::now();
      for (int i = 0; i < Nombre; ++i) {
        std::memcpy(d.data(), &i, std::min<int>(Taille, sizeof i));
        if (Cadence > 0)
          std::this_thread::sleep_until(debut +
                                        std::chrono::microseconds(qint64(i) * 1000000 / Cadence));
        if (::sendto(s, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr *>(&a),
                     sizeof a) == d.size())
          ++envoyes;
      }
      secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
      ::close(s);
      fini = true;
    });
  }
};

// La fenêtre qui compte ses réceptions ; sans dessin, elle ne passe pas
// l'entrée à sa vue.
class FenetreComptee : public TMDIChildUdp {
public:
  explicit FenetreComptee(bool dessin) : dessin(dessin) {}
  int recus = 0;
  QElapsedTimer premier;
  qint64 dernierNs = 0;

protected:
  void AfficheEntree(const EntreeTerminal &e) override {
    if (e.Sorte == SorteEntree::Reception) {
      if (!recus++)
        premier.start();
      dernierNs = premier.nsecsElapsed();
    }
    if (dessin)
      TMDIChildUdp::AfficheEntree(e);
  }

private:
  bool dessin;
};

struct Mesure {
  int envoyes = 0, recus = 0;
  double debit = 0; // datagrammes lus par seconde, du premier au dernier
  double arretMaxMs = 0;
  int tampon = 0;
  double envoiSecondes = 0;
  double cpu = 0; // secondes de processeur du fil de la fenêtre
};

// Tourne la boucle jusqu'à la fin de l'envoi puis 500 ms sans rien de nouveau
// (au plus 120 s) ; rend le temps de processeur du fil pendant ce temps.
template <class Compte> double Attend(Expediteur &e, Compte recus) {
  QEventLoop boucle;
  QElapsedTimer total, calme;
  total.start();
  calme.start();
  int vu = -1;
  QTimer regard;
  regard.setInterval(50);
  QObject::connect(&regard, &QTimer::timeout, &boucle, [&] {
    const int n = recus();
    if (n != vu) {
      vu = n;
      calme.restart();
    }
    if ((e.fini && (n >= Nombre || calme.elapsed() > 500)) || total.elapsed() > 120000)
      boucle.quit();
  });
  regard.start();
  const double avant = CpuFil();
  boucle.exec();
  return CpuFil() - avant;
}

Mesure SocketSeule() {
  Mesure m;
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
  m.tampon = PrepareSocketUdp(&s, Memoire);
  int recus = 0;
  QElapsedTimer premier;
  qint64 dernierNs = 0;
  auto lit = [&] {
    const LectureUdp l = LitDatagrammes(&s, 20);
    for (int i = 0; i < l.datagrammes.size(); ++i) {
      if (!recus++)
        premier.start();
      dernierNs = premier.nsecsElapsed();
    }
    if (l.reste)
      QTimer::singleShot(0, &s, [&s] { emit s.readyRead(); });
  };
  QObject::connect(&s, &QUdpSocket::readyRead, &s, lit);
  PoulsBoucle pouls;
  pouls.Demarre();
  Expediteur e;
  e.Lance(s.localPort());
  m.cpu = Attend(e, [&] { return recus; });
  e.fil.join();
  pouls.Arrete();
  m.envoyes = e.envoyes;
  m.recus = recus;
  m.debit = dernierNs > 0 ? recus / (double(dernierNs) / 1e9) : 0;
  m.arretMaxMs = pouls.ArretMaxMs();
  m.envoiSecondes = e.secondes;
  return m;
}

Mesure Fenetre(bool dessin) {
  Mesure m;
  auto *f = new FenetreComptee(dessin);
  FenetreSession s;
  s.sorte = SorteFenetre::Udp;
  // Destination 127.0.0.1:9 (jamais écrite ici), liée à 127.0.0.1, port du système.
  s.reglages = {{"IP1", 127}, {"IP2", 0},  {"IP3", 0},
                {"IP4", 1},   {"Port", 9}, {"AdresseLocale", "127.0.0.1"}};
  f->RestaureSession(s);
  f->show();
  QElapsedTimer t;
  t.start();
  while (!f->PortLie() && t.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  m.tampon = Memoire == TMDIChildUdp::TailleReceptionVoulue ? f->TailleReception
                                                            : PrepareSocketUdp(f->Socket, Memoire);
  PoulsBoucle pouls;
  pouls.Demarre();
  Expediteur e;
  e.Lance(f->PortLie());
  m.cpu = Attend(e, [&] { return f->recus; });
  e.fil.join();
  pouls.Arrete();
  m.envoyes = e.envoyes;
  m.recus = f->recus;
  m.debit = f->dernierNs > 0 ? f->recus / (double(f->dernierNs) / 1e9) : 0;
  m.arretMaxMs = pouls.ArretMaxMs();
  m.envoiSecondes = e.secondes;
  delete f;
  return m;
}

void Dit(const char *nom, const Mesure &m) {
  std::printf("%s : envoyés %d en %.3f s, reçus %d, perdus %d (%.2f %%), lus %.0f datagrammes/s, "
              "processeur %.2f µs par datagramme, arrêt de boucle max %.1f ms, mémoire de "
              "réception %d octets\n",
              nom, m.envoyes, m.envoiSecondes, m.recus, m.envoyes - m.recus,
              m.envoyes ? 100.0 * (m.envoyes - m.recus) / m.envoyes : 0.0, m.debit,
              m.recus ? 1e6 * m.cpu / m.recus : 0.0, m.arretMaxMs, m.tampon);
  std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  if (argc > 1)
    Nombre = std::max(1, QByteArray(argv[1]).toInt());
  if (argc > 2)
    Taille = std::clamp(QByteArray(argv[2]).toInt(), 4, int(TailleDatagrammeMax));
  if (argc > 3)
    Cadence = std::max(0, QByteArray(argv[3]).toInt());
  if (argc > 4)
    Memoire = std::max(1024, QByteArray(argv[4]).toInt());
  FenSelIp = new TFenSelIp;
  std::printf("%d datagrammes de %d octets, %s\n", Nombre, Taille,
              Cadence ? qPrintable(QStringLiteral("%1 par seconde").arg(Cadence)) : "au plus vite");
  const Mesure seule = SocketSeule();
  Dit("socket seule", seule);
  const Mesure sansDessin = Fenetre(false);
  Dit("fenêtre, entrées mises en forme sans dessin", sansDessin);
  const Mesure entiere = Fenetre(true);
  Dit("fenêtre entière (trace hexa et caractères)", entiere);
  // Par datagramme reçu : le processeur que chaque lecture coûte au fil.
  auto parDatagramme = [](const Mesure &m) { return m.recus ? m.cpu / m.recus : 0.0; };
  if (parDatagramme(seule) > 0)
    std::printf("coût de la trace (processeur par datagramme, rapport à la socket seule) : "
                "sans dessin %.2f, fenêtre entière %.2f\n",
                parDatagramme(sansDessin) / parDatagramme(seule),
                parDatagramme(entiere) / parDatagramme(seule));
  delete FenSelIp;
  return 0;
}
