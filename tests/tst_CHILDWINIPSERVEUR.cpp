#include "AideTcp.h"
#include "CHILDWINIPCLIENT.h"
#include "CHILDWINIPSERVEUR.h"
#include "Descripteurs.h"
#include "Enregistreur.h"
#include "Octets.h"
#include "Principa.h"
#include "USelIp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

constexpr int Delai = 15000;

using Prepare = std::function<void(TFenSelIp *)>;

class TstCHILDWINIPSERVEUR : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void ecouteArriveeListe();
  void refusDEnvoi();
  void receptionDe();
  void envoiAuClientChoisi();
  void tempsDeReponseDuClientInterroge();
  void trameLimitee_data();
  void trameLimitee();
  void envoiQuiAttendLaSocket();
  void departDUnClient();
  void donneesPuisDepartDeNombreuxClients();
  void clientRemisAZeroAvantAcceptation();
  void repriseAcceptation_data();
  void repriseAcceptation();
  void acceptationSansDescripteurLibre();
  void fouleSansDescripteurs();
  void choixDevenuCaduc();
  void reglagesAcceptesLachentLesClients();
  void deuxServeursUnPort();
  void dialogueSansAdressePuisClient();
  void clientModbusReel();
  void reponsesAChaqueClient();
  void menuIpServeur();

private:
  TMDIChildIPServeur *Ouvre(quint16 port, const Prepare &prepare = {});
  QTcpSocket *Connecte(TMDIChildIPServeur *f);
  RepondeurDialogue *Repondeur = nullptr;
  EnregistreurBoites *Boites = nullptr;
  QList<QPointer<QWidget>> Fenetres;
  std::vector<std::unique_ptr<QTcpSocket>> Clients;
};

namespace {
// Nombre de lignes de la trace qui commencent par un texte.
int Compte(const TVueTrace *vue, const QString &debut) {
  int n = 0;
  for (const QString &l : LignesTrace(vue))
    n += l.startsWith(debut);
  return n;
}

// Ce que la fenêtre montre d'un client du test : son adresse et son port.
QString Qui(const QTcpSocket *c) { return QStringLiteral("127.0.0.1:%1").arg(c->localPort()); }

QStringList Entrees(const QComboBox *c) {
  QStringList r;
  for (int i = 0; i < c->count(); ++i)
    r.append(c->itemText(i));
  return r;
}
} // namespace

void TstCHILDWINIPSERVEUR::initTestCase() {
  FenSelIp = new TFenSelIp;
  Repondeur = new RepondeurDialogue(FenSelIp);
  Boites = new EnregistreurBoites;
}

void TstCHILDWINIPSERVEUR::cleanupTestCase() {
  delete Boites;
  delete Repondeur;
  delete FenSelIp;
}

void TstCHILDWINIPSERVEUR::init() { Boites->vide(); }

void TstCHILDWINIPSERVEUR::cleanup() {
  Clients.clear();
  for (const QPointer<QWidget> &f : std::as_const(Fenetres))
    delete f.data();
  Fenetres.clear();
}

TMDIChildIPServeur *TstCHILDWINIPSERVEUR::Ouvre(quint16 port, const Prepare &prepare) {
  auto *f = new TMDIChildIPServeur;
  Fenetres.append(f);
  Repondeur->Ajoute(
      [=](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        s->SelPort->setValue(port);
        if (prepare)
          prepare(s);
      },
      true);
  f->show();
  [&] {
    QTRY_COMPARE_WITH_TIMEOUT(f->Coeur.Etape, EtapeTcp::EnMarche, Delai);
    QTRY_VERIFY_WITH_TIMEOUT(!f->ListeChangee, Delai);
  }();
  return f;
}

// Un client du test sur 127.0.0.1, accepté par la fenêtre et listé.
QTcpSocket *TstCHILDWINIPSERVEUR::Connecte(TMDIChildIPServeur *f) {
  Clients.push_back(std::make_unique<QTcpSocket>());
  QTcpSocket *c = Clients.back().get();
  const qsizetype avant = f->Connexions.size();
  c->connectToHost(QHostAddress::LocalHost, f->Serveur->serverPort());
  [&] {
    QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), avant + 1, Delai);
    QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), avant + 1, Delai);
  }();
  return c;
}

