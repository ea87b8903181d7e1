#include "AideTcp.h"
#include "CHILDWINUDP.h"
#include "Enregistreur.h"
#include "USelIp.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSpinBox>
#include <QToolButton>
#include <QUdpSocket>
#include <QtTest>

// Les machines sont partagées : des délais larges, jamais mesurés.
constexpr int Delai = 15000;

using Prepare = std::function<void(TFenSelIp *)>;

class TstCHILDWINUDP : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  void echangeAvecUnPair();
  void expediteursEtReponse();
  void automatismes();
  void tailleDuDatagramme_data();
  void tailleDuDatagramme();
  void portInjoignable();
  void portOccupe();
  void sessionAllerRetour();
  void pairsBornes();

private:
  // Une fenêtre liée à 127.0.0.1 sur un port du système, qui vise 127.0.0.1:port.
  TMDIChildUdp *Ouvre(quint16 port, const Prepare &prepare = {});
  RepondeurDialogue *Repondeur = nullptr;
  EnregistreurBoites *Boites = nullptr;
  QList<QPointer<TMDIChildUdp>> Fenetres;
};

namespace {
// Un pair de l'essai sur 127.0.0.1.
std::unique_ptr<QUdpSocket> Pair() {
  auto s = std::make_unique<QUdpSocket>();
  if (!s->bind(QHostAddress::LocalHost, 0))
    return nullptr;
  return s;
}

QString Chez(const QUdpSocket &s) { return QStringLiteral("127.0.0.1:%1").arg(s.localPort()); }

// Le prochain datagramme qui arrive au pair.
QNetworkDatagram Attend(QUdpSocket &s) {
  QDeadlineTimer fin(Delai);
  while (!s.hasPendingDatagrams() && !fin.hasExpired())
    QTest::qWait(5);
  return s.receiveDatagram();
}
} // namespace

void TstCHILDWINUDP::initTestCase() {
  FenSelIp = new TFenSelIp;
  Repondeur = new RepondeurDialogue(FenSelIp);
  Boites = new EnregistreurBoites;
}

void TstCHILDWINUDP::cleanupTestCase() {
  delete Boites;
  delete Repondeur;
  delete FenSelIp;
}

void TstCHILDWINUDP::init() { Boites->vide(); }

void TstCHILDWINUDP::cleanup() {
  for (const QPointer<TMDIChildUdp> &f : std::as_const(Fenetres))
    delete f.data();
  Fenetres.clear();
}

TMDIChildUdp *TstCHILDWINUDP::Ouvre(quint16 port, const Prepare &prepare) {
  auto *f = new TMDIChildUdp;
  Fenetres.append(f);
  Repondeur->Ajoute(
      [=](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        ReglageLocal(s, port);
        s->SelPortLocal->setValue(0);
        s->SelAdresseLocale->setText(QStringLiteral("127.0.0.1"));
        // Le dialogue garde ses cases d'une fenêtre à l'autre.
        s->SelAvecHexa->setChecked(true);
        s->SelAvecChaine->setChecked(true);
        s->SelTempsReponse->setChecked(false);
        if (prepare)
          prepare(s);
      },
      true);
  f->show();
  [&] { QTRY_COMPARE_WITH_TIMEOUT(f->Coeur.Etape, EtapeTcp::EnMarche, Delai); }();
  return f;
}

