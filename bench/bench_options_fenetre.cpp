// Banc : le coût des options de la trace dans une vraie fenêtre client TCP.
// Un répondeur Modbus TCP (son propre fil, sockets bloquantes, 127.0.0.1)
// répond à chaque lecture de registres (fonction 3) ; la fenêtre envoie la
// demande suivante par son chemin d'envoi ordinaire (celui du bouton et de
// l'envoi répété) dès que la réponse est tracée, au plus vite. Passes
// alternées d'autant d'échanges chacune, hexa et caractères affichés :
// options éteintes, toutes sauf le journal, toutes (heure, temps de réponse,
// contrôle, sens, journal). Pour chaque jeu, médiane des passes : échanges par
// seconde, processeur du fil de la fenêtre et de ses autres fils (journal) par
// échange, et leur rapport aux options éteintes. Le journal des passes
// « toutes » est relu : chaque échange dans l'ordre, ses octets et son sens ;
// la trace aussi, sur son modèle, à la fin de chaque passe (le banc ne fait
// rien par entrée que compter des octets). Sortie non nulle si le journal ou
// la trace a perdu un échange.
// Arguments : [échanges par passe] (10000) [registres lus] (3) [passes] (5),
// puis des mots : « fixes », des registres qui ne changent jamais (sinon un
// compteur) ; « eteintes », « sans-journal » ou « toutes », ce seul jeu (pour
// perf record). Sur une machine partagée, « taskset -c N » met la fenêtre et le
// répondeur sur un seul cœur : le réveil d'un cœur au repos (cher sous une
// machine virtuelle) ne gonfle plus chaque échange, les passes se tiennent.
#include "AideTcp.h"
#include "CHILDWINIPCLIENT.h"
#include "Decodage.h"
#include "EcouteTcp.h"
#include "Journal.h"
#include "ModeleTrace.h"
#include "Processeur.h"
#include "USelIp.h"
#include "VueTrace.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
int Registres = 3;
bool Fixes = false;
constexpr quint16 Transaction = 1;

// La réponse au rang-ième échange d'une connexion : un compteur, pour que le
// sens et les caractères ne soient pas chaque fois le même texte.
QByteArray Reponse(int rang) {
  const int n = 2 * Registres;
  QByteArray r;
  r.append(char(Transaction >> 8)).append(char(Transaction & 0xFF));
  r.append('\0').append('\0');
  r.append(char((n + 3) >> 8)).append(char((n + 3) & 0xFF));
  r.append('\x01').append('\x03').append(char(n));
  for (int k = 0; k < Registres; ++k) {
    const int v = Fixes ? 0x1234 + k : (rang * 7 + k * 131) & 0xFFFF;
    r.append(char(v >> 8)).append(char(v & 0xFF));
  }
  return r;
}

// Lit exactement n octets ; faux à la fin de la connexion.
bool LitTout(int s, unsigned char *o, size_t n) {
  size_t lus = 0;
  while (lus < n) {
    const ssize_t r = ::recv(s, o + lus, n - lus, 0);
    if (r <= 0)
      return false;
    lus += size_t(r);
  }
  return true;
}

// Le répondeur, bloquant sur son fil : une connexion après l'autre, une
// réponse par demande, tout de suite.
struct Repondeur {
  std::atomic<bool> fin{false};
  std::atomic<std::int64_t> cpuNs{0}; // processeur de ce fil jusqu'ici
  std::atomic<int> refusees{0};       // demandes qui n'étaient pas une lecture
  // En dernier : son fil s'arrête avant que les compteurs ne meurent.
  EcouteTcp tcp;

  bool Ouvre() {
    return tcp.Ouvre([this] {
      while (!fin) {
        const int s = ::accept(tcp.ecoute, nullptr, nullptr);
        if (s < 0)
          return;
        Sert(s);
        ::close(s);
      }
    });
  }

