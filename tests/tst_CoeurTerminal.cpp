// Le cœur commun des fenêtres terminal : l'émission des trois sortes de
// fenêtres, les entrées de trace, les étapes des fenêtres TCP.
#include "COMDRV2.h"
#include "CarteReglages.h"
#include "CoeurTcp.h"
#include "Enregistreur.h"
#include "LigneTrace.h"
#include "MemoireReglages.h"
#include "Octets.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
struct Sortie : SortieTrace {
  QList<EntreeTerminal> entrees;
  void AfficheEntree(const EntreeTerminal &e) override { entrees.append(e); }
};

QString Texte(const EntreeTerminal &e) { return TexteEntree(e.Rendu); }

// Une fenêtre TCP réduite à ce que son cœur lui demande.
struct VueTcp : IVueTcp {
  bool occupe = false;
  bool accepte = true;
  int dialogues = 0, ouvertures = 0, pasEnMarche = 0;
  QList<EntreeTerminal> entrees;
  bool DialogueOccupe() const override { return occupe; }
  bool PremiersReglages() override {
    ++dialogues;
    return accepte;
  }
  void OuvreLien() override { ++ouvertures; }
  void PasEnMarche() override { ++pasEnMarche; }
  void AfficheEntree(const EntreeTerminal &e) override { entrees.append(e); }
};

// Une liaison dont on règle ce qu'elle répond au cœur.
struct LiaisonEssai : Liaison {
  QString empechement;
  bool survit = true;
  std::int64_t depart = -1, departAEcriture = -1;
  std::uint64_t numero = 0;
  QList<QByteArray> ecrits;
  QString Empechement() const override { return empechement; }
  bool Libre() const override { return true; }
  bool Ecrit(const QByteArray &octets) override {
    ecrits.append(octets);
    depart = departAEcriture;
    return survit;
  }
  std::int64_t Depart() const override { return depart; }
  std::uint64_t Numero() const override { return numero; }
};
} // namespace

Q_DECLARE_METATYPE(const RegleEmission *)

class TstCoeurTerminal : public QObject {
  Q_OBJECT
private slots:
  void emission_data();
  void emission();
  void emissionRefusee();
  void entreesDeTrace();
  void suiviEnvoi_data();
  void suiviEnvoi();
  void envoiParLaLiaison();
  void tempsDeReponse_data();
  void tempsDeReponse();
  void etapesTcp_data();
  void etapesTcp();
  void optionsTcp_data();
  void optionsTcp();
  void sensSelonLaFenetre_data();
  void sensSelonLaFenetre();
  void texteHeure_data();
  void texteHeure();
  void journal();
  void journalEnPanne_data();
  void journalEnPanne();
  void carteAllerRetour_data();
  void carteAllerRetour();
  void reponsesAutomatiques();
  void sequenceParLeCoeur();
  void reglesRetenuesParSorte();
};

void TstCoeurTerminal::emission_data() {
  QTest::addColumn<const RegleEmission *>("regle");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("attendu");
  const RegleEmission *serie = &EmissionSerie, *client = &EmissionClient,
                      *serveur = &EmissionServeur;
  QTest::newRow("série, Modbus CRC16") << serie << "#01#03#00#00#00#0A"
                                       << "CRC16" << Hex("01 03 00 00 00 0A C5 CD");
  QTest::newRow("série, lignes jointes") << serie << "AB\nCD"
                                         << "" << QByteArray("ABCD");
  // Le '#' prend CR LF pour ses deux chiffres : ils valent 0.
  QTest::newRow("série, # en fin de ligne") << serie << "A#\nB"
                                            << "" << Hex("41 00 42");
  QTest::newRow("série, Windows-1252")
      << serie << QStringLiteral("€é") << "somme" << Hex("80 E9 69");
  QTest::newRow("série, début fin LRC8") << serie << "0102"
                                         << "debut fin LRC8"
                                         << QByteArray("\x02"
                                                       "0102\x03") +
                                                "FD";
  QTest::newRow("client, CR LF gardés") << client << "A\r\nB"
                                        << "" << QByteArray("A\r\nB");
  QTest::newRow("client, somme sans ESC") << client << "#1BA"
                                          << "somme"
                                          << QByteArray("\x1B"
                                                        "A\xBF");
  QTest::newRow("serveur, somme avec ESC") << serveur << "#1BA"
                                           << "somme"
                                           << QByteArray("\x1B"
                                                         "A\xA3");
  QTest::newRow("serveur, 255 caractères pris")
      << serveur << QString(300, 'x') << "" << QByteArray(255, 'x');
  QTest::newRow("serveur, coupé après les trailers")
      << serveur << QString(255, 'x') << "CRLF" << QByteArray(255, 'x');
  QTest::newRow("vide") << client << ""
                        << "" << QByteArray();
}