void TstCHILDWINUDP::echangeAvecUnPair() {
  // Un autre programme, qui répond à chaque expéditeur : un vrai pair.
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/pair_udp.py"),
              QStringLiteral("--duree"), QStringLiteral("30")});
  QVERIFY2(peer.waitForStarted(Delai), "python3 introuvable");
  QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine() || peer.state() != QProcess::Running, Delai);
  const quint16 port = quint16(peer.readLine().trimmed().toUInt());
  QVERIFY(port != 0);

  // Le dialogue a sa forme UDP : la destination et la socket locale, sans
  // reconnexion.
  QString forme;
  TMDIChildUdp *f = Ouvre(port, [&](TFenSelIp *s) {
    forme = QStringLiteral("%1 ip=%2 local=%3 reconnexion=%4")
                .arg(s->windowTitle())
                .arg(s->SelIP1->isVisibleTo(s))
                .arg(s->GroupeLocal->isVisibleTo(s))
                .arg(s->SelReconnexion->isVisibleTo(s));
    s->SelTempsReponse->setChecked(true);
  });
  QCOMPARE(forme, QStringLiteral("Sélection des paramètres d'une socket UDP ip=1 local=1 "
                                 "reconnexion=0"));
  const quint16 local = f->PortLie();
  QVERIFY(local != 0);
  QCOMPARE(LignesTrace(f->Affiche),
           QStringList{QStringLiteral("Socket UDP ouverte sur 127.0.0.1:%1").arg(local)});
  QCOMPARE(f->windowTitle(),
           QStringLiteral("UDP sur port local %1 vers 127.0.0.1: %2").arg(local).arg(port));
  QCOMPARE(f->lDestination->text(), QStringLiteral("vers 127.0.0.1:%1").arg(port));

  f->eEcritText->setText(QStringLiteral("PING#00"));
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  QCOMPARE(LignesTrace(f->Affiche)[1], QStringLiteral("5: 50 49 4E 47 00[PING.]<EMMISSION>"));
  // La réponse porte son expéditeur, et le temps de réponse : même liaison.
  const QString recue = LignesTrace(f->Affiche)[2];
  QVERIFY2(recue.startsWith(
               QStringLiteral("7: 52 3A 50 49 4E 47 00[R:PING.]<DE 127.0.0.1:%1> ").arg(port)),
           qPrintable(recue));
  QCOMPARE(MorceauxLigne(f->Affiche, 2).last().couleur, Couleur::Vert);
  QVERIFY(Boites->boites.isEmpty());
  // Avec MARVESTO_CAPTURES=dossier, l'image de l'échange y est laissée.
  if (const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES"); !captures.isEmpty()) {
    f->eEcritText->setText(QStringLiteral("#01#03#00#00#00#02"));
    f->btnEcrire->click();
    QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 5, Delai);
    QVERIFY(f->grab().save(captures + QStringLiteral("/fenetre-udp.png")));
  }
  peer.kill();
  peer.waitForFinished(Delai);
}

void TstCHILDWINUDP::expediteursEtReponse() {
  auto dest = Pair(), a = Pair(), b = Pair();
  QVERIFY(dest && a && b);
  TMDIChildUdp *f =
      Ouvre(dest->localPort(), [](TFenSelIp *s) { s->SelTempsReponse->setChecked(true); });
  const QHostAddress ici(QHostAddress::LocalHost);
  // Chaque datagramme est une entrée, même vide, marquée de son expéditeur ;
  // deux envois du même pair restent deux entrées.
  a->writeDatagram("un", ici, f->PortLie());
  a->writeDatagram("", ici, f->PortLie());
  b->writeDatagram("deux", ici, f->PortLie());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 4, Delai);
  QCOMPARE(LignesTrace(f->Affiche).mid(1),
           (QStringList{"2: 75 6E[un]<DE " + Chez(*a) + ">", "0:[]<DE " + Chez(*a) + ">",
                        "4: 64 65 75 78[deux]<DE " + Chez(*b) + ">"}));

  // Sans la case, l'envoi va à la destination choisie...
  f->eEcritText->setText(QStringLiteral("X"));
  f->btnEcrire->click();
  QCOMPARE(Attend(*dest).data(), QByteArray("X"));
  // ... et ce qu'un autre pair envoie entre-temps n'en est pas la réponse.
  a->writeDatagram("A", ici, f->PortLie());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 6, Delai);
  QCOMPARE(LignesTrace(f->Affiche).last(), "1: 41[A]<DE " + Chez(*a) + ">");
  dest->writeDatagram("D", ici, f->PortLie());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 7, Delai);
  QVERIFY(LignesTrace(f->Affiche).last().startsWith("1: 44[D]<DE " + Chez(*dest) + "> "));

  // Avec la case, au dernier expéditeur, et la destination n'a rien.
  f->SelRepondre->setChecked(true);
  b->writeDatagram("B", ici, f->PortLie());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 8, Delai);
  QCOMPARE(f->lDestination->text(), "vers " + Chez(*b));
  f->eEcritText->setText(QStringLiteral("Y"));
  f->btnEcrire->click();
  QCOMPARE(Attend(*b).data(), QByteArray("Y"));
  QVERIFY(!dest->hasPendingDatagrams());
  QVERIFY(!a->hasPendingDatagrams());
  QVERIFY(Boites->boites.isEmpty());
}

