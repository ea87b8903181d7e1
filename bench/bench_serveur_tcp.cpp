// Banc : 500 clients sur 127.0.0.1 se connectent à une fenêtre serveur TCP,
// envoient chacun 20 trames de 32 octets et se déconnectent ; temps pour tout
// tracer, trames et octets tracés contre envoyés, plus long arrêt de la
// boucle d'événements, mémoire de pointe.
#include "AideTcp.h"
#include "CHILDWINIPSERVEUR.h"
#include "USelIp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTcpServer>
#include <QTextBlock>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Trame and motif set the limits: three digits for the client and two for the frame, so at most
// 1000 clients and 100 frames. Clients must also be a multiple of Fils, or the remainder is never
// opened and the expected totals are not reached.
constexpr int Clients = 500;
constexpr int Fils = 25; // chaque fil tient Clients / Fils connexions ouvertes ensemble
constexpr int Trames = 20;
constexpr int Taille = 32;

// Trame(7, 3) gives "<007:03>" followed by dots up to 32 bytes. The marker lets a frame be found
// again even when TCP delivers several in one reception.
QByteArray Trame(int client, int trame) {
  QByteArray t = QByteArrayLiteral("<") + QByteArray::number(client).rightJustified(3, '0') + ':' +
                 QByteArray::number(trame).rightJustified(2, '0') + '>';
  return t.leftJustified(Taille, '.');
}

// The client side of the bench. Its threads share only the atomic counters, which the interface
// thread reads while they run.
struct Charge {
  std::atomic<long long> octets{0};
  std::atomic<int> trames{0};
  std::atomic<int> echecs{0};
  std::vector<std::thread> fils;

  void Lance(quint16 port) {
    for (int f = 0; f < Fils; ++f)
      fils.emplace_back([this, port, f] { Fil(port, f); });
  }