void TstCoeurTerminal::emission() {
  QFETCH(const RegleEmission *, regle);
  QFETCH(QString, texte);
  QFETCH(QString, trailers);
  QFETCH(QByteArray, attendu);
  ReglagesTerminal r;
  r.Ecriture.AvecCRLF = trailers.contains("CRLF");
  r.Ecriture.AvecCRC16 = trailers.contains("CRC16");
  r.Ecriture.AvecFFSomme = trailers.contains("somme");
  r.Ecriture.AvecDebut = trailers.contains("debut");
  r.Ecriture.AvecFin = trailers.contains("fin");
  r.Ecriture.AvecLRC8 = trailers.contains("LRC8");
  const TrameEncadree e = PrepareTrame(texte, r, *regle);
  QVERIFY(e.ok);
  QCOMPARE(e.trame, attendu);
}

void TstCoeurTerminal::emissionRefusee() {
  // Trop longue pour le tampon série : refusée avec son message, une boîte ;
  // la limite elle-même passe.
  EnregistreurBoites boites;
  Sortie s;
  CoeurTerminal c(EmissionSerie, s);
  QByteArray trame;
  QVERIFY(!c.PrepareEmission(QString(16385, 'A'), trame));
  QCOMPARE(boites.textes(),
           QStringList{"Trame trop longue : 16385 octets, la limite est de 16384 octets."});
  QVERIFY(c.PrepareEmission(QString(16384, 'A'), trame));
  QCOMPARE(trame.size(), 16384);
  boites.vide();
  c.Reglages.Ecriture.AvecLRC8 = true;
  QVERIFY(!c.PrepareEmission(QStringLiteral("xGZ"), trame));
  QCOMPARE(boites.textes(), QStringList{"'$GZ' n'est pas une valeur entière correcte"});
  QVERIFY(s.entrees.isEmpty());
}

void TstCoeurTerminal::entreesDeTrace() {
  // Chaque entrée passe par le même chemin : sorte, heure, octets, rendu.
  VueTcp v;
  CoeurTcp c(EmissionServeur, v);
  std::int64_t heure = 1000;
  c.Trace.Horloge = [&] { return heure++; };
  c.Reglages.AvecChaine = false;
  c.TraceEmission("AB");
  c.Reglages.AvecHexa = false;
  c.Reglages.AvecChaine = true;
  c.Trace.Octets(SorteEntree::Reception, QByteArray("\x01Z"), "<DE 127.0.0.1>", Couleur::Lime);
  c.TraceEvenement(TexteTerminal::ConnexionClient, "127.0.0.1");
  c.TraceEcriture(0, " de 127.0.0.1");
  int code = 104;
  c.TraceErreur(code);
  c.Trace.Marque(":");
  QCOMPARE(code, 0);
  QStringList textes;
  for (const EntreeTerminal &e : v.entrees)
    textes.append(Texte(e));
  QCOMPARE(textes, (QStringList{"2: 41 42<EMMISSION>", "2:[.Z]<DE 127.0.0.1>",
                                "Connexion client :127.0.0.1", "Ecriture :0 de 127.0.0.1",
                                "Erreur : 104", ":"}));
  QList<SorteEntree> sortes;
  QList<std::int64_t> heures;
  for (const EntreeTerminal &e : v.entrees) {
    sortes.append(e.Sorte);
    heures.append(e.Quand);
  }
  QVERIFY(sortes == (QList<SorteEntree>{SorteEntree::Emission, SorteEntree::Reception,
                                        SorteEntree::Evenement, SorteEntree::Evenement,
                                        SorteEntree::Evenement, SorteEntree::Marque}));
  QCOMPARE(heures, (QList<std::int64_t>{1000, 1001, 1002, 1003, 1004, 1005}));
  QCOMPARE(v.entrees[0].Octets, QByteArray("AB"));
  QCOMPARE(v.entrees[1].Octets, QByteArray("\x01Z"));
  QCOMPARE(v.entrees[0].Rendu.suite.last(), (MorceauTrace{"<EMMISSION>", Couleur::Gris}));
  QCOMPARE(v.entrees[2].Rendu.couleurEntete, Couleur::Vert);
  QCOMPARE(v.entrees[2].Rendu.suite, (QList<MorceauTrace>{{"127.0.0.1", Couleur::Lime}}));
  QCOMPARE(v.entrees[4].Rendu.suite, (QList<MorceauTrace>{{"104", Couleur::Rouge}}));
}

void TstCoeurTerminal::suiviEnvoi_data() {
  QTest::addColumn<QList<int>>("restes");
  QTest::addColumn<QList<bool>>("avis");
  QTest::newRow("parti d'un coup") << QList<int>{0, 0} << QList<bool>{false, false};
  QTest::newRow("en deux fois") << QList<int>{100, 0} << QList<bool>{false, true};
  // L'avis n'est donné qu'une fois : l'envoi suivant, parti d'un coup, n'en
  // donne pas.
  QTest::newRow("puis d'un coup") << QList<int>{100, 40, 0, 0}
                                  << QList<bool>{false, false, true, false};
}

void TstCoeurTerminal::suiviEnvoi() {
  QFETCH(QList<int>, restes);
  QFETCH(QList<bool>, avis);
  SuiviEnvoi s;
  QList<bool> vus;
  for (int r : restes)
    vus.append(s.Ecrit(r));
  QCOMPARE(vus, avis);
}