void TstCHILDWINUDP::automatismes() {
  auto dest = Pair(), a = Pair(), b = Pair();
  QVERIFY(dest && a && b);
  TMDIChildUdp *f = Ouvre(dest->localPort());
  QVERIFY(f->Coeur.Auto.Reponses.Remplace({{"PING", "PONG", true, false, 0}}));
  f->Coeur.Auto.Reponses.MetEnMarche(true);
  const QHostAddress ici(QHostAddress::LocalHost);
  // Chaque réponse va à l'expéditeur de sa demande, pas à la destination ni
  // au dernier expéditeur.
  a->writeDatagram("PING", ici, f->PortLie());
  QCOMPARE(Attend(*a).data(), QByteArray("PONG"));
  b->writeDatagram("rien", ici, f->PortLie());
  b->writeDatagram("PING", ici, f->PortLie());
  a->writeDatagram("autre", ici, f->PortLie());
  QCOMPARE(Attend(*b).data(), QByteArray("PONG"));
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 7, Delai);
  QCOMPARE(LignesTrace(f->Affiche)[2], QStringLiteral("4: 50 4F 4E 47[PONG]<EMMISSION> <AUTO>"));
  QVERIFY(!a->hasPendingDatagrams());
  QVERIFY(!dest->hasPendingDatagrams());

  // Une trame de séquence part par l'envoi ordinaire : vers la destination.
  Sequence s;
  s.etapes = {{SorteEtape::Envoi, "SEQ", false, 0, 1}};
  QVERIFY(f->Coeur.Auto.Deroulement.Charge(s));
  f->Coeur.Auto.DemarreSequence(f->Coeur.Trace.MaintenantUs());
  QCOMPARE(Attend(*dest).data(), QByteArray("SEQ"));
  QVERIFY(!b->hasPendingDatagrams());
}

void TstCHILDWINUDP::tailleDuDatagramme_data() {
  QTest::addColumn<int>("taille");
  QTest::addColumn<bool>("part");
  QTest::newRow("65 507 octets : le plus grand datagramme") << 65507 << true;
  QTest::newRow("65 508 octets : refusé avant l'envoi") << 65508 << false;
}

void TstCHILDWINUDP::tailleDuDatagramme() {
  QFETCH(int, taille);
  QFETCH(bool, part);
  auto dest = Pair();
  QVERIFY(dest);
  TMDIChildUdp *f = Ouvre(dest->localPort(), [](TFenSelIp *s) {
    s->SelAvecHexa->setChecked(false);
    s->SelAvecChaine->setChecked(false);
  });
  f->eEcritText->setText(QString(taille, QLatin1Char('A')));
  QCOMPARE(f->eEcritText->text().size(), taille);
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 2, Delai);
  if (part) {
    QCOMPARE(LignesTrace(f->Affiche)[1], QStringLiteral("65507:<EMMISSION>"));
    QCOMPARE(Attend(*dest).data().size(), 65507);
    // Le plus grand se reçoit aussi entier, en une entrée.
    dest->writeDatagram(QByteArray(taille, 'B'), QHostAddress::LocalHost, f->PortLie());
    QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
    QCOMPARE(LignesTrace(f->Affiche)[2], "65507:<DE " + Chez(*dest) + ">");
  } else {
    QCOMPARE(LignesTrace(f->Affiche)[1],
             QStringLiteral("65508:<EMMISSION> non envoyé : trop long (65508 octets, au plus "
                            "65507)"));
    QCOMPARE(MorceauxLigne(f->Affiche, 1).last().couleur, Couleur::Rouge);
    QTest::qWait(50);
    QVERIFY(!dest->hasPendingDatagrams());
  }
  QVERIFY(Boites->boites.isEmpty());
}

void TstCHILDWINUDP::portInjoignable() {
  // Un port où plus rien n'écoute : le système répond par un ICMP, que la
  // fenêtre dit en rouge à la lecture suivante, sans perdre la socket.
  quint16 ferme = 0;
  {
    auto p = Pair();
    QVERIFY(p);
    ferme = p->localPort();
  }
  TMDIChildUdp *f = Ouvre(ferme);
  f->eEcritText->setText(QStringLiteral("Z"));
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  const QString attendu =
      QStringLiteral("Erreur : 111 port injoignable : rien n'écoute sur 127.0.0.1:%1").arg(ferme);
  QVERIFY2(LignesTrace(f->Affiche)[2].startsWith(attendu), qPrintable(LignesTrace(f->Affiche)[2]));
  QCOMPARE(MorceauxLigne(f->Affiche, 2).last().couleur, Couleur::Rouge);
  // Une seule ligne : l'avis est lu, la socket ne reste pas signalée.
  QTest::qWait(100);
  QCOMPARE(LignesTrace(f->Affiche).size(), 3);
  auto a = Pair();
  QVERIFY(a);
  a->writeDatagram("ok", QHostAddress::LocalHost, f->PortLie());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 4, Delai);
  QCOMPARE(LignesTrace(f->Affiche)[3], "2: 6F 6B[ok]<DE " + Chez(*a) + ">");
}

