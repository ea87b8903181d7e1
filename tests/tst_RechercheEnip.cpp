/*
 * Runs the EtherNet/IP device search against peers on this machine: a RepondeurEnip, a plain UDP
 * socket that sends a burst, or devices in a private network namespace. A network case fills a
 * DemandeRecherche, calls Lance, then waits for Finie before it reads Reponses, since answers come
 * in through the event loop. The spies are connected before Lance so that no signal is missed.
 * LitCibles, which turns typed text into a list of addresses, is checked apart by a table of
 * texts.
 */
#include "Attente.h"
#include "RechercheEnip.h"
#include "RepondeurEnip.h"
#include "Tshark.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

// No state is kept in members: each slot builds what it needs locally, so one slot can be run
// alone by name. diffusionDansUnEspaceDeNoms relies on this when it starts the program again.
class TstRechercheEnip : public QObject {
  Q_OBJECT
private slots:
  void cibles_data();
  void cibles();
  void unicastDeuxEquipements();
  void parTcp();
  void reponseIllisibleGardeeAvecSesOctets();
  void bornesDeCeQuiEstGarde_data();
  void bornesDeCeQuiEstGarde();
  void rienAInterroger();
  void diffusionDansUnEspaceDeNoms();
};

void TstRechercheEnip::cibles_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<int>("nombre"); // 0 : refusé
  QTest::addColumn<QString>("premiere");
  QTest::addColumn<QString>("derniere"); // ou un mot de l'erreur
  // The spaces around the address must be dropped before it is read.
  QTest::newRow("adresse") << " 10.0.0.5 " << 1 << "10.0.0.5"
                           << "10.0.0.5";
  // The short form replaces only the last octet: 1 to 254, both ends included, makes 254
  // addresses.
  QTest::newRow("plage courte") << "10.0.0.1-254" << 254 << "10.0.0.1"
                                << "10.0.0.254";
  // The range crosses an octet boundary: 250 to 255 gives 6 addresses and 0 to 4 gives 5, so 11.
  // Counting on the last octet alone would go wrong here.
  QTest::newRow("plage entière") << "10.0.0.250-10.0.1.4" << 11 << "10.0.0.250"
                                 << "10.0.1.4";
  // The host part, 77, is masked off. Of the 256 addresses, the network address and the broadcast
  // address are left out, hence 254, from .1 to .254.
  QTest::newRow("réseau /24") << "10.0.0.77/24" << 254 << "10.0.0.1"
                              << "10.0.0.254";
  // A /31 has no network or broadcast address to leave out, so both of its addresses are kept.
  QTest::newRow("/31") << "10.0.0.6/31" << 2 << "10.0.0.6"
                       << "10.0.0.7";
  QTest::newRow("/32") << "10.0.0.6/32" << 1 << "10.0.0.6"
                       << "10.0.0.6";
  // la borne des deux côtés, en plage et en réseau
  QTest::newRow("1024 adresses") << "10.0.0.0-10.0.3.255" << 1024 << "10.0.0.0"
                                 << "10.0.3.255";
  QTest::newRow("1025 adresses") << "10.0.0.0-10.0.4.0" << 0 << ""
                                 << "1025 adresses";
  QTest::newRow("/22") << "10.0.0.0/22" << 1022 << "10.0.0.1"
                       << "10.0.3.254";
  // The limit applies to the hosts left after the two ends are removed: 2048 - 2 = 2046. The /22
  // passes with 1024 - 2 = 1022.
  QTest::newRow("/21") << "10.0.0.0/21" << 0 << ""
                       << "2046 adresses";
  QTest::newRow("à l'envers") << "10.0.0.9-3" << 0 << ""
                              << "à l'envers";
  QTest::newRow("diffusion") << "255.255.255.255" << 0 << ""
                             << "diffusion";
  QTest::newRow("multidiffusion") << "224.0.0.1" << 0 << ""
                                  << "diffusion";
  QTest::newRow("réseau 0") << "0.0.0.0" << 0 << ""
                            << "diffusion";
  // The expected word shows that this is refused for the kind of address, not for the number of
  // addresses as the /21 is.
  QTest::newRow("tout l'espace") << "10.0.0.0/0" << 0 << ""
                                 << "diffusion";
  // A two-part address must be refused, not completed into four octets.
  QTest::newRow("abrégée") << "10.1" << 0 << ""
                           << "ni une adresse";
  QTest::newRow("octet trop grand") << "10.0.0.256" << 0 << ""
                                    << "ni une adresse";
  QTest::newRow("fin trop grande") << "10.0.0.1-256" << 0 << ""
                                   << "ni une adresse";
  QTest::newRow("préfixe trop long") << "10.0.0.0/33" << 0 << ""
                                     << "ni une adresse";
  QTest::newRow("vide") << "" << 0 << ""
                        << "ni une adresse";
}