void TstCoeurTerminal::envoiParLaLiaison() {
  // Une séquence pour toutes les liaisons : l'émission tracée, écrite, et
  // l'horloge de la réponse partie quand la liaison dit ses octets partis.
  VueTcp v;
  CoeurTcp c(EmissionClient, v);
  std::int64_t us = 0;
  c.Trace.HorlogeUs = [&] { return us; };
  c.Reglages.AvecHexa = c.Reglages.AvecChaine = false;
  c.Reglages.TempsReponse = true;
  auto recoit = [&](std::int64_t quand) {
    us = quand;
    c.Trace.Octets(SorteEntree::Reception, "R", TexteTerminal::ReceptionOk, Couleur::Lime);
    return Texte(v.entrees.last());
  };
  LiaisonEssai l;
  // Partie d'un coup, à la date que donne la liaison.
  l.departAEcriture = 1000;
  us = 900;
  QCOMPARE(c.Envoie(l, "A"), IssueEnvoi::Remise);
  QCOMPARE(l.ecrits, QList<QByteArray>{"A"});
  QCOMPARE(Texte(v.entrees.last()), QStringLiteral("1:<EMMISSION>"));
  QCOMPARE(recoit(2500), QStringLiteral("1:<OK> +1.5 ms"));
  // Pas partie d'un coup : rien ne se mesure avant son départ, puis depuis lui.
  l.departAEcriture = -1;
  QCOMPARE(c.Envoie(l, "B"), IssueEnvoi::Remise);
  QCOMPARE(recoit(3000), QStringLiteral("1:<OK>"));
  l.depart = 4000;
  c.SuitDepart(l);
  c.SuitDepart(l); // redit : sans effet
  QCOMPARE(recoit(6000), QStringLiteral("1:<OK> +2.0 ms"));
  // Le départ d'une autre liaison n'est pas celui de l'émission.
  l.departAEcriture = -1;
  QCOMPARE(c.Envoie(l, "C"), IssueEnvoi::Remise);
  LiaisonEssai autre;
  autre.numero = 7;
  autre.depart = 6500;
  c.SuitDepart(autre);
  QCOMPARE(recoit(7000), QStringLiteral("1:<OK>"));
  // Disparue pendant l'écriture : rien ne part ensuite.
  l.survit = false;
  l.departAEcriture = 7500;
  QCOMPARE(c.Envoie(l, "D"), IssueEnvoi::Disparue);
  QCOMPARE(recoit(8000), QStringLiteral("1:<OK>"));
  // Une liaison qui ne prend rien : rien n'y est écrit.
  l.survit = true;
  l.empechement = QStringLiteral("pas de connexion");
  l.ecrits.clear();
  QCOMPARE(c.Envoie(l, "E"), IssueEnvoi::NonEnvoyee);
  QVERIFY(l.ecrits.isEmpty());
  QCOMPARE(Texte(v.entrees.last()), QStringLiteral("1:<EMMISSION> non envoyé : pas de connexion"));
  QCOMPARE(v.entrees.last().Rendu.suite.last(),
           (MorceauTrace{" non envoyé : pas de connexion", Couleur::Rouge}));
  QCOMPARE(recoit(9000), QStringLiteral("1:<OK>"));
}

void TstCoeurTerminal::tempsDeReponse_data() {
  // Un déroulé : "E1" une émission vers la liaison 1, partie aussitôt ;
  // "R1" une réception de la liaison 1, "R1+2" quand elle doit porter un
  // temps de 2 ms ; 1 ms entre deux pas.
  QTest::addColumn<QString>("deroule");
  // Une réponse en deux morceaux : le second n'est pas une demande.
  QTest::newRow("maître") << "E0 R0+1 R0 E0 R0+1";
  QTest::newRow("esclave") << "R0 E0 R0 E0 R0";
  QTest::newRow("esclave qui devient maître") << "R0 E0 E0 R0+1";
  QTest::newRow("un autre client") << "E1 R2 R1+2";
  QTest::newRow("serveur de deux clients") << "R1 R2 E1 R1 E2 R2 R1";
  QTest::newRow("serveur qui interroge") << "R2 E1 R1+1 E2 R2";
  QTest::newRow("client parti") << "E1 O1 R1";
}

void TstCoeurTerminal::tempsDeReponse() {
  QFETCH(QString, deroule);
  VueTcp v;
  CoeurTcp c(EmissionServeur, v);
  std::int64_t us = 0;
  c.Trace.HorlogeUs = [&] { return us; };
  c.Reglages.AvecHexa = c.Reglages.AvecChaine = false;
  c.Reglages.TempsReponse = true;
  QStringList attendu, vu;
  for (const QString &pas : deroule.split(' ')) {
    us += 1000;
    const std::uint64_t lien = pas.mid(1, 1).toULongLong();
    if (pas.startsWith('O')) {
      c.Trace.Oublie(lien);
      continue;
    }
    if (pas.startsWith('E')) {
      c.TraceEmission("Q", lien);
      c.Trace.Parti();
      continue;
    }
    ArriveeOctets a;
    a.Lien = lien;
    c.Trace.Octets(SorteEntree::Reception, "R", "<OK>", Couleur::Lime, a);
    const int plus = int(pas.indexOf('+'));
    attendu.append(pas.left(2) +
                   (plus > 0 ? QStringLiteral(" +%1.0 ms").arg(pas.mid(plus + 1)) : QString()));
    vu.append(pas.left(2) + Texte(v.entrees.last()).mid(6));
  }
  QCOMPARE(vu, attendu);
}