  void Sert(int s) {
    const int un = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
    unsigned char d[260];
    for (int rang = 1;; ++rang) {
      // En-tête MBAP, puis le reste d'après sa longueur.
      if (!LitTout(s, d, 7))
        return;
      const size_t longueur = size_t(d[4]) << 8 | d[5];
      if (longueur < 2 || longueur > sizeof d - 6 || !LitTout(s, d + 7, longueur - 1))
        return;
      if (d[7] != 0x03 || longueur != 6) {
        ++refusees;
        return;
      }
      const QByteArray r = Reponse(rang);
      const bool envoyee = ::send(s, r.constData(), size_t(r.size()), MSG_NOSIGNAL) == r.size();
      // Après l'envoi, qui porte le travail de TCP sur la boucle locale : la
      // dernière réponse peut manquer au compte, une sur n.
      cpuNs = std::int64_t(CpuFil() * 1e9);
      if (!envoyee)
        return;
    }
  }

  ~Repondeur() { fin = true; }
};

enum class Jeu { Aucune, SansJournal, Toutes };
constexpr Jeu Jeux[] = {Jeu::Aucune, Jeu::SansJournal, Jeu::Toutes};

const char *Nom(Jeu j) {
  switch (j) {
  case Jeu::Aucune:
    return "options eteintes";
  case Jeu::SansJournal:
    return "toutes sauf le journal";
  case Jeu::Toutes:
    return "toutes les options";
  }
  return "";
}

const char *Mot(Jeu j) {
  switch (j) {
  case Jeu::Aucune:
    return "eteintes";
  case Jeu::SansJournal:
    return "sans-journal";
  case Jeu::Toutes:
    return "toutes";
  }
  return "";
}

QString TexteDemande() {
  return QStringLiteral("#%1#%2#00#00#00#06#01#03#00#00#00#%3")
      .arg(Transaction >> 8, 2, 16, QLatin1Char('0'))
      .arg(Transaction & 0xFF, 2, 16, QLatin1Char('0'))
      .arg(Registres, 2, 16, QLatin1Char('0'))
      .toUpper();
}

struct Mesure {
  bool fini = false;
  double secondes = 0;
  double cpuFil = 0;    // fil de la fenêtre
  double cpuAutres = 0; // les autres fils du processus, répondeur ôté
  qint64 recus = 0;
  QString ecart; // vide : la trace tient chaque échange, dans l'ordre
};

// La trace relue à la fin de la passe : après les lignes d'état, chaque
// échange dans l'ordre, la demande puis la réponse (en une ou plusieurs
// réceptions), chacune suivie de son sens avec les options.
QString RelitTrace(const ModeleTrace &t, int n, bool sens) {
  const QByteArray demande = PrepareTrame(TexteDemande(), ReglagesTerminal(), EmissionClient).trame;
  const QString sensDemande = Decode(demande, Sens::Emission, Transport::ClientTcp);
  if (t.Tombees() > 0)
    return QStringLiteral("%1 entrées tombées").arg(t.Tombees());
  qsizetype i = 0;
  auto octets = [&](qsizetype k) { return QByteArray(t.A(k).OctetsVus().toByteArray()); };
  auto estOctets = [&](qsizetype k) { return t.A(k).Sorte == SorteLigne::Octets; };
  while (i < t.Taille() && !(estOctets(i) && octets(i) == demande))
    ++i;
  auto ligneSens = [&](const QString &attendu) {
    if (!sens || attendu.isEmpty())
      return true;
    const bool ok =
        i < t.Taille() && t.A(i).Sorte == SorteLigne::Sens && t.A(i).Rendu().entete == attendu;
    ++i;
    return ok;
  };
  for (int rang = 1; rang <= n; ++rang) {
    if (i >= t.Taille() || !estOctets(i) || octets(i) != demande)
      return QStringLiteral("échange %1 : demande absente (ligne %2)").arg(rang).arg(i);
    ++i;
    if (!ligneSens(sensDemande))
      return QStringLiteral("échange %1 : sens de la demande absent").arg(rang);
    const QByteArray attendue = Reponse(rang);
    QByteArray recue;
    while (recue.size() < attendue.size() && i < t.Taille() && estOctets(i))
      recue += octets(i++);
    if (recue != attendue)
      return QStringLiteral("échange %1 : réponse %2, attendu %3")
          .arg(rang)
          .arg(QString::fromLatin1(recue.toHex(' ')), QString::fromLatin1(attendue.toHex(' ')));
    if (!ligneSens(Decode(attendue, Sens::Reception, Transport::ClientTcp)))
      return QStringLiteral("échange %1 : sens de la réponse absent").arg(rang);
  }
  return {};
}