void TstCHILDWINIPSERVEUR::ecouteArriveeListe() {
  const quint16 port = PortLibre();
  auto *f = new TMDIChildIPServeur;
  Fenetres.append(f);
  QCOMPARE(f->Liste->placeholderText(), QStringLiteral("Liste")); // avant tout remplissage
  QCOMPARE(f->Label1->text(), QStringLiteral("A"));
  Repondeur->Ajoute([=](QDialog *d) { static_cast<TFenSelIp *>(d)->SelPort->setValue(port); },
                    true);
  f->show();
  QTRY_COMPARE_WITH_TIMEOUT(f->Coeur.Etape, EtapeTcp::EnMarche, Delai);
  QCOMPARE(f->windowTitle(), QStringLiteral("Serveur TCP/IP ouvert sur port : %1").arg(port));
  QCOMPARE(LignesTrace(f->Affiche), QStringList{"Serveur en écoute..."});
  QCOMPARE(MorceauxLigne(f->Affiche, 0).first().couleur, Couleur::Vert);
  QVERIFY(f->Serveur->isListening());
  QCOMPARE(f->Serveur->serverAddress(), QHostAddress(QHostAddress::Any));

  QTcpSocket *c = Connecte(f);
  QCOMPARE(LignesTrace(f->Affiche).mid(1),
           (QStringList{"Connexion client :" + Qui(c), "Connexion acceptée :" + Qui(c),
                        "Ecriture :0 de " + Qui(c)}));
  QCOMPARE(MorceauxLigne(f->Affiche, 1),
           (QList<MorceauTrace>{{"Connexion client :", Couleur::Vert}, {Qui(c), Couleur::Lime}}));
  QCOMPARE(MorceauxLigne(f->Affiche, 2),
           (QList<MorceauTrace>{{QStringLiteral("Connexion acceptée :"), Couleur::Vert},
                                {Qui(c), Couleur::Lime}}));
  QCOMPARE(Entrees(f->Liste), QStringList{Qui(c)});
  QCOMPARE(f->Liste->currentIndex(), -1); // aucune entrée choisie
  QVERIFY(f->Liste->currentText().isEmpty());
  QVERIFY(c->state() == QAbstractSocket::ConnectedState);
}

void TstCHILDWINIPSERVEUR::refusDEnvoi() {
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  f->eEcritText->setText(QStringLiteral("ABC"));
  f->btnEcrire->click();
  QCOMPARE(Boites->textes(), QStringList{"Il n'y a pas de connection active"});
  QCOMPARE(Boites->boites[0].type, TypeBoite::Message);
  QTcpSocket *c = Connecte(f);
  Boites->vide();
  f->btnEcrire->click();
  QCOMPARE(Boites->textes(),
           QStringList{"Vous devez choisir une connection avant d'envoyer le texte"});
  QTest::qWait(50);
  QCOMPARE(c->bytesAvailable(), 0);
  QCOMPARE(Compte(f->Affiche, "3:"), 0);
}

void TstCHILDWINIPSERVEUR::receptionDe() {
  TMDIChildIPServeur *f = Ouvre(PortLibre(), [](TFenSelIp *s) {
    s->SelAvecHexa->setChecked(true);
    s->SelAvecChaine->setChecked(true);
  });
  QTcpSocket *c = Connecte(f);
  c->write(Hex("41 42 43"));
  c->flush();
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, "3:"), 1, Delai);
  const int i = int(LignesTrace(f->Affiche).size()) - 1;
  QCOMPARE(MorceauxLigne(f->Affiche, i),
           (QList<MorceauTrace>{{"3:", Couleur::Bleu},
                                {" 41 42 43", Couleur::Noir},
                                {"[", Couleur::Bleu},
                                {"ABC", Couleur::Violet},
                                {"]", Couleur::Bleu},
                                {"<DE " + Qui(c) + ">", Couleur::Lime}}));
}

void TstCHILDWINIPSERVEUR::envoiAuClientChoisi() {
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QTcpSocket *a = Connecte(f);
  QTcpSocket *b = Connecte(f);
  // Deux clients d'une même machine : leurs ports les distinguent.
  QCOMPARE(Entrees(f->Liste), (QStringList{Qui(a), Qui(b)}));
  QVERIFY(Qui(a) != Qui(b));
  f->Liste->setCurrentIndex(1);
  f->eEcritText->setText(QStringLiteral("pour b"));
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(b->bytesAvailable(), 6, Delai);
  QCOMPARE(b->readAll(), QByteArray("pour b"));
  f->Liste->setCurrentIndex(0);
  f->eEcritText->setText(QStringLiteral("pour a"));
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(a->bytesAvailable(), 6, Delai);
  QCOMPARE(a->readAll(), QByteArray("pour a"));
  QTest::qWait(50);
  QCOMPARE(b->bytesAvailable(), 0);
  QCOMPARE(Compte(f->Affiche, "6:"), 2);
  QVERIFY(LignesTrace(f->Affiche).last().endsWith("<EMMISSION>"));
  QVERIFY(Boites->boites.isEmpty());
}

