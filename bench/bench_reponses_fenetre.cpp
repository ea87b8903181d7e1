// Banc : une fenêtre serveur TCP qui joue l'appareil avec 50 règles, devant
// un client de 127.0.0.1 qui lui envoie 1 000 trames par seconde (une par
// milliseconde, chacune pour l'une des 50 règles tour à tour). Passes
// alternées règles éteintes / allumées, de 2 000 trames chacune : temps de
// réponse vu du client (envoi de la demande → réponse lue, qui majore la
// réception → écriture de la fenêtre), médiane et p99 ; et le temps de
// processeur du fil de la fenêtre par trame, règles allumées contre éteintes
// (le rapport : ce que les règles ajoutent à la trace et à ses réceptions).
#include "AideTcp.h"
#include "CHILDWINIPSERVEUR.h"
#include "Processeur.h"
#include "USelIp.h"

#include <QApplication>
#include <QPointer>
#include <QSpinBox>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Regles = 50;
constexpr int ParPasse = 2000;
constexpr int Passes = 6; // éteintes, allumées, ... : trois de chaque
constexpr int TailleReponse = 5;

using Horloge = std::chrono::steady_clock;

std::int64_t Ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Horloge::now().time_since_epoch())
      .count();
}

// Le client : un fil écrit une trame par milliseconde, un autre lit les
// réponses (5 octets, la règle dans le 4e) et date chacune contre l'envoi de
// sa demande.
struct Client {
  int s = -1;
  std::atomic<int> envoyees{0};
  std::atomic<bool> mesure{false}; // les règles sont allumées
  std::atomic<bool> fin{false};
  std::array<std::atomic<std::int64_t>, Regles> envoi{};
  std::vector<double> latencesUs;
  int reponses = 0, inconnues = 0;
  std::thread ecrivain, lecteur;

  bool Connecte(quint16 port) {
    s = ::socket(AF_INET, SOCK_STREAM, 0);
    int un = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  }
  void Lance() {
    ecrivain = std::thread([this] {
      auto prochaine = Horloge::now();
      for (int k = 0; k < ParPasse * Passes && !fin; ++k) {
        const unsigned char regle = static_cast<unsigned char>(k % Regles);
        const unsigned char t[8] = {0x01, 0x03, regle, 0x00, 0x00, 0x01, 0xAA, 0xBB};
        envoi[regle] = Ns();
        if (::send(s, t, sizeof t, MSG_NOSIGNAL) != sizeof t)
          break;
        envoyees.fetch_add(1);
        prochaine += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(prochaine);
      }
    });
    lecteur = std::thread([this] {
      unsigned char r[TailleReponse];
      std::size_t lus = 0;
      while (!fin) {
        const ssize_t n = ::recv(s, r + lus, TailleReponse - lus, 0);
        if (n <= 0)
          break;
        lus += std::size_t(n);
        if (lus < TailleReponse)
          continue;
        lus = 0;
        ++reponses;
        if (r[3] >= Regles) {
          ++inconnues;
          continue;
        }
        const std::int64_t depart = envoi[r[3]];
        if (mesure)
          latencesUs.push_back(double(Ns() - depart) / 1000);
      }
    });
  }
  void Arrete() {
    fin = true;
    if (ecrivain.joinable())
      ecrivain.join();
    ::shutdown(s, SHUT_RDWR);
    if (lecteur.joinable())
      lecteur.join();
    ::close(s);
  }
};