void TstCoeurTerminal::etapesTcp_data() {
  QTest::addColumn<bool>("occupe");
  QTest::addColumn<bool>("accepte");
  QTest::addColumn<int>("etape");
  QTest::addColumn<int>("dialogues");
  QTest::addColumn<int>("ouvertures");
  QTest::newRow("accepté") << false << true << int(EtapeTcp::EnMarche) << 1 << 1;
  QTest::newRow("refusé") << false << false << int(EtapeTcp::PremierDialogue) << 1 << 0;
  QTest::newRow("dialogue occupé") << true << true << int(EtapeTcp::Reglages) << 0 << 0;
}

void TstCoeurTerminal::etapesTcp() {
  QFETCH(bool, occupe);
  QFETCH(bool, accepte);
  QFETCH(int, etape);
  QFETCH(int, dialogues);
  QFETCH(int, ouvertures);
  VueTcp v;
  v.occupe = occupe;
  v.accepte = accepte;
  CoeurTcp c(EmissionClient, v);
  for (int i = 0; i < 10; ++i)
    c.Pas();
  QCOMPARE(int(c.Etape), etape);
  QCOMPARE(v.dialogues, dialogues);
  QCOMPARE(v.ouvertures, ouvertures);
  // En marche, les réglages acceptés rouvrent le lien au tic suivant, une fois.
  if (c.Etape == EtapeTcp::EnMarche) {
    QCOMPARE(v.pasEnMarche, 7);
    c.Relance();
    c.Pas();
    c.Pas();
    QCOMPARE(v.ouvertures, 2);
    QCOMPARE(c.Etape, EtapeTcp::EnMarche);
  }
}

void TstCoeurTerminal::carteAllerRetour_data() {
  QTest::addColumn<int>("sorte");
  for (SorteFenetre s : ToutesLesSortes())
    QTest::newRow(qPrintable(NomSorte(s))) << int(s);
}

// Chaque réglage de la table, mis à une valeur autre que son défaut, revient
// tel quel de la fenêtre : un réglage ajouté à la table et oublié ici se voit.
void TstCoeurTerminal::carteAllerRetour() {
  QFETCH(int, sorte);
  const auto s = SorteFenetre(sorte);
  // Gardés ailleurs : le lien stable du port, la reconnexion du client.
  const QStringList ailleurs = {"IdentitePort", "Reconnexion"};
  QVariantMap voulu;
  for (const DefReglage &d : TableReglages(s)) {
    if (ailleurs.contains(QLatin1String(d.cle)))
      continue;
    QVariant v;
    switch (d.type) {
    case TypeReglage::Booleen:
      v = !d.defaut.toBool();
      break;
    case TypeReglage::Texte:
      v = QStringLiteral("/dev/ttyUSB7");
      break;
    case TypeReglage::Entier:
      if (!d.choix.isEmpty())
        v = d.choix.constFirst() == d.defaut.toInt() ? d.choix.constLast() : d.choix.constFirst();
      else
        v = int(d.defaut.toInt() == d.min ? d.min + 1 : d.min);
      break;
    }
    voulu.insert(QLatin1String(d.cle), v);
  }
  QVariantMap lu;
  ReglagesTerminal r;
  if (s == SorteFenetre::Serie) {
    TVoie v;
    PoseCarteVoie(voulu, v, r);
    v.NomPort = voulu.value("Port").toString();
    lu = CarteVoie(v, r);
  } else if (s == SorteFenetre::Udp) {
    int port = 0;
    int ip[4] = {};
    ExtremiteUdp local;
    PoseCarteUdp(voulu, port, ip, local, r);
    lu = CarteUdp(port, ip, local, r);
  } else {
    int port = 0;
    int ip[4] = {};
    PoseCarteTcp(voulu, port, s == SorteFenetre::ClientIp ? ip : nullptr, r);
    lu = CarteTcp(s, port, s == SorteFenetre::ClientIp ? ip : nullptr, r);
  }
  QCOMPARE(lu, voulu);
  // Une carte vide ne touche à rien.
  ReglagesTerminal avant = r;
  PoseCommuns({}, r);
  QCOMPARE(CarteCommuns(s, r), CarteCommuns(s, avant));
}