void TstCHILDWINIPSERVEUR::tempsDeReponseDuClientInterroge() {
  // Esclave, le serveur ne mesure pas l'écart entre sa réponse et la demande
  // suivante ; maître, il mesure la réponse du client interrogé, pas ce
  // qu'un autre envoie entre-temps.
  TMDIChildIPServeur *f =
      Ouvre(PortLibre(), [](TFenSelIp *s) { s->SelTempsReponse->setChecked(true); });
  QTcpSocket *a = Connecte(f);
  QTcpSocket *b = Connecte(f);
  auto recoit = [&](QTcpSocket *de, const QByteArray &octets) {
    const int avant = int(LignesTrace(f->Affiche).size());
    de->write(octets);
    de->flush();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), avant + 1, Delai); }();
    return LignesTrace(f->Affiche).last();
  };
  auto envoie = [&](int client, const QString &texte) {
    f->Liste->setCurrentIndex(client);
    f->eEcritText->setText(texte);
    f->btnEcrireClick();
  };
  QVERIFY(!recoit(a, "Q1").contains(" ms"));
  envoie(0, QStringLiteral("R1"));
  // Remis au système au retour de l'envoi.
  char vu[4] = {};
  QCOMPARE(::recv(int(a->socketDescriptor()), vu, sizeof vu, MSG_PEEK | MSG_DONTWAIT), 2);
  QTRY_COMPARE_WITH_TIMEOUT(a->bytesAvailable(), 2, Delai);
  QCOMPARE(a->readAll(), QByteArray("R1"));
  QVERIFY(!recoit(a, "Q2").contains(" ms"));
  envoie(1, QStringLiteral("P"));
  QTRY_COMPARE_WITH_TIMEOUT(b->bytesAvailable(), 1, Delai);
  QCOMPARE(b->readAll(), QByteArray("P"));
  QVERIFY(!recoit(a, "Q3").contains(" ms"));
  const QString reponse = recoit(b, "R");
  QVERIFY2(reponse.contains(QRegularExpression(" \\+[0-9.]+ ms$")), qPrintable(reponse));
}

void TstCHILDWINIPSERVEUR::trameLimitee_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("envoye");
  QTest::newRow("300 caractères") << QString(300, 'a') << "" << QByteArray(255, 'a');
  QTest::newRow("255 et CR LF") << QString(255, 'b') << "crlf" << QByteArray(255, 'b');
  QTest::newRow("254 et CR LF") << QString(254, 'c') << "crlf" << QByteArray(254, 'c') + '\r';
  QTest::newRow("plein et début") << QString(255, 'd') << "debut"
                                  << QByteArray(1, '\x02') + QByteArray(254, 'd');
  // Octet de somme propre au serveur : 255 moins la somme, ESC compris.
  QTest::newRow("somme 01 02 03") << "#01#02#03"
                                  << "somme" << Hex("01 02 03 F9");
  QTest::newRow("somme 1B 05") << "#1B#05"
                               << "somme" << Hex("1B 05 DF");
  QTest::newRow("CR LF du texte") << "A\r\n"
                                  << "" << Hex("41 0D 0A");
}

void TstCHILDWINIPSERVEUR::trameLimitee() {
  QFETCH(QString, texte);
  QFETCH(QString, trailers);
  QFETCH(QByteArray, envoye);
  TMDIChildIPServeur *f = Ouvre(PortLibre(), [&](TFenSelIp *s) {
    s->SelAvecDebut->setChecked(trailers.contains("debut"));
    s->SelAvecCRLF->setChecked(trailers.contains("crlf"));
    s->SelAvecFFSomme->setChecked(trailers.contains("somme"));
  });
  QTcpSocket *c = Connecte(f);
  f->Liste->setCurrentIndex(0);
  f->eEcritText->setText(texte);
  f->btnEcrireClick();
  QTRY_COMPARE_WITH_TIMEOUT(c->bytesAvailable(), envoye.size(), Delai);
  QTest::qWait(50);
  QCOMPARE(c->readAll(), envoye);
  QVERIFY(LignesTrace(f->Affiche).last().startsWith(QString::number(envoye.size()) + ':'));
  for (QCheckBox *x : {FenSelIp->SelAvecDebut, FenSelIp->SelAvecCRLF, FenSelIp->SelAvecFFSomme})
    x->setChecked(false);
}

void TstCHILDWINIPSERVEUR::envoiQuiAttendLaSocket() {
  // Des tampons du système réduits et un client qui ne lit pas : les trames
  // s'entassent dans la socket. Tout part quand il lit, la socket redit une
  // fois qu'elle est prête ; un envoi suivant parti d'un coup ne le redit pas.
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  // Le tampon de réception se fixe avant la connexion, pour que la fenêtre
  // annoncée par TCP le suive.
  const int petit = 4096;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  QVERIFY(fd >= 0);
  QCOMPARE(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(f->Serveur->serverPort());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
  Clients.push_back(std::make_unique<QTcpSocket>());
  QTcpSocket *c = Clients.back().get();
  QVERIFY(c->setSocketDescriptor(fd));
  c->setReadBufferSize(petit); // sans quoi la socket du test lit tout d'elle-même
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 1, Delai);
  QTcpSocket *s = f->Connexions[0].Socket;
  s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, petit);
  f->Coeur.Reglages.AvecHexa = f->Coeur.Reglages.AvecChaine = false;
  f->Liste->setCurrentIndex(0);
  f->eEcritText->setText(QString(255, 'x'));
  const QString pret = "Ecriture :0 de " + Qui(c);
  QCOMPARE(Compte(f->Affiche, pret), 1);
  // Par rafales : la socket ne dit qu'elle attend qu'en écrivant une partie
  // de ce qu'elle tient.
  int envois = 0;
  while (envois < 4000 && !f->Connexions[0].Envoi->EnAttente()) {
    for (int k = 0; k < 20; ++k, ++envois)
      f->btnEcrireClick();
    QTest::qWait(5);
  }
  QVERIFY2(f->Connexions[0].Envoi->EnAttente(), "la socket a tout pris");
  QCOMPARE(Compte(f->Affiche, pret), 1);
  QByteArray recu;
  QTRY_COMPARE_WITH_TIMEOUT((recu += c->readAll()).size(), envois * 255, Delai);
  QCOMPARE(recu, QByteArray(envois * 255, 'x'));
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, pret), 2, Delai);
  f->eEcritText->setText(QStringLiteral("fin"));
  f->btnEcrireClick();
  QTRY_COMPARE_WITH_TIMEOUT(c->bytesAvailable(), 3, Delai);
  QTest::qWait(50);
  QCOMPARE(Compte(f->Affiche, pret), 2);
  QCOMPARE(LignesTrace(f->Affiche).last(), QStringLiteral("3:<EMMISSION>"));
}

