// Le cœur commun des fenêtres terminal : l'émission des trois sortes de
// fenêtres, les entrées de trace, les étapes des fenêtres TCP.
#include "COMDRV2.h"
#include "CarteReglages.h"
#include "CoeurTcp.h"
#include "Enregistreur.h"
#include "Octets.h"

#include <QtTest>

namespace {
struct Sortie : SortieTrace {
  QList<EntreeTerminal> entrees;
  void AfficheEntree(const EntreeTerminal &e) override { entrees.append(e); }
};

QString Texte(const EntreeTerminal &e) {
  QString t = e.Rendu.entete;
  for (const MorceauTrace &m : e.Rendu.suite)
    t += m.texte;
  return t;
}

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
  void etapesTcp_data();
  void etapesTcp();
  void carteAllerRetour_data();
  void carteAllerRetour();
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
  c.Reglages.AvecHexa = true;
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
#include "tst_CoeurTerminal.moc"