QTEST_GUILESS_MAIN(TstCoeurTerminal)
void TstCoeurTerminal::optionsTcp_data() {
  QTest::addColumn<const RegleEmission *>("regle");
  QTest::addColumn<QByteArray>("recue");
  QTest::addColumn<QStringList>("lignes");
  // Somme choisie : chaque fenêtre contrôle la sienne (client 256 - somme
  // sans ESC, serveur 255 - somme).
  QTest::newRow("client, sa somme")
      << &EmissionClient << QByteArray("AB\x7D")
      << QStringList{"10:00:00.000 Connexion OK", "10:00:00.001 3: 41 42 7D<EMMISSION>",
                     "10:00:00.002 3: 41 42 7D<OK> +1.5 ms <Somme OK>",
                     "10:00:00.004 3: 41 42 7D<OK> <Somme OK>"};
  QTest::newRow("client, la somme du serveur")
      << &EmissionClient << QByteArray("AB\x7C")
      << QStringList{"10:00:00.000 Connexion OK", "10:00:00.001 3: 41 42 7D<EMMISSION>",
                     "10:00:00.002 3: 41 42 7C<OK> +1.5 ms <Somme fausse : attendu 7D>",
                     "10:00:00.004 3: 41 42 7C<OK> <Somme fausse : attendu 7D>"};
  QTest::newRow("serveur, sa somme")
      << &EmissionServeur << QByteArray("AB\x7C")
      << QStringList{"10:00:00.000 Connexion OK", "10:00:00.001 3: 41 42 7C<EMMISSION>",
                     "10:00:00.002 3: 41 42 7C<OK> +1.5 ms <Somme OK>",
                     "10:00:00.004 3: 41 42 7C<OK> <Somme OK>"};
}

void TstCoeurTerminal::optionsTcp() {
  QFETCH(const RegleEmission *, regle);
  QFETCH(QByteArray, recue);
  QFETCH(QStringList, lignes);
  VueTcp v;
  CoeurTcp c(*regle, v);
  const std::int64_t base = QDateTime(QDate(2026, 12, 23), QTime(10, 0)).toMSecsSinceEpoch();
  std::int64_t us = 0;
  c.Trace.Horloge = [&] { return base + us / 1000; };
  c.Trace.HorlogeUs = [&] { return us; };
  ReglagesTerminal &r = c.Reglages;
  r.AvecChaine = false;
  r.Ecriture.AvecFFSomme = true;
  r.Horodatage = r.TempsReponse = r.VerifierReponses = true;
  c.TraceEvenement(TexteTerminal::ConnexionOk);
  us = 1000;
  QByteArray trame;
  QVERIFY(c.PrepareEmission(QStringLiteral("AB"), trame));
  c.TraceEmission(trame);
  c.Trace.Parti(); // remise à la socket
  // Le temps va de la remise à la socket à la lecture ; la lecture suivante,
  // sans nouvel envoi, n'en porte pas.
  us = 2500;
  c.Trace.Octets(SorteEntree::Reception, recue, TexteTerminal::ReceptionOk, Couleur::Lime);
  us = 4000;
  c.Trace.Octets(SorteEntree::Reception, recue, TexteTerminal::ReceptionOk, Couleur::Lime);
  QStringList vues;
  for (const EntreeTerminal &e : v.entrees)
    vues.append(Texte(e));
  QCOMPARE(vues, lignes);
  // L'heure garde la couleur de l'en-tête : verte pour un événement.
  QCOMPARE(v.entrees[0].Rendu.couleurEntete, Couleur::Vert);
}

void TstCoeurTerminal::sensSelonLaFenetre_data() {
  QTest::addColumn<const RegleEmission *>("regle");
  QTest::addColumn<int>("sorte");
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<QString>("sens");
  // Une demande Modbus TCP : le serveur la reçoit, le client l'envoie.
  const QByteArray demande = Hex("00 01 00 00 00 06 01 03 00 00 00 03");
  const QString lue = QStringLiteral(
      "Modbus TCP transaction 0001 unité 01 lecture de 3 registres à partir de 0000 (0)");
  const int recue = int(SorteEntree::Reception), emise = int(SorteEntree::Emission);
  QTest::newRow("serveur, reçue") << &EmissionServeur << recue << demande << lue;
  QTest::newRow("client, émise") << &EmissionClient << emise << demande << lue;
  QTest::newRow("série, en RTU seulement") << &EmissionSerie << emise << demande << QString();
  QTest::newRow("série, texte") << &EmissionSerie << recue << QByteArray("OK\r\n") << QString();
}