void TstRechercheEnip::cibles() {
  QFETCH(QString, texte);
  QFETCH(int, nombre);
  QFETCH(QString, premiere);
  QFETCH(QString, derniere);
  QString erreur;
  const std::optional<QList<quint32>> c = LitCibles(texte, erreur);
  // On a refused row, derniere holds a word that the error must contain, so the user is told the
  // right reason and not just any refusal.
  if (nombre == 0) {
    QVERIFY(!c);
    QVERIFY2(erreur.contains(derniere), qPrintable(erreur));
    return;
  }
  // Must come before the next checks, which dereference the optional.
  QVERIFY2(c, qPrintable(erreur));
  QCOMPARE(c->size(), nombre);
  QCOMPARE(QHostAddress(c->constFirst()).toString(), premiere);
  QCOMPARE(QHostAddress(c->constLast()).toString(), derniere);
}

// Deux équipements trouvés par une plage ; le même interrogé deux fois reste
// une ligne. La demande arrivée chez le répondeur, relue par tshark, est un
// ListIdentity de session 0.
void TstRechercheEnip::unicastDeuxEquipements() {
  RepondeurEnip r({"--second", "127.0.0.2", "--nom", "Adaptateur <b>essai</b>"});
  const quint16 port = r.Port();
  // Port 0 means that the responder did not give a usable port, so going on would only produce
  // misleading failures.
  QVERIFY(port != 0);
  RechercheEnip recherche;
  QSignalSpy nouvelles(&recherche, &RechercheEnip::NouvelleReponse);
  QSignalSpy finie(&recherche, &RechercheEnip::Finie);
  DemandeRecherche d;
  QString erreur;
  // Gives .1, .2 and .3. Nothing answers for .3, so the search must also finish with a silent
  // target.
  d.cibles = *LitCibles(QStringLiteral("127.0.0.1-3"), erreur);
  d.cibles.append(d.cibles.constFirst());
  d.port = port;
  d.ecouteMs = 1500;
  QVERIFY(recherche.Lance(d));
  QVERIFY(finie.wait(10000));
  QCOMPARE(nouvelles.size(), 2);
  QCOMPARE(recherche.Reponses().size(), 2);
  QStringList sources;
  for (const ReponseEnip &e : recherche.Reponses()) {
    QVERIFY(e.identite);
    sources.append(e.source.toString());
    QCOMPARE(e.portSource, port);
    QVERIFY(!e.parTcp);
  }
  // The two answers may arrive in either order, so they are sorted before the comparison.
  sources.sort();
  QCOMPARE(sources, QStringList({"127.0.0.1", "127.0.0.2"}));
  const ReponseEnip &premiere =
      recherche.Reponses()[recherche.Reponses()[0].source.toString() == "127.0.0.1" ? 0 : 1];
  const IdentiteEthernetIP &id = *premiere.identite;
  QCOMPARE(id.fabricant, 1);
  QCOMPARE(id.typeAppareil, 0x0C);
  QCOMPARE(id.codeProduit, 65);
  QCOMPARE(id.revisionMajeure, 2);
  QCOMPARE(id.revisionMineure, 3);
  QCOMPARE(id.statut, 0x0030);
  QCOMPARE(id.numeroSerie, 0x12345678u);
  QCOMPARE(id.nomProduit, QStringLiteral("Adaptateur <b>essai</b>"));
  QVERIFY(!recherche.EnCours());

  const QList<QByteArray> demandes = r.Demandes();
  QCOMPARE(demandes.size(), 3); // 127.0.0.1 deux fois, 127.0.0.2 une
  for (const QByteArray &o : demandes)
    QCOMPARE(o, DemandeListIdentity());
  // The skip comes after the checks that do not need tshark, so those still run on a machine
  // without it.
  if (!TsharkPresent())
    QSKIP("tshark absent (scripts/deps.sh l'installe)");
  // The captured bytes carry no network headers, so tshark is given a hex dump and told to add
  // dummy UDP and IPv4 ones. PortEnip stands in for the responder's real port, so that the payload
  // is decoded as EtherNet/IP.
  const LectureTshark t = LitParTshark(
      "O 0000 " + demandes.constFirst().toHex(' ') + "\n",
      {"-q", "-D", "-u", QString::number(PortEnip) + ",50000", "-4", "127.0.0.1,127.0.0.1"},
      {"-T", "fields", "-E", "separator=|", "-e", "enip.command", "-e", "enip.length", "-e",
       "enip.session", "-e", "enip.status", "-e", "enip.options"});
  QVERIFY2(t.erreur.isEmpty(), qPrintable(t.erreur));
  // In the order of the -e fields: command 0x0063 (ListIdentity), no data after the header, then
  // session, status and options all zero.
  QCOMPARE(t.lignes, QStringList{"0x0063|0|0x00000000|0x00000000|0x00000000"});
}