  // Opens all its connections, then sends one frame on each per round, so the clients of a thread
  // are interleaved. The number f * n + i is unique across threads: thread 2, connection 5 is
  // client 45.
  void Fil(quint16 port, int f) {
    const int n = Clients / Fils;
    std::vector<int> s(size_t(n), -1);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (int i = 0; i < n; ++i) {
      s[size_t(i)] = ::socket(AF_INET, SOCK_STREAM, 0);
      const int un = 1;
      ::setsockopt(s[size_t(i)], IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
      if (::connect(s[size_t(i)], reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        ++echecs;
    }
    for (int k = 0; k < Trames; ++k) {
      for (int i = 0; i < n; ++i) {
        const QByteArray t = Trame(f * n + i, k);
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // would end the process. A partial send counts as a failure, so octets holds whole frames
        // only.
        if (::send(s[size_t(i)], t.constData(), size_t(t.size()), MSG_NOSIGNAL) == t.size()) {
          octets += t.size();
          ++trames;
        } else {
          ++echecs;
        }
      }
      // Des trames espacées, comme des requêtes successives.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < n; ++i)
      ::close(s[size_t(i)]);
  }

  // A std::thread destroyed while still joinable would end the program, hence the join here.
  ~Charge() {
    for (std::thread &t : fils)
      t.join();
  }
};
} // namespace

// One 20 ms timer drives the run: it waits for the server to listen, starts the load, follows the
// trace and leaves the loop once all bytes and departures are in.
int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FenSelIp = new TFenSelIp;
  const quint16 port = PortLibre();

  // The QPointer goes null if the window is destroyed during the run; the timer tests it, and the
  // final delete then does nothing.
  QPointer<TMDIChildIPServeur> f = new TMDIChildIPServeur;
  RepondeurDialogue repondeur(FenSelIp);
  repondeur.Ajoute([&](QDialog *) { FenSelIp->SelPort->setValue(port); }, true);
  f->show();

  QElapsedTimer horloge;
  horloge.start();
  PoulsBoucle pouls;

  Charge charge;
  qint64 debut = -1;
  qint64 finTrace = -1;
  long long octetsTraces = 0;
  int entrees = 0;
  int departs = 0;
  QSet<QString> vues;
  int doublons = 0;
  std::int64_t prochainBloc = 0;
  const QRegularExpression motif(QStringLiteral("<\\d{3}:\\d{2}>"));
  QTimer lecteur;
  lecteur.setInterval(20);
  QObject::connect(&lecteur, &QTimer::timeout, [&] {
    if (!f)
      return;
    if (debut < 0) {
      if (!f->Serveur->isListening())
        return;
      // Dated before Lance, so the time to open the connections is part of the measure.
      debut = horloge.nsecsElapsed();
      charge.Lance(port);
    }
    const ModeleTrace &modele = f->Affiche->Modele();
    // Resumes where the last tick stopped, so no line is counted twice. The max jumps ahead if
    // Premier() has passed that point.
    for (prochainBloc = std::max<std::int64_t>(prochainBloc, modele.Premier());
         prochainBloc < modele.Prochain(); ++prochainBloc) {
      const QString t = TexteEntree(modele.Ligne(prochainBloc)->Rendu());
      if (t.startsWith(QStringLiteral("Déconnexion client :")))
        ++departs;
      if (!t.contains(QLatin1String("<DE 127.0.0.1:")))
        continue;
      ++entrees;
      // The text before the first colon is the size of the reception: "64" means two frames read
      // together. This is why entrees can be lower than the number of frames.
      octetsTraces += t.left(t.indexOf(QLatin1Char(':'))).toLongLong();
    }
    // Les trames sont comptées à la fin : ici, seulement ce qui est bon marché.
    if (finTrace < 0 && octetsTraces >= qint64(Clients) * Trames * Taille)
      finTrace = horloge.nsecsElapsed();
    // Departures are awaited too, as the last bytes can be traced before the last disconnections.
    if (finTrace > 0 && departs >= Clients) {
      pouls.Arrete(); // le décompte final n'est pas un arrêt de la fenêtre
      // Chaque trame porte son client et son numéro : on les retrouve toutes.
      for (const QString &t : f->Affiche->Lignes()) {
        if (!t.contains(QLatin1String("<DE 127.0.0.1:")))
          continue;
        for (auto it = motif.globalMatch(t); it.hasNext();) {
          const QString m = it.next().captured();
          // Tested before the insert, because the set silently absorbs a repeated marker.
          if (vues.contains(m))
            ++doublons;
          vues.insert(m);
        }
      }
      app.quit();
    }
  });
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, &app, &QApplication::quit);
  // After 120 s the loop ends anyway; a finTrace still at -1 prints as -1.0.
  garde.start(120000);
  pouls.Demarre();
  lecteur.start();
  app.exec();

  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  std::printf("clients                   : %d (échecs côté clients : %d)\n", Clients,
              charge.echecs.load());
  std::printf("trames envoyées / tracées : %d / %lld%s\n", charge.trames.load(),
              static_cast<long long>(vues.size()), doublons ? " (doublons !)" : "");
  std::printf("octets envoyés / tracés   : %lld / %lld (%s)\n", charge.octets.load(), octetsTraces,
              charge.octets.load() == octetsTraces ? "égaux" : "DIFFÉRENTS");
  std::printf("entrées de réception      : %d ; départs tracés : %d\n", entrees, departs);
  std::printf("temps pour tout tracer    : %.1f ms\n",
              finTrace > 0 ? double(finTrace - debut) / 1e6 : -1.0);
  std::printf("plus long arrêt de boucle : %.1f ms (visé : < 50 ms)\n", pouls.ArretMaxMs());
  // Linux gives ru_maxrss in KiB, for the whole process, client threads included.
  std::printf("mémoire de pointe (RSS)   : %.1f Mo\n", double(r.ru_maxrss) / 1024.0);
  delete f.data();
  delete FenSelIp;
  // Success needs equal byte counts, 10,000 distinct markers and 500 departures; the timings do
  // not affect the exit code.
  const bool ok =
      charge.octets.load() == octetsTraces && vues.size() == Clients * Trames && departs == Clients;
  return ok ? 0 : 1;
}