void TstCoeurTerminal::sensSelonLaFenetre() {
  QFETCH(const RegleEmission *, regle);
  QFETCH(int, sorte);
  QFETCH(QByteArray, octets);
  QFETCH(QString, sens);
  Sortie s;
  CoeurTerminal c(*regle, s);
  c.Trace.Octets(SorteEntree(sorte), octets, QStringLiteral("<OK>"), Couleur::Lime);
  c.Reglages.Decoder = true;
  c.Trace.Octets(SorteEntree(sorte), octets, QStringLiteral("<OK>"), Couleur::Lime);
  QCOMPARE(s.entrees.size(), 2);
  QCOMPARE(s.entrees[0].Sens, QString()); // option éteinte
  QCOMPARE(s.entrees[1].Sens, sens);
  // Redite, la trame garde son sens ; dans l'autre sens de passage ou après
  // une autre trame, elle se lit comme la lirait une fenêtre neuve.
  const SorteEntree autre =
      SorteEntree(sorte) == SorteEntree::Emission ? SorteEntree::Reception : SorteEntree::Emission;
  Sortie neuve;
  CoeurTerminal n(*regle, neuve);
  n.Reglages.Decoder = true;
  n.Trace.Octets(autre, octets, QStringLiteral("<OK>"), Couleur::Lime);
  n.Trace.Octets(SorteEntree(sorte), Hex("01 03 00 00 00 03 05 CB"), QStringLiteral("<OK>"),
                 Couleur::Lime);
  for (SorteEntree so : {autre, SorteEntree(sorte)})
    c.Trace.Octets(so, octets, QStringLiteral("<OK>"), Couleur::Lime);
  c.Trace.Octets(SorteEntree(sorte), Hex("01 03 00 00 00 03 05 CB"), QStringLiteral("<OK>"),
                 Couleur::Lime);
  QCOMPARE(s.entrees[2].Sens, neuve.entrees[0].Sens);
  QCOMPARE(s.entrees[3].Sens, sens);
  QCOMPARE(s.entrees[4].Sens, neuve.entrees[1].Sens);
}

void TstCoeurTerminal::texteHeure_data() {
  QTest::addColumn<QByteArray>("fuseau");
  QTest::addColumn<qint64>("ms");
  const qint64 ete = QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
  const qint64 hiver = QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC).toMSecsSinceEpoch();
  // Les bords de minute, et les changements d'heure d'un fuseau qui en a.
  for (const QByteArray &fuseau : {QByteArray("UTC"), QByteArray("Europe/Paris")})
    for (const qint64 ms : {ete - 1, ete, ete + 59999, ete + 60000, hiver - 1, hiver,
                            qint64(1766000000000), qint64(-1), qint64(0)})
      QTest::addRow("%s %lld", fuseau.constData(), ms) << fuseau << ms;
}

void TstCoeurTerminal::texteHeure() {
  QFETCH(QByteArray, fuseau);
  QFETCH(qint64, ms);
  const QByteArray avant = qgetenv("TZ");
  qputenv("TZ", fuseau);
  tzset();
  auto remet = qScopeGuard([&] {
    qputenv("TZ", avant);
    tzset();
  });
  // Deux fois de suite : la minute gardée d'un appel sert au suivant.
  for (int i = 0; i < 2; ++i)
    QCOMPARE(TexteHeure(ms), QDateTime::fromMSecsSinceEpoch(ms).toString("hh:mm:ss.zzz"));
}

namespace {
struct SortieNommee : Sortie {
  QString NomJournal() const override {
    return QStringLiteral("Suivi de la voie 1 port : /dev/ttyS0");
  }
};

QString Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

void TstCoeurTerminal::journal() {
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.path().toUtf8());
  SortieNommee s;
  CoeurTerminal c(EmissionSerie, s);
  const std::int64_t base = QDateTime(QDate(2026, 12, 23), QTime(10, 0)).toMSecsSinceEpoch();
  std::int64_t ms = base;
  c.Trace.Horloge = [&] { return ms; };
  ReglagesTerminal &r = c.Reglages;
  r.AvecChaine = false;
  r.Horodatage = r.Decoder = r.Journal = true;
  // Le chemin par défaut : le nom de la fenêtre, rendu sûr, et le jour.
  // Windows ne lit pas XDG_DATA_HOME : le dossier des données de l'utilisateur.
#ifdef Q_OS_WIN
  const QString donnees = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
  const QString donnees = dir.path();
#endif
  const QString defaut = donnees + "/Marvesto/journaux/Suivi de la voie 1 port _ _dev_ttyS0-" +
                         QDate::currentDate().toString(Qt::ISODate) + ".log";
  QFile::remove(defaut); // un passage précédent, sous Windows
  c.Trace.Marque(TexteTerminal::DepartLigne);
  c.TraceEmission(Hex("01 03 00 00 00 03 05 CB"));
  ms += 12;
  c.Trace.Evenement(QStringLiteral("Erreur : "), Couleur::Vert, {{"104", Couleur::Rouge}});
  QCOMPARE(c.Trace.CheminJournal(), defaut);
  // Une ligne par entrée, datée par le journal : sans l'heure de la trace ;
  // le sens sur la ligne suivante ; le ":" de départ n'est pas une entrée.
  const QString attendu =
      "2026-12-23 10:00:00.000 8: 01 03 00 00 00 03 05 CB<EMISSION>\n"
      "2026-12-23 10:00:00.000 Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK\n"
      "2026-12-23 10:00:00.012 Erreur : 104\n";
  QTRY_COMPARE_WITH_TIMEOUT(Contenu(defaut), attendu, 5000);
  QVERIFY(Texte(s.entrees[1]).startsWith(QStringLiteral("10:00:00.000 8: ")));