// Une fenêtre neuve, connectée au répondeur, mène n échanges puis se ferme.
Mesure Passe(Repondeur &rep, RepondeurDialogue &dialogue, Jeu jeu, int n, const QString &journal) {
  const qint64 taille = Reponse(1).size();
  QPointer<TMDIChildIPClient> f = new TMDIChildIPClient;
  dialogue.Ajoute(
      [&](QDialog *) {
        ReglageLocal(FenSelIp, rep.tcp.port);
        FenSelIp->SelReconnexion->setChecked(false);
        FenSelIp->SelAvecHexa->setChecked(true);
        FenSelIp->SelAvecChaine->setChecked(true);
        const bool options = jeu != Jeu::Aucune;
        FenSelIp->SelHorodatage->setChecked(options);
        FenSelIp->SelTempsReponse->setChecked(options);
        FenSelIp->SelVerifierReponses->setChecked(options);
        FenSelIp->SelDecoder->setChecked(options);
        FenSelIp->SelJournal->setChecked(jeu == Jeu::Toutes);
        FenSelIp->SelFichierJournal->setText(journal);
      },
      true);
  f->eEcritText->setText(TexteDemande());
  f->show();

  Mesure m;
  QEventLoop boucle;
  QElapsedTimer chrono;
  double cpuFil0 = 0, cpuTout0 = 0;
  std::int64_t cpuRep0 = 0;
  bool connecte = false;
  int prevues = 0;  // demandes envoyées ou en route
  qint64 recus = 0; // octets des réceptions tracées
  auto envoie = [&] {
    if (f)
      f->EnvoieEdition();
  };
  // Le banc ne fait par entrée que compter des octets : son propre travail
  // ne grossit pas avec les lignes que les options ajoutent. Le contrôle de
  // la trace se fait une fois la passe finie, sur le modèle. La demande
  // suivante part au tour suivant de la boucle, la réception et son sens
  // tracés, comme d'un envoi répété.
  QObject::connect(f->Affiche, &TVueTrace::EntreeAjoutee, &boucle, [&](const EntreeTrace &e) {
    if (!connecte) {
      if (e.entete != TexteTerminal::ConnexionOk)
        return;
      connecte = true;
      chrono.start();
      cpuFil0 = CpuFil();
      cpuTout0 = CpuProcessus();
      cpuRep0 = rep.cpuNs;
    }
    if (!e.suite.isEmpty() && (e.suite.last().texte == TexteTerminal::ReceptionOk ||
                               e.suite.last().texte == TexteTerminal::ReceptionTimeOut))
      recus += e.octets.size();
    if (recus < qint64(prevues) * taille)
      return;
    if (prevues == n) {
      m.secondes = double(chrono.nsecsElapsed()) / 1e9;
      m.cpuFil = CpuFil() - cpuFil0;
      m.cpuAutres = CpuProcessus() - cpuTout0 - m.cpuFil - double(rep.cpuNs - cpuRep0) / 1e9;
      m.fini = true;
      boucle.quit();
      return;
    }
    ++prevues;
    QTimer::singleShot(0, &boucle, envoie);
  });
  QTimer garde;
  garde.setSingleShot(true);
  QObject::connect(&garde, &QTimer::timeout, &boucle, &QEventLoop::quit);
  garde.start(120000);
  boucle.exec();
  if (f) {
    f->Affiche->TermineLot();
    m.recus = recus;
    m.ecart = RelitTrace(f->Affiche->Modele(), n, jeu != Jeu::Aucune);
  }
  delete f.data();
  return m;
}

double Mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QString Corps(QString t) {
  // Une ligne du journal ne garde aucune fin de ligne du texte.
  return t.replace(QLatin1Char('\r'), QLatin1Char(' '))
      .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

struct BilanJournal {
  qint64 octets = 0;
  int lignes = 0, echanges = 0, sens = 0, autres = 0;
  QString ecart; // la première ligne qui n'est pas celle attendue
};

// Le journal relu contre ce que le répondeur a envoyé : chaque échange dans
// l'ordre, la demande, son sens, la réponse (ses octets, puis son temps) et
// son sens ; avant et après, les lignes d'état de la connexion.
BilanJournal RelitJournal(const QString &chemin, int n) {
  BilanJournal b;
  QFile fichier(chemin);
  if (!fichier.open(QIODevice::ReadOnly)) {
    b.ecart = QStringLiteral("journal absent");
    return b;
  }
  const QByteArray tout = fichier.readAll();
  b.octets = tout.size();
  QList<QByteArray> lignes = tout.split('\n');
  if (!lignes.isEmpty() && lignes.last().isEmpty())
    lignes.removeLast();
  b.lignes = int(lignes.size());
  // "yyyy-MM-dd HH:mm:ss.zzz " devant chaque ligne.
  constexpr int Date = 24;
  auto corps = [&](qsizetype i) { return QString::fromUtf8(lignes[i].mid(Date)); };
  const QByteArray demande = PrepareTrame(TexteDemande(), ReglagesTerminal(), EmissionClient).trame;
  const QString emission =
      Corps(TexteEntree(EntreeOctets(QString::number(demande.size()) + QLatin1Char(':'), demande,
                                     true, true, EmissionClient.Marqueur, Couleur::Gris)));
  const QString sensDemande = Decode(demande, Sens::Emission, Transport::ClientTcp);
  qsizetype i = 0;
  while (i < lignes.size() && corps(i) != emission)
    ++i;
  b.autres = int(i);
  for (int rang = 1; rang <= n && b.ecart.isEmpty(); ++rang) {
    const QByteArray r = Reponse(rang);
    const QString reception =
        Corps(TexteEntree(EntreeOctets(QString::number(r.size()) + QLatin1Char(':'), r, true, true,
                                       TexteTerminal::ReceptionOk, Couleur::Lime)));
    const QString sensReponse = Decode(r, Sens::Reception, Transport::ClientTcp);
    const QString attendues[] = {emission, sensDemande, reception, sensReponse};
    for (int k = 0; k < 4; ++k) {
      if (attendues[k].isEmpty())
        continue;
      // La réponse est suivie de son temps : " +0.1 ms".
      const bool ok = i < lignes.size() && (k == 2 ? corps(i).startsWith(attendues[k] + " +")
                                                   : corps(i) == attendues[k]);
      if (!ok) {
        b.ecart = QStringLiteral("échange %1, ligne %2 : « %3 », attendu « %4 »")
                      .arg(rang)
                      .arg(i + 1)
                      .arg(i < lignes.size() ? corps(i) : QStringLiteral("(fin)"), attendues[k]);
        break;
      }
      b.sens += k == 1 || k == 3;
      ++i;
    }
    if (b.ecart.isEmpty())
      ++b.echanges;
  }
  b.autres += int(lignes.size() - i);
  return b;
}
} // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  Registres = std::clamp(argc > 2 ? std::atoi(argv[2]) : 3, 1, 125);
  const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  int seul = -1;
  for (int i = 4; i < argc; ++i) {
    const QByteArray mot(argv[i]);
    Fixes = Fixes || mot == "fixes";
    for (int j = 0; j < 3; ++j)
      if (mot == Mot(Jeux[j]))
        seul = j;
  }

  Repondeur rep;
  if (!rep.Ouvre()) {
    std::fprintf(stderr, "répondeur : écoute impossible\n");
    return 1;
  }
  FenSelIp = new TFenSelIp;
  RepondeurDialogue dialogue(FenSelIp);
  QTemporaryDir dossier;

  std::vector<double> secondes[3], cpuFil[3], cpuAutres[3];
  BilanJournal journal;
  bool journalRelu = false;
  bool perdu = false;
  for (int p = 0; p < passes; ++p)
    for (int j = 0; j < 3; ++j) {
      if (seul >= 0 && j != seul)
        continue;
      const QString chemin = dossier.filePath(QStringLiteral("passe-%1-%2.log").arg(p).arg(j));
      const Mesure m = Passe(rep, dialogue, Jeux[j], n, chemin);
      const qint64 attendus = qint64(n) * Reponse(1).size();
      if (!m.fini || m.recus != attendus || !m.ecart.isEmpty()) {
        std::printf("passe %d, %s : %s, octets tracés %lld sur %lld, trace : %s\n", p + 1,
                    Nom(Jeux[j]), m.fini ? "finie" : "INACHEVÉE", static_cast<long long>(m.recus),
                    static_cast<long long>(attendus),
                    m.ecart.isEmpty() ? "chaque échange, dans l'ordre" : qUtf8Printable(m.ecart));
        perdu = true;
        continue;
      }
      secondes[j].push_back(m.secondes);
      cpuFil[j].push_back(m.cpuFil);
      cpuAutres[j].push_back(m.cpuAutres);
      if (Jeux[j] != Jeu::Toutes)
        continue;
      // Le fil du journal finit d'écrire après la fenêtre fermée.
      if (!TJournal::AttendFin(10000)) {
        std::printf("passe %d : le journal n'a pas fini d'écrire\n", p + 1);
        perdu = true;
        continue;
      }
      journal = RelitJournal(chemin, n);
      journalRelu = true;
      if (!journal.ecart.isEmpty()) {
        std::printf("passe %d, journal : %s\n", p + 1, qUtf8Printable(journal.ecart));
        perdu = true;
      }
    }
  const QByteArray r = Reponse(1);
  std::printf("echanges par passe : %d (demande de 12 octets, reponse de %lld, registres %s), "
              "%d passes alternees\n",
              n, static_cast<long long>(r.size()), Fixes ? "fixes" : "changeants", passes);
  std::printf("%-24s %10s %12s %12s   %s\n", "", "echanges/s", "fil us/ech", "autres us/ech",
              "rapport au sans options : temps, fil, processus");
  // Médianes, puis meilleures passes : la machine partagée bruite chaque passe.
  for (const bool meilleure : {false, true}) {
    auto v = [&](const std::vector<double> &x) {
      return meilleure ? (x.empty() ? 0 : *std::min_element(x.begin(), x.end())) : Mediane(x);
    };
    std::printf("%s\n", meilleure ? "meilleures passes" : "medianes");
    const double t0 = v(secondes[0]), f0 = v(cpuFil[0]), a0 = v(cpuAutres[0]);
    for (int j = 0; j < 3; ++j) {
      const double t = v(secondes[j]), c = v(cpuFil[j]), a = v(cpuAutres[j]);
      if (t <= 0)
        continue;
      std::printf("  %-22s %10.0f %12.2f %12.2f   %.3f  %.3f  %.3f\n", Nom(Jeux[j]), n / t,
                  c / n * 1e6, a / n * 1e6, t0 > 0 ? t / t0 : 0.0, f0 > 0 ? c / f0 : 0.0,
                  f0 + a0 > 0 ? (c + a) / (f0 + a0) : 0.0);
    }
  }
  if (journalRelu)
    std::printf("journal de la derniere passe : %lld octets, %d lignes = %d echanges x 2 + %d du "
                "sens + %d d'etat ; %s\n",
                static_cast<long long>(journal.octets), journal.lignes, journal.echanges,
                journal.sens, journal.autres,
                journal.ecart.isEmpty() && journal.echanges == n ? "rien de perdu"
                                                                 : "LIGNES PERDUES");
  if (rep.refusees)
    std::printf("demandes refusees par le repondeur : %d\n", rep.refusees.load());
  delete FenSelIp;
  return perdu || (journalRelu && journal.echanges != n) || rep.refusees ? 1 : 0;
}