void TstCHILDWINIPSERVEUR::departDUnClient() {
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QTcpSocket *a = Connecte(f);
  Connecte(f);
  const QString qui = Qui(a); // parti, il n'a plus de port
  a->disconnectFromHost();
  QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), 1, Delai);
  QCOMPARE(LignesTrace(f->Affiche).last(), "Déconnexion client :" + qui);
  QCOMPARE(MorceauxLigne(f->Affiche, int(LignesTrace(f->Affiche).size()) - 1).last(),
           (MorceauTrace{qui, Couleur::Lime}));
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 1, Delai);
  QCOMPARE(f->Liste->currentIndex(), -1);
}

void TstCHILDWINIPSERVEUR::donneesPuisDepartDeNombreuxClients() {
  // Des clients qui envoient et partent aussitôt, tous ensemble : pour
  // chacun, arrivée, puis octets, puis départ, et rien ne manque. Chaque
  // client part d'une adresse de boucle locale à lui, pour se reconnaître.
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  // Sockets du système, sans boucle d'événements : tout est dans les files du
  // noyau quand la fenêtre reprend la main, et lui arrive d'un coup.
  constexpr int N = 100;
  QList<quint16> ports;
  for (int i = 0; i < N; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl((127u << 24) | unsigned(10 + i));
    QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(f->Serveur->serverPort());
    QCOMPARE(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t l = sizeof a;
    QCOMPARE(::getsockname(s, reinterpret_cast<sockaddr *>(&a), &l), 0);
    ports.append(ntohs(a.sin_port));
    QCOMPARE(::send(s, "ABC", 3, 0), 3);
    ::close(s);
  }
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, QStringLiteral("Déconnexion client")), N, Delai);
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 0, Delai);
  const QStringList l = LignesTrace(f->Affiche);
  for (int i = 0; i < N; ++i) {
    const QString a = QStringLiteral("127.0.0.%1:%2").arg(10 + i).arg(ports[i]);
    const qsizetype arrivee = l.indexOf(QStringLiteral("Connexion acceptée :") + a);
    const qsizetype donnees = l.indexOf(QStringLiteral("3: 41 42 43[ABC]<DE %1>").arg(a));
    const qsizetype depart = l.indexOf(QStringLiteral("Déconnexion client :") + a);
    QVERIFY2(arrivee >= 0 && arrivee < donnees && donnees < depart, qPrintable(a));
  }
}

void TstCHILDWINIPSERVEUR::clientRemisAZeroAvantAcceptation() {
  // Un client qui se connecte puis remet à zéro avant que la fenêtre ne
  // l'accepte : le système ne donne plus son adresse, la trace le dit.
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(f->Serveur->serverPort());
  QCOMPARE(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  const linger l{1, 0}; // fermeture par RST
  QCOMPARE(::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l), 0);
  ::close(s);
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, QStringLiteral("Déconnexion client")), 1, Delai);
  const QStringList lignes = LignesTrace(f->Affiche);
  for (const QString &debut :
       {QStringLiteral("Connexion client :"), QStringLiteral("Connexion acceptée :"),
        QStringLiteral("Déconnexion client :")})
    QVERIFY2(lignes.contains(debut + QStringLiteral("adresse inconnue")),
             qPrintable(lignes.join('|')));
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 0, Delai);
  // Un client suivant est tracé avec son adresse.
  QTcpSocket *suivant = Connecte(f);
  QVERIFY(LignesTrace(f->Affiche).contains("Connexion client :" + Qui(suivant)));
}