  // Éteint : plus rien ; rallumé sur un autre fichier : il y reprend.
  r.Journal = false;
  c.Trace.Evenement(QStringLiteral("pas au journal"), Couleur::Vert);
  QCOMPARE(c.Trace.CheminJournal(), QString());
  r.Journal = true;
  r.FichierJournal = dir.filePath("autre/b.log");
  c.Trace.Evenement(QStringLiteral("Connexion OK"), Couleur::Vert);
  QCOMPARE(c.Trace.CheminJournal(), r.FichierJournal);
  QTRY_COMPARE_WITH_TIMEOUT(Contenu(r.FichierJournal),
                            QStringLiteral("2026-12-23 10:00:00.012 Connexion OK\n"), 5000);
  QCOMPARE(Contenu(defaut), attendu);
  qunsetenv("XDG_DATA_HOME");
}

void TstCoeurTerminal::journalEnPanne_data() {
  QTest::addColumn<QString>("fichier");
  QTest::addColumn<QString>("message");
#ifndef Q_OS_WIN
  // Le nom finit par .log, ce qu'il désigne n'est pas un journal : la
  // fenêtre le sait tout de suite, rien n'est écrit au bout du lien.
  QTest::newRow("lien vers un script") << "evil.log"
                                       << "Journal non ouvert : « ";
  QTest::newRow("lien vers un périphérique") << "plein.log"
                                             << "Journal non ouvert : « ";
  QTest::newRow("tube") << "tube.log"
                        << "Journal non ouvert : « ";
#endif
  QTest::newRow("dossier impossible") << "simple/x.log"
                                      << "Journal arrêté";
  // Un chemin venu d'une session ne fait pas écrire ailleurs que dans un journal.
  QTest::newRow("pas un journal") << "profil.sh"
                                  << "Journal non ouvert";
}

void TstCoeurTerminal::journalEnPanne() {
  // Une boîte, le journal arrêté, la trace continue ; il ne se rouvre pas
  // tout seul aux entrées suivantes.
  QFETCH(QString, fichier);
  QFETCH(QString, message);
  QTemporaryDir dir;
#ifndef Q_OS_WIN
  QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir.filePath("plein.log")));
  QVERIFY(QFile::link(dir.filePath("profil.sh"), dir.filePath("evil.log")));
  QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("tube.log")).constData(), 0600), 0);
#endif
  QFile simple(dir.filePath("simple"));
  QVERIFY(simple.open(QIODevice::WriteOnly));
  simple.close();
  EnregistreurBoites boites;
  Sortie s;
  CoeurTerminal c(EmissionClient, s);
  c.Reglages.Journal = true;
  c.Reglages.FichierJournal = dir.filePath(fichier);
  c.Trace.Evenement(QStringLiteral("Connexion OK"), Couleur::Vert);
  QTRY_COMPARE_WITH_TIMEOUT(boites.boites.size(), 1, 5000);
  QVERIFY2(boites.textes()[0].startsWith(message), qPrintable(boites.textes()[0]));
  QVERIFY(c.Trace.CheminJournal().isEmpty());
  for (int i = 0; i < 5; ++i)
    c.Trace.Evenement(QStringLiteral("Ecriture :0"), Couleur::Vert);
  QTest::qWait(600);
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(s.entrees.size(), 6);
  QVERIFY(c.Trace.CheminJournal().isEmpty());
  QCOMPARE(QFileInfo(dir.filePath("profil.sh")).exists(), false);
}

#include "tst_CoeurTerminal.moc"

void TstCoeurTerminal::reponsesAutomatiques() {
  // Le serveur : chaque réponse va au client de sa demande, avec ou sans les
  // trailers de la fenêtre, marquée ; elle ne redéclenche aucune règle.
  VueTcp v;
  CoeurTcp c(EmissionServeur, v);
  std::int64_t us = 0;
  c.Trace.HorlogeUs = [&] { return us; };
  c.Reglages.AvecHexa = c.Reglages.AvecChaine = false;
  c.Reglages.Ecriture.AvecCRLF = true;
  LiaisonEssai un, deux;
  un.numero = 1;
  deux.numero = 2;
  c.PoseLiaison(un);
  c.PoseLiaison(deux);
  QVERIFY(c.Auto.Reponses.Remplace({{"#01*", "#AA", true, true, 0},
                                    {"#02*", "#BB", true, false, 0},
                                    {"*", "#CC", true, true, 0}}));
  c.Auto.Reponses.MetEnMarche(true);
  QVERIFY(c.Auto.Reponses.ChangePlafond(4));
  auto recoit = [&](std::uint64_t lien, const QByteArray &o) {
    us += 1000;
    ArriveeOctets a;
    a.Lien = lien;
    c.TraceReception(o, TexteTerminal::ReceptionOk, Couleur::Lime, a);
  };
  recoit(2, "\x01\x05");
  recoit(1, "\x02");
  QCOMPARE(deux.ecrits, QList<QByteArray>{"\xAA\r\n"});
  QCOMPARE(un.ecrits, QList<QByteArray>{"\xBB"});
  QStringList lignes;
  for (const EntreeTerminal &e : v.entrees)
    lignes.append(Texte(e));
  QCOMPARE(lignes,
           (QStringList{"2:<OK>", "3:<EMMISSION> <AUTO>", "1:<OK>", "1:<EMMISSION> <AUTO>"}));
  // Le client parti : la réponse reste dans la trace, dite non envoyée.
  c.OteLiaison(2);
  recoit(2, "\x01");
  QCOMPARE(deux.ecrits.size(), 1);
  QCOMPARE(Texte(v.entrees.last()),
           QStringLiteral("3:<EMMISSION> <AUTO> non envoyé : pas de connexion"));
  // La quatrième réponse de la seconde passe encore, la cinquième met les
  // règles en pause, en rouge ; plus rien ne répond ensuite.
  recoit(1, "\x09");
  QCOMPARE(un.ecrits.size(), 2);
  const qsizetype avant = v.entrees.size();
  recoit(1, "\x09");
  QCOMPARE(un.ecrits.size(), 2);
  QVERIFY(c.Auto.Reponses.EnPause());
  QCOMPARE(v.entrees.size(), avant + 2);
  QCOMPARE(Texte(v.entrees.last()), TextePause(4));
  QCOMPARE(v.entrees.last().Rendu.couleurEntete, Couleur::Rouge);
  us += 2000000;
  recoit(1, "\x09");
  QCOMPARE(un.ecrits.size(), 2);
}