// Par TCP vers une adresse : la réponse finit la recherche sans attendre
// la fin de l'écoute.
void TstRechercheEnip::parTcp() {
  RepondeurEnip r({"--nom", "Par TCP"});
  const quint16 port = r.Port();
  QVERIFY(port != 0);
  RechercheEnip recherche;
  QSignalSpy finie(&recherche, &RechercheEnip::Finie);
  DemandeRecherche d;
  // The list of UDP targets stays empty: a TCP address alone is enough for Lance to accept the
  // request.
  d.tcp = QHostAddress(QStringLiteral("127.0.0.1"));
  d.port = port;
  // Longer than the 10 s wait below, so a search that sat out its listening time would fail the
  // test.
  d.ecouteMs = 20000;
  QElapsedTimer montre;
  montre.start();
  QVERIFY(recherche.Lance(d));
  QVERIFY(finie.wait(10000));
  QVERIFY(montre.elapsed() < 15000);
  QCOMPARE(recherche.Reponses().size(), 1);
  const ReponseEnip &e = recherche.Reponses().constFirst();
  QVERIFY(e.parTcp);
  QVERIFY(e.identite);
  QCOMPARE(e.identite->nomProduit, QStringLiteral("Par TCP"));
  QCOMPARE(r.Demandes(), QList<QByteArray>{DemandeListIdentity()});

  // relancée depuis le signal de sa réponse : l'ancienne socket n'est plus touchée
  RechercheEnip relancee;
  // Counts the answers over both runs. Only the first one calls Lance again, otherwise the search
  // would restart for ever.
  int fois = 0;
  connect(&relancee, &RechercheEnip::NouvelleReponse, &relancee, [&] {
    if (++fois == 1)
      QVERIFY(relancee.Lance(d));
  });
  QSignalSpy finRelancee(&relancee, &RechercheEnip::Finie);
  QVERIFY(relancee.Lance(d));
  QVERIFY(finRelancee.wait(10000));
  QCOMPARE(fois, 2);
  // Two answers were announced but one is left: Lance empties the list of the previous run.
  QCOMPARE(relancee.Reponses().size(), 1);

  // personne n'écoute : la recherche le dit et finit quand même
  RechercheEnip seule;
  QSignalSpy incidents(&seule, &RechercheEnip::Incident);
  QSignalSpy fin(&seule, &RechercheEnip::Finie);
  d.port = port + 1 == 0 ? 1 : port + 1;
  d.ecouteMs = 1000;
  QVERIFY(seule.Lance(d));
  QVERIFY(fin.wait(10000));
  QVERIFY(seule.Reponses().isEmpty());
  QVERIFY(!incidents.isEmpty());
  // The first argument of the signal is the message, and it must name the address that could not
  // be reached.
  QVERIFY2(incidents.constFirst().constFirst().toString().startsWith("TCP vers 127.0.0.1"),
           qPrintable(incidents.constFirst().constFirst().toString()));
}

void TstRechercheEnip::reponseIllisibleGardeeAvecSesOctets() {
  RepondeurEnip r({"--abime"});
  const quint16 port = r.Port();
  QVERIFY(port != 0);
  RechercheEnip recherche;
  QSignalSpy finie(&recherche, &RechercheEnip::Finie);
  DemandeRecherche d;
  const quint32 ici = QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address();
  // One address twice over UDP and once over TCP makes three requests, whose identical answers
  // must merge whatever the transport.
  d.cibles = {ici, ici};
  d.tcp = QHostAddress(ici);
  d.port = port;
  d.ecouteMs = 1500;
  QVERIFY(recherche.Lance(d));
  QVERIFY(finie.wait(10000));
  // la même trame abîmée, deux fois par UDP et une par TCP : une seule ligne
  QCOMPARE(r.Demandes().size(), 3);
  QCOMPARE(recherche.Reponses().size(), 1);
  for (const ReponseEnip &e : recherche.Reponses()) {
    QVERIFY(!e.identite);
    // The damaged frame is kept whole here, so the stored size equals the received size. Longer
    // answers are cut, as bornesDeCeQuiEstGarde shows.
    QCOMPARE(e.octets.size(), e.tailleRecue);
    // The command, 0x0063 in little-endian order, is still intact, yet LitListIdentity must refuse
    // the frame.
    QCOMPARE(e.octets.left(2), QByteArray::fromHex("6300"));
    QVERIFY(!LitListIdentity(e.octets));
  }
}