void TstCHILDWINIPSERVEUR::repriseAcceptation_data() {
  // Suite d'événements : un code d'erreur, ou 0 pour un client accepté.
  QTest::addColumn<QList<int>>("evenements");
  QTest::addColumn<QList<bool>>("tracees");
  QTest::addColumn<int>("delai");
  QTest::newRow("première erreur") << QList<int>{24} << QList<bool>{true} << 100;
  QTest::newRow("la même qui dure")
      << QList<int>{24, 24, 24, 24} << QList<bool>{true, false, false, false} << 800;
  QTest::newRow("délai borné") << QList<int>(12, 24) << (QList<bool>{true} + QList<bool>(11, false))
                               << 1000;
  QTest::newRow("deux causes qui alternent")
      << QList<int>{24, 23, 24, 23} << QList<bool>{true, true, false, false} << 800;
  QTest::newRow("reprise puis de nouveau")
      << QList<int>{24, 24, 0, 24} << QList<bool>{true, false, false, true} << 100;
}

void TstCHILDWINIPSERVEUR::repriseAcceptation() {
  QFETCH(QList<int>, evenements);
  QFETCH(QList<bool>, tracees);
  QFETCH(int, delai);
  RepriseAcceptation r;
  QList<bool> vu;
  for (int e : evenements) {
    if (e == 0) {
      r.Fin();
      vu.append(false);
    } else {
      vu.append(r.Erreur(e));
    }
  }
  QCOMPARE(vu, tracees);
  QCOMPARE(r.DelaiMs(), delai);
  QVERIFY(r.EnCours());
}

namespace {
// Vrai quand le serveur a fermé la connexion de ce client (fin de flux ou
// remise à zéro), faux tant qu'elle reste ouverte ou en attente.
bool FermeeParLeServeur(int s) {
  char c;
  const ssize_t n = ::recv(s, &c, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

sockaddr_in Boucle(quint16 port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// Le plus bas descripteur libre : une limite à ce nombre n'en laisse aucun.
int PlusBasLibre() {
  const int d = ::fcntl(0, F_DUPFD, 0);
  ::close(d);
  return d;
}
} // namespace

void TstCHILDWINIPSERVEUR::acceptationSansDescripteurLibre() {
  // Plus de descripteur libre quand des clients arrivent : chacun est
  // fermé aussitôt (une ligne pour l'épisode), le client déjà là reste
  // servi, et l'acceptation revient quand la limite remonte.
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QTcpSocket *servi = Connecte(f);
  f->Liste->setCurrentIndex(0);
  QCOMPARE(ReserveDescripteurs::Tenus(), ReserveDescripteurs::Taille);
  const sockaddr_in a = Boucle(f->Serveur->serverPort());
  // Les sockets des clients sont prises avant de baisser la limite.
  int s[3];
  for (int &x : s) {
    x = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(x >= 0);
  }
  rlimit avant{};
  QCOMPARE(::getrlimit(RLIMIT_NOFILE, &avant), 0);
  // Cachée pendant ce temps : le dessin lance des fils d'exécution, qui ont
  // besoin de descripteurs (GLib s'arrête net sans eux).
  f->hide();
  // Remise en sortie, même sur échec, ASan en a besoin.
  struct Remise {
    rlimit r;
    int *s;
    ~Remise() {
      ::setrlimit(RLIMIT_NOFILE, &r);
      for (int i = 0; i < 3; ++i)
        ::close(s[i]);
    }
  } remise{avant, s};
  rlimit bas = avant;
  bas.rlim_cur = rlim_t(PlusBasLibre());
  QCOMPARE(::setrlimit(RLIMIT_NOFILE, &bas), 0);
  for (int i = 0; i < 2; ++i) {
    QCOMPARE(::connect(s[i], reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
    QTRY_VERIFY_WITH_TIMEOUT(FermeeParLeServeur(s[i]), Delai);
  }
  const QString ligne = QStringLiteral("Erreur : %1").arg(EMFILE);
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, ligne), 1, Delai);
  QCOMPARE(Compte(f->Affiche, QStringLiteral("Erreur")), 1);
  const QStringList lignes = LignesTrace(f->Affiche);
  int i = 0;
  while (i < lignes.size() && !lignes[i].startsWith(ligne))
    ++i;
  QVERIFY(i < lignes.size());
  QCOMPARE(MorceauxLigne(f->Affiche, i),
           (QList<MorceauTrace>{
               {"Erreur : ", Couleur::Vert},
               {QString::number(EMFILE) + TexteErreurAcceptation(EMFILE), Couleur::Rouge}}));
  QCOMPARE(f->Connexions.size(), 1);
  // Le client déjà là : reçu et servi pendant l'épisode.
  servi->write("ok");
  servi->flush();
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, "2:"), 1, Delai);
  f->eEcritText->setText(QStringLiteral("X"));
  f->btnEcrireClick();
  QTRY_COMPARE_WITH_TIMEOUT(servi->bytesAvailable(), 1, Delai);

  ::setrlimit(RLIMIT_NOFILE, &avant);
  f->show();
  QCOMPARE(::connect(s[2], reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
  QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), 2, Delai);
  QTRY_VERIFY_WITH_TIMEOUT(LignesTrace(f->Affiche).contains("Acceptation des clients reprise"),
                           Delai);
  QCOMPARE(Compte(f->Affiche, QStringLiteral("Erreur")), 1);
  QCOMPARE(ReserveDescripteurs::Tenus(), ReserveDescripteurs::Taille);
  QVERIFY(!FermeeParLeServeur(s[2]));
}

void TstCHILDWINIPSERVEUR::fouleSansDescripteurs() {
  // Une foule de clients sur une limite basse, la fenêtre affichée : le
  // processus tient et la fenêtre sert encore. L'arrêt venait une fois sur
  // quatre : l'essai se refait dans plusieurs processus fils.
  if (qEnvironmentVariableIsSet("MARVESTO_FOULE")) {
    TMDIChildIPServeur *f = Ouvre(PortLibre());
    QTcpSocket *servi = Connecte(f);
    f->Liste->setCurrentIndex(0);
    const sockaddr_in a = Boucle(f->Serveur->serverPort());
    constexpr int Foule = 200;
    std::vector<int> foule;
    for (int i = 0; i < Foule; ++i) {
      const int x = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      QVERIFY(x >= 0);
      foule.push_back(x);
    }
    // Quelques descripteurs libres en plus de la réserve : une poignée de
    // clients passent, les autres sont de trop.
    rlimit bas{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &bas), 0);
    bas.rlim_cur = rlim_t(PlusBasLibre() + 4);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &bas), 0);
    for (const int x : foule)
      ::connect(x, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    for (int tour = 0; tour < 20; ++tour) {
      servi->write("p");
      // La liste se remplit de nouveau à chaque client accepté : le premier, servi.
      f->Liste->setCurrentIndex(0);
      f->eEcritText->setText(QStringLiteral("X"));
      f->btnEcrireClick();
      f->update();
      QTest::qWait(50);
    }
    // Toujours servi, dans les deux sens.
    QTRY_VERIFY_WITH_TIMEOUT(servi->bytesAvailable() >= 20, Delai);
    servi->write("ABCDEFG");
    QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, "7:"), 1, Delai);
    // Aucun client ne reste en attente : accepté ou fermé.
    int fermes = 0;
    for (const int x : foule)
      fermes += FermeeParLeServeur(x);
    QTRY_COMPARE_WITH_TIMEOUT(fermes + int(f->Connexions.size()) - 1, Foule, Delai);
    QVERIFY(fermes > 0);
    for (const int x : foule)
      ::close(x);
    return;
  }
  for (int essai = 0; essai < 6; ++essai) {
    QProcess fils;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MARVESTO_FOULE"), QStringLiteral("1"));
    fils.setProcessEnvironment(env);
    fils.setProcessChannelMode(QProcess::MergedChannels);
    fils.start(QCoreApplication::applicationFilePath(), {QStringLiteral("fouleSansDescripteurs")});
    QVERIFY(fils.waitForFinished(60000));
    const QByteArray sortie = fils.readAll();
    QVERIFY2(fils.exitStatus() == QProcess::NormalExit && fils.exitCode() == 0,
             sortie.right(2000).constData());
  }
}