double Rang(std::vector<double> v, double q) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(double(v.size()) * q))];
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FenSelIp = new TFenSelIp;
  const quint16 port = PortLibre();
  QPointer<TMDIChildIPServeur> f = new TMDIChildIPServeur;
  RepondeurDialogue repondeur(FenSelIp);
  repondeur.Ajoute([&](QDialog *) { FenSelIp->SelPort->setValue(port); }, true);
  f->show();

  QList<RegleReponse> regles;
  for (int i = 0; i < Regles; ++i)
    regles.append({QStringLiteral("#01#03#%1*").arg(i, 2, 16, QLatin1Char('0')),
                   QStringLiteral("#01#03#02#%1#00").arg(i, 2, 16, QLatin1Char('0')), true, false,
                   0});
  ReponsesAutomatiques &r = f->Coeur.Auto.Reponses;
  // Au plafond par défaut (100 par seconde), 1 000 demandes par seconde
  // mettraient les règles en pause : c'est voulu, mais ici on mesure.
  if (!r.Remplace(regles) || !r.ChangePlafond(PlafondReponsesMax))
    return 2;

  Client client;
  double cpu[2] = {0, 0};
  int trames[2] = {0, 0};
  int passe = -1;
  double cpuDebut = 0;
  int envoyeesDebut = 0;
  // Change de passe toutes les ParPasse trames : le temps de processeur du
  // fil de la fenêtre et les trames de la passe finie vont à son camp.
  QTimer pilote;
  pilote.setInterval(5);
  QObject::connect(&pilote, &QTimer::timeout, [&] {
    if (!f)
      return;
    if (passe < 0) {
      if (!f->Serveur->isListening())
        return;
      if (!client.Connecte(port)) {
        std::printf("connexion refusee\n");
        app.exit(3);
        return;
      }
      passe = 0;
      cpuDebut = CpuFil();
      client.Lance();
      return;
    }
    const int envoyees = client.envoyees.load();
    if (envoyees < (passe + 1) * ParPasse)
      return;
    const int camp = passe % 2;
    const double maintenant = CpuFil();
    cpu[camp] += maintenant - cpuDebut;
    trames[camp] += envoyees - envoyeesDebut;
    cpuDebut = maintenant;
    envoyeesDebut = envoyees;
    ++passe;
    const bool allumees = passe % 2 == 1;
    r.MetEnMarche(allumees);
    client.mesure = allumees;
    // exit et non quit : quit fermerait la fenêtre, et ses compteurs avec.
    if (passe >= Passes)
      app.exit(0);
  });
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, &app, [&] { app.exit(5); });
  garde.start(120000);
  pilote.start();
  const int code = app.exec();
  client.Arrete();
  if (!f) {
    std::printf("fenetre fermee en route (passe %d)\n", passe);
    return 4;
  }

  // Deux demandes lues d'un coup sont une réception : une réponse au plus.
  int receptions = 0, jointes = 0;
  for (const QString &l : LignesTrace(f->Affiche))
    if (l.contains(QLatin1String("<DE "))) {
      ++receptions;
      jointes += l.section(QLatin1Char(':'), 0, 0).toInt() > 8;
    }
  const QList<int> coups = r.Coups();
  int repondues = 0;
  for (int c : coups)
    repondues += c;
  std::printf("%d regles, %d trames/s, passes de %d trames, %d passes alternees\n", Regles, 1000,
              ParPasse, Passes);
  std::printf("trames envoyees %d, receptions tracees %d (dont %d de plusieurs trames)\n",
              client.envoyees.load(), receptions, jointes);
  std::printf("reponses donnees / lues  : %d / %d (inconnues %d), regles en pause : %s\n",
              repondues, client.reponses, client.inconnues, r.EnPause() ? "oui" : "non");
  std::printf("temps de reponse vu du client (envoi -> reponse lue, %zu mesures) :\n",
              client.latencesUs.size());
  std::printf("  mediane %.0f us, p99 %.0f us, max %.0f us\n", Rang(client.latencesUs, 0.5),
              Rang(client.latencesUs, 0.99), Rang(client.latencesUs, 1.0));
  const double eteintes = trames[0] ? cpu[0] / trames[0] * 1e6 : 0;
  const double allumees = trames[1] ? cpu[1] / trames[1] * 1e6 : 0;
  std::printf("processeur du fil de la fenetre par trame : eteintes %.1f us, allumees %.1f us\n",
              eteintes, allumees);
  std::printf("rapport allumees / eteintes : %.2f\n", eteintes > 0 ? allumees / eteintes : 0.0);
  delete f.data();
  delete FenSelIp;
  return code;
}