// Un pair qui répond à la demande par une rafale de réponses distinctes :
// la dernière réponse admise est gardée, la suivante seulement comptée.
void TstRechercheEnip::bornesDeCeQuiEstGarde_data() {
  QTest::addColumn<int>("taille");
  QTest::addColumn<int>("gardees");
  // Small datagrams reach the limit on the number of answers first.
  QTest::newRow("nombre") << 30 << RechercheEnip::ReponsesMax;
  // Here the total of kept bytes is the limit reached first. The division holds if each answer
  // fills its whole share, so 600 must not be below OctetsGardesMax.
  QTest::newRow("octets") << 600
                          << int(RechercheEnip::OctetsTotalMax / RechercheEnip::OctetsGardesMax);
}

void TstRechercheEnip::bornesDeCeQuiEstGarde() {
  QFETCH(int, taille);
  QFETCH(int, gardees);
  QUdpSocket pair;
  QVERIFY(pair.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  QHostAddress chercheur;
  quint16 portChercheur = 0;
  int envoyees = 0;
  QTimer rafale;
  // par paquets : la file de réception de la boucle locale ne déborde pas
  connect(&rafale, &QTimer::timeout, &pair, [&] {
    // Numbers 0 to gardees are sent, which is gardees + 1 datagrams: exactly one more than the
    // search may keep.
    for (int i = 0; i < 20 && envoyees <= gardees; ++i, ++envoyees) {
      QByteArray o(taille, 'x');
      // The first four bytes carry the number, 7 becoming "0007", so that no two answers are alike
      // and merge. Above 9999 the datagram would grow and no longer measure taille.
      o.replace(qsizetype(0), qsizetype(4), QByteArray::number(envoyees).rightJustified(4, '0'));
      pair.writeDatagram(o, chercheur, portChercheur);
    }
    if (envoyees > gardees)
      rafale.stop();
  });
  connect(&pair, &QUdpSocket::readyRead, &pair, [&] {
    // The request tells the socket where to send. The burst starts only then, since the search's
    // port is not known before.
    const QNetworkDatagram d = pair.receiveDatagram();
    chercheur = d.senderAddress();
    portChercheur = quint16(d.senderPort());
    rafale.start(2);
  });
  RechercheEnip recherche;
  QSignalSpy finie(&recherche, &RechercheEnip::Finie);
  DemandeRecherche d;
  d.cibles = {pair.localAddress().toIPv4Address()};
  d.port = pair.localPort();
  d.ecouteMs = 4000;
  QVERIFY(recherche.Lance(d));
  QVERIFY(finie.wait(15000));
  // Checked first: if the burst had not gone out in full before the end of listening, the counts
  // below would prove nothing.
  QCOMPARE(envoyees, gardees + 1);
  QCOMPARE(recherche.Reponses().size(), gardees);
  QCOMPARE(recherche.Ignorees(), 1);
  QCOMPARE(recherche.Reponses().constLast().tailleRecue, taille);
  // Only the stored bytes are cut to OctetsGardesMax; tailleRecue still tells the real length.
  QCOMPARE(recherche.Reponses().constLast().octets.size(),
           std::min<qsizetype>(taille, RechercheEnip::OctetsGardesMax));
}

void TstRechercheEnip::rienAInterroger() {
  RechercheEnip recherche;
  // The refusal is immediate: Lance returns false and Erreur gives the reason, so there is no
  // Finie to wait for.
  QVERIFY(!recherche.Lance(DemandeRecherche()));
  QVERIFY(recherche.Erreur().contains("rien à interroger"));
  QVERIFY(!recherche.EnCours());
}

// Les diffusions seulement dans un réseau fait par l'essai : lancé hors de
// lui, l'essai s'y relance lui-même (espace_enip.sh sous unshare -n) ; dedans,
// il diffuse sur le pont et trouve les deux équipements.
void TstRechercheEnip::diffusionDansUnEspaceDeNoms() {
  // The variable is set by the outer run further down. It marks the inner run, which does the real
  // test and returns before the code that would start another one.
  if (qEnvironmentVariableIsSet("MARVESTO_ESPACE_ENIP")) {
    const QList<InterfaceDiffusion> ici = InterfacesDiffusion();
    DemandeRecherche d;
    for (const InterfaceDiffusion &i : ici) {
      // garde-fou : jamais une diffusion hors du réseau de l'essai
      QVERIFY2(i.diffusion == QHostAddress(QStringLiteral("10.77.0.255")),
               qPrintable(i.nom + " " + i.diffusion.toString()));
      d.diffusions.append(i.diffusion);
    }
    // The loop above would pass on an empty list, so the bridge must really have been found.
    QCOMPARE(d.diffusions.size(), 1);
    d.ecouteMs = 1500;
    RechercheEnip recherche;
    QSignalSpy finie(&recherche, &RechercheEnip::Finie);
    QVERIFY(recherche.Lance(d));
    QVERIFY(finie.wait(10000));
    QStringList vus;
    for (const ReponseEnip &e : recherche.Reponses()) {
      QVERIFY(e.identite);
      // The serial number is written in base 16, so "1001" below stands for 0x1001.
      vus.append(QStringLiteral("%1 %2 %3")
                     .arg(e.source.toString())
                     .arg(e.identite->numeroSerie, 0, 16)
                     .arg(e.identite->nomProduit));
    }
    vus.sort();
    QCOMPARE(vus, QStringList({"10.77.0.2 1001 Equipement 1", "10.77.0.3 1002 Equipement 2"}));
    // la diffusion du pont tapée comme adresse ne part pas sans la case cochée
    DemandeRecherche tapee;
    tapee.cibles = {QHostAddress(QStringLiteral("10.77.0.255")).toIPv4Address()};
    QVERIFY(!recherche.Lance(tapee));
    QVERIFY2(recherche.Erreur().contains("10.77.0.255 est la diffusion de br0"),
             qPrintable(recherche.Erreur()));
    return;
  }
  // Each tool is looked for in PATH, then in the sbin directories, which an ordinary user's PATH
  // may lack.
  for (const char *outil : {"unshare", "nsenter", "ip"})
    if (QStandardPaths::findExecutable(QLatin1String(outil)).isEmpty() &&
        QStandardPaths::findExecutable(QLatin1String(outil), {"/usr/sbin", "/sbin"}).isEmpty())
      QSKIP(qPrintable(QStringLiteral("%1 absent (util-linux, iproute2)").arg(outil)));
  QProcess essai;
  // A trial run on a command that does nothing: creating a network namespace may be refused to
  // this user, and that is a reason to skip, not to fail.
  essai.start(QStringLiteral("unshare"), {"-n", "true"});
  if (!essai.waitForFinished(10000) || essai.exitCode() != 0)
    QSKIP(qPrintable(QStringLiteral("espaces de noms réseau refusés ici (unshare -n : %1)")
                         .arg(QString::fromLocal8Bit(essai.readAllStandardError()).trimmed())));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MARVESTO_ESPACE_ENIP"), QStringLiteral("1"));
  // Matches the search above: a tool found only in an sbin directory must also be found by the
  // script.
  env.insert(QStringLiteral("PATH"), env.value(QStringLiteral("PATH")) + ":/usr/sbin:/sbin");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The script receives the responder, this very program and the name of the one slot to run
  // inside the namespace.
  p.start(QStringLiteral("unshare"),
          {"-n", "sh", QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/espace_enip.sh"),
           QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/repondeur_enip.py"),
           QCoreApplication::applicationFilePath(), "diffusionDansUnEspaceDeNoms"});
  QVERIFY(p.waitForFinished(60000));
  const QString sortie = QString::fromLocal8Bit(p.readAll());
  // The exit code is not enough, as Qt Test also returns 0 when a test is skipped. The PASS line
  // proves that the inner run went to its end.
  QVERIFY2(p.exitCode() == 0 && sortie.contains("PASS   : TstRechercheEnip::diffusionDans"),
           qPrintable(sortie));
}

// Sockets, timers and processes need an application object and its event loop, but no display.
QTEST_GUILESS_MAIN(TstRechercheEnip)
#include "tst_RechercheEnip.moc"