void TstCHILDWINUDP::portOccupe() {
  auto pris = Pair();
  QVERIFY(pris);
  const quint16 port = pris->localPort();
  TMDIChildUdp *f = Ouvre(port, [&](TFenSelIp *s) { s->SelPortLocal->setValue(port); });
  QCOMPARE(f->PortLie(), quint16(0));
  const QString texte =
      QStringLiteral("Erreur socket : Address already in use (98), avec l'API 'bind'");
  QCOMPARE(LignesTrace(f->Affiche), QStringList{"Erreur : 98 " + texte});
  QCOMPARE(MorceauxLigne(f->Affiche, 0).last().couleur, Couleur::Rouge);
  QCOMPARE(Boites->textes(), QStringList{texte});
  QCOMPARE(f->windowTitle(), QStringLiteral("UDP non ouverte, port local %1").arg(port));
  // Rien ne part d'une socket qui n'est pas ouverte, et la trace le dit.
  f->eEcritText->setText(QStringLiteral("Q"));
  f->btnEcrire->click();
  QCOMPARE(LignesTrace(f->Affiche).last(),
           QStringLiteral("1: 51[Q]<EMMISSION> non envoyé : socket non ouverte"));
}

void TstCHILDWINUDP::sessionAllerRetour() {
  auto dest = Pair();
  QVERIFY(dest);
  quint16 local = 0;
  {
    auto p = Pair();
    QVERIFY(p);
    local = p->localPort();
  }
  TMDIChildUdp *f = Ouvre(dest->localPort(), [&](TFenSelIp *s) {
    s->SelPortLocal->setValue(local);
    s->SelAvecCRLF->setChecked(true);
  });
  f->SelRepondre->setChecked(true);
  f->eEcritText->setText(QStringLiteral("texte"));
  FenetreSession etat;
  QVERIFY(f->EtatSession(etat));
  QCOMPARE(etat.sorte, SorteFenetre::Udp);
  // Par le fichier : ce que la relecture contrôle.
  QString erreur;
  QVariantMap relu;
  QVERIFY2(ValideReglagesJson(SorteFenetre::Udp, ReglagesVersJson(SorteFenetre::Udp, etat.reglages),
                              QStringLiteral("udp"), relu, erreur),
           qPrintable(erreur));
  etat.reglages = relu;
  delete f;

  // Une fenêtre neuve, sans dialogue : liée au même port, mêmes réglages.
  auto *g = new TMDIChildUdp;
  Fenetres.append(g);
  g->RestaureSession(etat);
  g->show();
  QTRY_COMPARE_WITH_TIMEOUT(g->Coeur.Etape, EtapeTcp::EnMarche, Delai);
  QCOMPARE(Repondeur->Restantes(), 0);
  QCOMPARE(g->PortLie(), local);
  QCOMPARE(g->Local.AdresseLocale, QStringLiteral("127.0.0.1"));
  QCOMPARE(g->Adresse(), QStringLiteral("127.0.0.1"));
  QCOMPARE(g->Coeur.Port, int(dest->localPort()));
  QVERIFY(g->SelRepondre->isChecked());
  QVERIFY(g->Coeur.Reglages.Ecriture.AvecCRLF);
  QCOMPARE(g->eEcritText->text(), QStringLiteral("texte"));
  FenSelIp->SelAvecCRLF->setChecked(false);
}

void TstCHILDWINUDP::pairsBornes() {
  // Un balayage de milliers d'expéditeurs : la mémoire reste bornée, le plus
  // ancien est oublié, un numéro n'est jamais repris.
  struct : SortieTrace {
    void AfficheEntree(const EntreeTerminal &) override {}
  } sortie;
  CoeurTerminal coeur(EmissionUdp, sortie);
  QUdpSocket socket;
  PairsUdp pairs(coeur, &socket);
  const QHostAddress ici(QHostAddress::LocalHost);
  for (int port = 1; port <= PairsUdp::Max; ++port)
    QCOMPARE(pairs.De(ici, quint16(port)).Numero(), std::uint64_t(port));
  QCOMPARE(pairs.De(ici, 2).Numero(), std::uint64_t(2)); // le même pair, le même numéro
  QCOMPARE(pairs.Nombre(), PairsUdp::Max);
  QCOMPARE(pairs.De(ici, 60000).Numero(), std::uint64_t(PairsUdp::Max + 1));
  QCOMPARE(pairs.Nombre(), PairsUdp::Max);
  QVERIFY(!pairs.Trouve(1));
  QVERIFY(pairs.Trouve(2));
  QCOMPARE(pairs.De(ici, 1).Numero(), std::uint64_t(PairsUdp::Max + 2));
  // Une IPv4 vue par une socket double pile est visée sans son préfixe.
  const LiaisonUdp &l = pairs.De(QHostAddress(QStringLiteral("::ffff:127.0.0.1")), 7);
  QCOMPARE(l.Cible().adresse, ici);
  QCOMPARE(pairs.De(ici, 7).Numero(), l.Numero());
}

QTEST_MAIN(TstCHILDWINUDP)
#include "tst_CHILDWINUDP.moc"