void TstCoeurTerminal::sequenceParLeCoeur() {
  // Les trames de séquence vont à la liaison choisie ; sans elle l'étape
  // échoue avec sa raison, et le rapport arrive une fois tracé.
  VueTcp v;
  CoeurTcp c(EmissionServeur, v);
  std::int64_t us = 0;
  c.Trace.HorlogeUs = [&] { return us; };
  c.Reglages.AvecHexa = c.Reglages.AvecChaine = false;
  LiaisonEssai l;
  l.numero = 3;
  c.PoseLiaison(l);
  c.ChoisitLiaison(3);
  Sequence s;
  s.etapes = {{SorteEtape::Envoi, "#01", false, 0, 1},
              {SorteEtape::Attente, "#81", true, 200, 1},
              {SorteEtape::Envoi, "#02", false, 0, 1}};
  QVERIFY(c.Auto.Deroulement.Charge(s));
  QList<RapportSequence> rapports;
  qsizetype tracees = -1;
  c.QuandSequenceFinie = [&](const RapportSequence &r) {
    rapports.append(r);
    tracees = v.entrees.size();
  };
  c.Auto.DemarreSequence(us);
  QCOMPARE(l.ecrits, QList<QByteArray>{"\x01"});
  us += 5000;
  ArriveeOctets a;
  a.Lien = 3;
  c.TraceReception("\x81", TexteTerminal::ReceptionOk, Couleur::Lime, a);
  c.TicAutomatismes();
  QCOMPARE(l.ecrits, (QList<QByteArray>{"\x01", "\x02"}));
  QCOMPARE(rapports.size(), 1);
  QCOMPARE(rapports[0].reussies, 3);
  QCOMPARE(rapports[0].tempsUs, std::vector<std::int64_t>{5000});
  QCOMPARE(tracees, v.entrees.size());
  QCOMPARE(Texte(v.entrees.last()), rapports[0].Resume());

  // Aucun client choisi : la première étape échoue, dite par la séquence.
  c.ChoisitLiaison(CoeurTerminal::AucuneLiaison);
  c.Auto.DemarreSequence(us);
  QCOMPARE(l.ecrits.size(), 2);
  QCOMPARE(rapports.size(), 2);
  QVERIFY(rapports[1].premierEchec);
  QCOMPARE(rapports[1].premierEchec->etape, 1);
  QCOMPARE(rapports[1].premierEchec->raison, TexteTerminal::AucunClientChoisi);
}

void TstCoeurTerminal::reglesRetenuesParSorte() {
  // Des règles acceptées passent aux fenêtres neuves de la même sorte,
  // éteintes ; des règles refusées ne remplacent rien.
  QTemporaryDir dir;
  MemoireReglages m(dir.filePath(QStringLiteral("memoire.ini")));
  InstalleMemoire(&m);
  const QList<RegleReponse> regles{{"#01*", "#81", true, true, 0}};
  {
    VueTcp v;
    CoeurTcp c(EmissionClient, v);
    QVERIFY(c.PoseRegles(regles));
    QString erreur;
    QVERIFY(!c.PoseRegles({{"#ZZ", "x", true, true, 0}}, &erreur));
    QVERIFY(!erreur.isEmpty());
    QCOMPARE(c.Auto.Reponses.Regles(), regles);
  }
  VueTcp v;
  CoeurTcp client(EmissionClient, v);
  QCOMPARE(client.Auto.Reponses.Regles(), regles);
  QVERIFY(!client.Auto.Reponses.EnMarche());
  CoeurTcp serveur(EmissionServeur, v);
  QVERIFY(serveur.Auto.Reponses.Regles().isEmpty());
  InstalleMemoire(nullptr);
}