void TstCHILDWINIPSERVEUR::choixDevenuCaduc() {
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QTcpSocket *a = Connecte(f);
  QTcpSocket *b = Connecte(f);
  f->Liste->setCurrentIndex(1); // b
  // Entre deux remplissages de la liste : la minuterie arrêtée les espace.
  f->Timer1->stop();
  a->disconnectFromHost();
  QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), 1, Delai);
  // Un nouveau client prend la deuxième place de la liste du serveur.
  Clients.push_back(std::make_unique<QTcpSocket>());
  QTcpSocket *c = Clients.back().get();
  c->connectToHost(QHostAddress::LocalHost, f->Serveur->serverPort());
  QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), 2, Delai);
  f->eEcritText->setText(QStringLiteral("X"));
  f->btnEcrireClick();
  QTRY_COMPARE_WITH_TIMEOUT(b->bytesAvailable(), 1, Delai); // toujours b, pas le nouveau
  QTest::qWait(50);
  QCOMPARE(c->bytesAvailable(), 0);

  // b part à son tour : l'entrée choisie ne désigne plus rien.
  b->disconnectFromHost();
  QTRY_COMPARE_WITH_TIMEOUT(f->Connexions.size(), 1, Delai);
  const int lignes = int(LignesTrace(f->Affiche).size());
  f->btnEcrireClick();
  QCOMPARE(Boites->textes(), QStringList{"La connection choisie n'existe plus"});
  QCOMPARE(LignesTrace(f->Affiche).size(), lignes);
  QTest::qWait(50);
  QCOMPARE(c->bytesAvailable(), 0);
}

void TstCHILDWINIPSERVEUR::reglagesAcceptesLachentLesClients() {
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QTcpSocket *a = Connecte(f);
  QTcpSocket *b = Connecte(f);
  Repondeur->Ajoute({}, true);
  f->btnReglage->click();
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, "Serveur en écoute..."), 2, Delai);
  QCOMPARE(Compte(f->Affiche, QStringLiteral("Déconnexion client")), 0);
  QTRY_VERIFY_WITH_TIMEOUT(a->state() == QAbstractSocket::UnconnectedState &&
                               b->state() == QAbstractSocket::UnconnectedState,
                           Delai);
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 0, Delai);
  QVERIFY(f->Connexions.isEmpty());
  // Le serveur écoute de nouveau sur le même port.
  Connecte(f);

  // Fermer la fenêtre lâche aussi ses clients, sans ligne de trace.
  QTcpSocket *c = Clients.back().get();
  QPointer<TMDIChildIPServeur> g(f);
  f->close();
  QTRY_VERIFY_WITH_TIMEOUT(g.isNull(), Delai);
  QTRY_COMPARE_WITH_TIMEOUT(c->state(), QAbstractSocket::UnconnectedState, Delai);
}

void TstCHILDWINIPSERVEUR::deuxServeursUnPort() {
  const quint16 port = PortLibre();
  TMDIChildIPServeur *f = Ouvre(port);
  QVERIFY(f->Serveur->isListening());
  TMDIChildIPServeur *g = Ouvre(port);
  QCOMPARE(Boites->boites.size(), 1);
  QCOMPARE(Boites->boites[0].type, TypeBoite::ErreurApplication);
  QCOMPARE(Boites->boites[0].texte, QStringLiteral("Erreur socket : %1 (%2), avec l'API 'bind'")
                                        .arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE)))
                                        .arg(EADDRINUSE));
  QCOMPARE(g->Coeur.Etape, EtapeTcp::EnMarche);
  QVERIFY(!g->Serveur->isListening());
  // La trace garde l'erreur ; le titre dit que le port n'est pas écouté.
  QCOMPARE(LignesTrace(g->Affiche),
           QStringList{QStringLiteral("Erreur : %1 ").arg(EADDRINUSE) + Boites->boites[0].texte});
  QCOMPARE(g->windowTitle(), QStringLiteral("Serveur TCP/IP sans écoute, port : %1").arg(port));
  QCOMPARE(f->windowTitle(), QStringLiteral("Serveur TCP/IP ouvert sur port : %1").arg(port));
  QTest::qWait(100);
  QCOMPARE(Boites->boites.size(), 1); // pas de nouvel essai à chaque minuterie
  QCOMPARE(Compte(g->Affiche, "Serveur en écoute"), 0);
  // Le premier sert toujours.
  Connecte(f);
}

void TstCHILDWINIPSERVEUR::dialogueSansAdressePuisClient() {
  // Une adresse que le dialogue tient pour un client.
  FenSelIp->SelIP1->setValue(10);
  FenSelIp->SelIP4->setValue(7);
  QString vuServeur;
  TMDIChildIPServeur *f = Ouvre(PortLibre(), [&](TFenSelIp *s) {
    vuServeur = QStringLiteral("%1%2%3")
                    .arg(s->SelIP1->isVisibleTo(s))
                    .arg(s->SelIP4->isVisibleTo(s))
                    .arg(s->lAdresse->isVisibleTo(s));
  });
  QCOMPARE(vuServeur, QStringLiteral("001")); // le libellé reste, les valeurs non
  // ChargeReglages du serveur laisse l'adresse telle quelle.
  Repondeur->Ajoute(
      [&](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        vuServeur = QStringLiteral("%1 %2 %3")
                        .arg(s->SelIP1->isVisibleTo(s))
                        .arg(s->SelIP1->value())
                        .arg(s->SelPort->value() == f->Coeur.Port);
      },
      false);
  f->btnReglage->click();
  QCOMPARE(vuServeur, QStringLiteral("0 10 1"));

  // Le client suivant retrouve les champs d'adresse, avec leurs valeurs.
  auto *c = new TMDIChildIPClient;
  Fenetres.append(c);
  QString vuClient;
  Repondeur->Ajoute(
      [&](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        vuClient = QStringLiteral("%1 %2.%3")
                       .arg(s->SelIP1->isVisibleTo(s))
                       .arg(s->SelIP1->value())
                       .arg(s->SelIP4->value());
      },
      false);
  c->show();
  QTRY_COMPARE_WITH_TIMEOUT(Repondeur->Restantes(), 0, Delai);
  QCOMPARE(vuClient, QStringLiteral("1 10.7"));
  FenSelIp->SelIP1->setValue(192);
  FenSelIp->SelIP4->setValue(100);
}

void TstCHILDWINIPSERVEUR::clientModbusReel() {
  TMDIChildIPServeur *f = Ouvre(PortLibre(), [](TFenSelIp *s) {
    s->SelAvecHexa->setChecked(true);
    s->SelAvecChaine->setChecked(true);
  });
  // Un vrai client Modbus TCP (pymodbus) se connecte à la fenêtre.
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/modbus_tcp_client.py"),
              QString::number(f->Serveur->serverPort())});
  QVERIFY2(peer.waitForStarted(Delai), "python3 introuvable");
  QTRY_COMPARE_WITH_TIMEOUT(f->Liste->count(), 1, Delai);
  // Sa requête : lecture de deux registres à partir de 0, unité 1.
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, "12:"), 1, Delai);
  const QString requete = LignesTrace(f->Affiche).last();
  QVERIFY2(requete.contains(QRegularExpression(
               " 00 00 00 06 01 03 00 00 00 02\\[\\.{12}\\]<DE 127\\.0\\.0\\.1:\\d+>$")),
           qPrintable(requete));
  // La réponse reprend le numéro de transaction de la requête.
  const QString tid = requete.mid(3, 6).remove(' ');
  f->Liste->setCurrentIndex(0);
  f->eEcritText->setText(
      QStringLiteral("#%1#%2#00#00#00#07#01#03#04#12#34#56#78").arg(tid.left(2), tid.mid(2)));
  f->btnEcrire->click();
  // La fenêtre envoie par la boucle d'événements : attendre en la faisant tourner.
  QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, Delai);
  const QByteArray sortie = peer.readAllStandardOutput();
  QVERIFY2(sortie.contains("REGISTRES 4660 22136"), sortie.constData());
  QCOMPARE(peer.exitCode(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(Compte(f->Affiche, QStringLiteral("Déconnexion client")), 1, Delai);
}

void TstCHILDWINIPSERVEUR::menuIpServeur() {
  delete Repondeur;
  delete FenSelIp;
  DemarreApplication();
  EnregistreurBoites boites;
  Repondeur = new RepondeurDialogue(FenSelIp);
  const quint16 port = PortLibre();
  Repondeur->Ajoute([=](QDialog *d) { static_cast<TFenSelIp *>(d)->SelPort->setValue(port); },
                    true);
  FenPrinc->NouvelleIPServeur1->trigger();
  QCOMPARE(FenPrinc->Enfants().size(), 1);
  auto *f = qobject_cast<TMDIChildIPServeur *>(FenPrinc->Enfants().first());
  QVERIFY(f);
  QCOMPARE(f->windowTitle(), QStringLiteral("Fenêtre de suivi TCP-IP"));
  QTRY_COMPARE_WITH_TIMEOUT(f->Coeur.Etape, EtapeTcp::EnMarche, Delai);
  QVERIFY(f->Serveur->isListening());
  ArreteApplication();
  delete Repondeur;
  FenSelIp = new TFenSelIp;
  Repondeur = new RepondeurDialogue(FenSelIp);
}

void TstCHILDWINIPSERVEUR::reponsesAChaqueClient() {
  // Deux clients qui parlent ensemble : chacun reçoit la réponse à sa
  // demande, et à elle seule, marquée dans la trace.
  TMDIChildIPServeur *f = Ouvre(PortLibre());
  QString erreur;
  QVERIFY2(f->Coeur.Auto.Reponses.Remplace({{"#00#01*#01#03*", "REPONSE A", true, false, 0},
                                            {"#00#02*#02#03*", "REPONSE B", true, false, 0}},
                                           &erreur),
           qPrintable(erreur));
  f->Coeur.Auto.Reponses.MetEnMarche(true);
  QTcpSocket *a = Connecte(f);
  QTcpSocket *b = Connecte(f);
  b->write(QByteArray::fromHex("000200000006020300000002"));
  a->write(QByteArray::fromHex("000100000006010300000002"));
  QTRY_COMPARE_WITH_TIMEOUT(a->bytesAvailable(), 9, Delai);
  QTRY_COMPARE_WITH_TIMEOUT(b->bytesAvailable(), 9, Delai);
  QCOMPARE(a->readAll(), QByteArray("REPONSE A"));
  QCOMPARE(b->readAll(), QByteArray("REPONSE B"));
  // Une demande de B qui couvre la règle de A : la réponse va toujours à qui
  // a parlé.
  b->write(QByteArray::fromHex("000100000006010300000002"));
  QTRY_COMPARE_WITH_TIMEOUT(b->bytesAvailable(), 9, Delai);
  QCOMPARE(b->readAll(), QByteArray("REPONSE A"));
  QTest::qWait(50);
  QCOMPARE(a->bytesAvailable(), 0);
  QCOMPARE(f->Coeur.Auto.Reponses.Coups(), (QList<int>{2, 1}));
  QCOMPARE(Compte(f->Affiche, "9:"), 3);
  for (const QString &l : LignesTrace(f->Affiche))
    if (l.startsWith("9:"))
      QVERIFY2(l.endsWith("<EMMISSION> <AUTO>"), qPrintable(l));
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(f->grab().save(captures + QStringLiteral("/fenetre-serveur-reponses.png")));
  QVERIFY(Boites->boites.isEmpty());
}

QTEST_MAIN(TstCHILDWINIPSERVEUR)
#include "tst_CHILDWINIPSERVEUR.moc"
