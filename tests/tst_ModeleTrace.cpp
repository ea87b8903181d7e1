// Le modèle de la trace, sans aucune fenêtre : rendu par colonnes, bornes,
// numéros qui survivent aux chutes, recherche, copie vers un fichier.
#include "CopieTrace.h"
#include "LigneTrace.h"
#include "ModeleTrace.h"
#include "Octets.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
EntreeTrace Octets(const QString &entete, const QByteArray &o, bool hexa, bool chaine,
                   const QString &marqueur = QStringLiteral("<OK>")) {
  return EntreeOctets(entete, o, hexa, chaine, marqueur, Couleur::Lime);
}

// La couleur de chaque colonne de morceaux mis bout à bout.
QList<std::uint32_t> Couleurs(const QList<MorceauTrace> &m) {
  QList<std::uint32_t> r;
  for (const MorceauTrace &x : m)
    r.append(QList<std::uint32_t>(x.texte.size(), x.couleur));
  return r;
}

EntreeTrace Ligne(const QString &texte, std::uint32_t couleur = Couleur::Noir,
                  const QList<MorceauTrace> &suite = {}) {
  EntreeTrace e;
  e.entete = texte;
  e.couleurEntete = couleur;
  e.suite = suite;
  return e;
}

QByteArray Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstModeleTrace : public QObject {
  Q_OBJECT
private slots:
  void rendu_data();
  void rendu();
  void colonnesCommeLaLigneEntiere();
  void numerosApresLesChutes();
  void budgetComptantLesOctetsGardes();
  void lecturesDeDeuxOctetsDUneSocket();
  void recherche_data();
  void recherche();
  void balayageAuTraversDesChutes();
  void prochaineRepartDeLAutreBout();
  void uneTrameParLigne_data();
  void uneTrameParLigne();
  void lignesDuSensAPlat();
  void copieDepuisUnInstantane();
};

void TstModeleTrace::rendu_data() {
  QTest::addColumn<EntreeTrace>("entree");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QList<MorceauTrace>>("morceaux");
  QTest::newRow("hexa et caractères")
      << Octets("5:", "HELLO", true, true, "<EMISSION>") << "5: 48 45 4C 4C 4F[HELLO]<EMISSION>"
      << QList<MorceauTrace>{{"5:", Couleur::Bleu}, {" 48 45 4C 4C 4F", Couleur::Noir},
                             {"[", Couleur::Bleu},  {"HELLO", Couleur::Violet},
                             {"]", Couleur::Bleu},  {"<EMISSION>", Couleur::Lime}};
  // L'en-tête et le crochet, tous deux bleus, ne font qu'un morceau.
  QTest::newRow("caractères seuls, contrôles et Windows-1252")
      << Octets("7:", Hex("00 1F 20 7F 80 E9 FF"), false, true) << "7:[.. \u007F€éÿ]<OK>"
      << QList<MorceauTrace>{{"7:[", Couleur::Bleu},
                             {".. \u007F€éÿ", Couleur::Violet},
                             {"]", Couleur::Bleu},
                             {"<OK>", Couleur::Lime}};
  QTest::newRow("reçu comme texte, jamais balisé")
      << Octets("8:", "<b>x</b>", false, true) << "8:[<b>x</b>]<OK>"
      << QList<MorceauTrace>{{"8:[", Couleur::Bleu},
                             {"<b>x</b>", Couleur::Violet},
                             {"]", Couleur::Bleu},
                             {"<OK>", Couleur::Lime}};
  QTest::newRow("ni hexa ni caractères")
      << Octets("2:", Hex("0A FF"), false, false) << "2:<OK>"
      << QList<MorceauTrace>{{"2:", Couleur::Bleu}, {"<OK>", Couleur::Lime}};
  QTest::newRow("événement") << Ligne("Connexion client :", Couleur::Vert,
                                      {{"127.0.0.1", Couleur::Lime}})
                             << "Connexion client :127.0.0.1"
                             << QList<MorceauTrace>{{"Connexion client :", Couleur::Vert},
                                                    {"127.0.0.1", Couleur::Lime}};
  QTest::newRow("vide") << EntreeTrace{} << "" << QList<MorceauTrace>{};
}

void TstModeleTrace::rendu() {
  QFETCH(EntreeTrace, entree);
  QFETCH(QString, texte);
  QFETCH(QList<MorceauTrace>, morceaux);
  QCOMPARE(MorceauxColonnes(entree), morceaux);
  QCOMPARE(TexteEntree(entree), texte);
  QCOMPARE(LargeurEntree(entree), int(texte.size()));
}

// Chaque plage de colonnes rend exactement les mêmes caractères, dans les
// mêmes couleurs, que la ligne entière à ces colonnes.
void TstModeleTrace::colonnesCommeLaLigneEntiere() {
  QByteArray tous;
  for (int i = 0; i < 256; ++i)
    tous.append(char(i));
  const QList<EntreeTrace> entrees{
      Octets("256:", tous, true, true, "<TimeOut>"), Octets("3:", "a\rb", true, false),
      Octets("3:", "a\rb", false, true), Octets("0:", {}, true, true),
      Ligne("Erreur : ", Couleur::Rouge, {{"104", Couleur::Rouge}, {"x", Couleur::Vert}})};
  for (const EntreeTrace &e : entrees) {
    const QString ligne = TexteEntree(e);
    const QList<std::uint32_t> couleurs = Couleurs(MorceauxColonnes(e));
    const int l = LargeurEntree(e);
    for (int a = 0; a <= l + 1; a += (l > 100 ? 7 : 1))
      for (int b = a; b <= l + 2; b += (l > 100 ? 5 : 1)) {
        const QList<MorceauTrace> m = MorceauxColonnes(e, a, b);
        QCOMPARE(TexteEntree(e, a, b), ligne.mid(a, b - a));
        QCOMPARE(Couleurs(m), couleurs.mid(a, b - a));
        for (qsizetype i = 1; i < m.size(); ++i)
          QVERIFY(m[i].couleur != m[i - 1].couleur);
      }
    // Jusqu'au bout (fin négative) depuis le milieu.
    QCOMPARE(TexteEntree(e, l / 2), ligne.mid(l / 2));
  }
}

void TstModeleTrace::numerosApresLesChutes() {
  ModeleTrace t;
  t.FixeMaxLignes(3);
  for (int i = 0; i < 5; ++i)
    QCOMPARE(t.Ajoute(SorteLigne::Evenement, Ligne(QString::number(i))), std::int64_t(i));
  QCOMPARE(t.Taille(), qsizetype(3));
  QCOMPARE(t.Premier(), std::int64_t(2));
  QCOMPARE(t.Tombees(), std::int64_t(2));
  QVERIFY(!t.Ligne(1));
  QCOMPARE(TexteEntree(t.Ligne(2)->Rendu()), QStringLiteral("2"));
  QCOMPARE(t.Place(4), qsizetype(2));
  QCOMPARE(t.Place(5), qsizetype(-1));
  // Effacer ne réutilise aucun numéro.
  t.Efface();
  QVERIFY(t.Vide());
  QCOMPARE(t.Ajoute(SorteLigne::Note, Ligne("n")), std::int64_t(5));
  QCOMPARE(t.Premier(), std::int64_t(5));
  // Une note qu'on tape et qu'on reprend : ses textes d'avant ne restent pas
  // comptés.
  const qint64 avant = t.Poids();
  t.RemplaceDerniere(Ligne("nn"));
  t.RemplaceDerniere(Ligne("n"));
  QCOMPARE(t.Poids(), avant);
  QCOMPARE(TexteEntree(t.Derniere().Rendu()), QStringLiteral("n"));
  // La plus large tombée, la largeur suit.
  t.FixeMaxLignes(2);
  t.Ajoute(SorteLigne::Evenement, Ligne("une longue ligne"));
  QCOMPARE(t.LargeurMax(), 16);
  t.Ajoute(SorteLigne::Evenement, Ligne("ab"));
  t.Ajoute(SorteLigne::Evenement, Ligne("abc"));
  QCOMPARE(t.LargeurMax(), 3);
}

// Le budget compte les octets gardés et le surcoût de chaque entrée : il
// tient à la dernière entrée acceptée et fait tomber à la première de trop.
void TstModeleTrace::budgetComptantLesOctetsGardes() {
  const EntreeTrace e = Octets("16384:", QByteArray(16384, 'x'), true, true);
  // La première porte aussi les textes partagés ; chaque suivante, ses octets
  // et son enregistrement.
  qint64 premiere = 0, une = 0;
  {
    ModeleTrace m;
    m.Ajoute(SorteLigne::Octets, e);
    premiere = m.Poids();
    m.Ajoute(SorteLigne::Octets, e);
    une = m.Poids() - premiere;
  }
  QVERIFY(une >= 16384 && une < 16384 + 512);
  QVERIFY(premiere > une && premiere < une + 1024);
  ModeleTrace t;
  t.FixeBudget(premiere + 9 * une);
  for (int i = 0; i < 10; ++i)
    t.Ajoute(SorteLigne::Octets, e);
  QCOMPARE(t.Taille(), qsizetype(10));
  QCOMPARE(t.Poids(), t.Budget());
  t.Ajoute(SorteLigne::Octets, e);
  // Tombées entières jusqu'à la cible, un seizième sous le budget.
  QVERIFY(t.Poids() <= t.Cible());
  QCOMPARE(t.Taille(), qsizetype((t.Cible() - premiere) / une + 1));
  QCOMPARE(t.Premier() + t.Taille(), std::int64_t(11));
  // Une entrée plus grande que le budget reste, seule.
  t.FixeBudget(100);
  QCOMPARE(t.Taille(), qsizetype(1));
  QCOMPARE(t.Derniere().Numero, std::int64_t(10));
  QCOMPARE(t.Poids(), premiere);
  t.Efface();
  QCOMPARE(t.Poids(), 0);
}

// Une lecture de ce qui est arrivé (read(bytesAvailable())) rend le morceau
// de 16 Kio du tampon de la socket : l'entrée doit garder ses octets, pas le
// morceau, sinon le budget compte 2 là où la mémoire en tient 16 384.
void TstModeleTrace::lecturesDeDeuxOctetsDUneSocket() {
  QTcpServer serveur;
  QVERIFY(serveur.listen(QHostAddress::LocalHost));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, serveur.serverPort());
  QTRY_VERIFY(serveur.hasPendingConnections());
  QTcpSocket *envoi = serveur.nextPendingConnection();
  ModeleTrace t;
  qint64 lus = 0, tenus = 0;
  for (int i = 0; i < 300; ++i) {
    envoi->write("zz");
    envoi->flush();
    QTRY_VERIFY(client.bytesAvailable() > 0);
    const QByteArray o = client.read(client.bytesAvailable());
    lus += o.size();
    tenus = std::max<qint64>(tenus, o.capacity());
    t.Ajoute(SorteLigne::Octets, Octets(QString::number(o.size()) + ":", o, true, true));
  }
  QCOMPARE(lus, 600);
  // Ce que tient une lecture : bien plus que ses octets.
  QVERIFY(tenus > 1000);
  // Les octets gardés dans un bloc du modèle : un seul bloc de petites, et
  // un seul jeu de textes pour toutes.
  QByteArray gardes;
  for (qsizetype i = 0; i < t.Taille(); ++i)
    gardes += t.A(i).OctetsVus();
  QCOMPARE(gardes, QByteArray(lus, 'z'));
  QCOMPARE(t.Poids(), 300 * ModeleTrace::SurcoutEntree + ModeleTrace::BlocPetits +
                          2 * ModeleTrace::BlocTas +
                          ModeleTrace::PoidsDe({QString(), {{"<OK>", Couleur::Lime}}, {}}));
}

void TstModeleTrace::recherche_data() {
  QTest::addColumn<QString>("saisie");
  QTest::addColumn<bool>("hexa");
  QTest::addColumn<bool>("casse");
  QTest::addColumn<QList<Trouvaille>>("attendues");
  // Lignes : 0 "5: 48 45 4C 4C 4F[HELLO]<EMISSION>", 1 "4: 20 30 41 20[ 0A ]<OK>",
  // 2 "2: 0A 0F[..]<OK>", 3 "Connexion OK".
  QTest::newRow("texte, sans casse")
      << "ok" << false << false << QList<Trouvaille>{{1, 21, 2}, {2, 13, 2}, {3, 10, 2}};
  QTest::newRow("texte, casse") << "Ok" << false << true << QList<Trouvaille>{};
  QTest::newRow("texte dans l'hexa aussi")
      << "0A" << false << false << QList<Trouvaille>{{1, 16, 2}, {2, 3, 2}};
  // En hexa, les octets seulement : pas " 0A " reçu comme caractères.
  QTest::newRow("octets") << "0A 0F" << true << false << QList<Trouvaille>{{2, 2, 6}};
  QTest::newRow("octets collés, minuscules")
      << "0a" << true << false << QList<Trouvaille>{{2, 2, 3}};
  QTest::newRow("octets répétés") << "4C" << true << false
                                  << QList<Trouvaille>{{0, 8, 3}, {0, 11, 3}};
  QTest::newRow("hexa invalide") << "0G" << true << false << QList<Trouvaille>{};
  QTest::newRow("chiffre seul") << "0" << true << false << QList<Trouvaille>{};
}

void TstModeleTrace::recherche() {
  QFETCH(QString, saisie);
  QFETCH(bool, hexa);
  QFETCH(bool, casse);
  QFETCH(QList<Trouvaille>, attendues);
  ModeleTrace t;
  t.Ajoute(SorteLigne::Octets, Octets("5:", "HELLO", true, true, "<EMISSION>"));
  t.Ajoute(SorteLigne::Octets, Octets("4:", " 0A ", true, true));
  t.Ajoute(SorteLigne::Octets, Octets("2:", Hex("0A 0F"), true, true));
  t.Ajoute(SorteLigne::Evenement, Ligne("Connexion OK", Couleur::Vert));
  const MotifTrace m = MotifRecherche(saisie, hexa, casse);
  QCOMPARE(m.valide, !(hexa && (saisie == "0G" || saisie == "0")));
  QList<Trouvaille> toutes;
  for (qsizetype i = 0; i < t.Taille(); ++i)
    toutes += ChercheLigne(t.A(i), m);
  QCOMPARE(toutes, attendues);
  for (const Trouvaille &x : toutes) {
    const QString vu = TexteEntree(t.Ligne(x.numero)->Rendu(), x.colonne, x.colonne + x.longueur);
    QCOMPARE(vu.compare(hexa ? QString() : saisie, Qt::CaseInsensitive) == 0 || hexa, true);
  }
  BalayageTrace b;
  b.Commence(t, m);
  while (!b.Avance(t, 1'000'000'000)) {
  }
  QCOMPARE(b.Trouvees(), int(attendues.size()));
  QList<Trouvaille> envers = attendues;
  std::reverse(envers.begin(), envers.end());
  QCOMPARE(b.Gardees(), envers);
}

// Le comptage avance par tranches pendant que la trace reçoit et perd ses
// plus anciennes lignes : ni compté deux fois, ni numéro faux.
void TstModeleTrace::balayageAuTraversDesChutes() {
  ModeleTrace t;
  t.FixeMaxLignes(1000);
  for (int i = 0; i < 1000; ++i)
    t.Ajoute(SorteLigne::Octets, Octets("1:", i % 10 ? "a" : "Z", false, true));
  BalayageTrace b;
  b.Commence(t, MotifRecherche("z", false, false));
  QVERIFY(!b.Avance(t, 0)); // une ligne par tranche
  int tranches = 1;
  while (!b.Fini()) {
    // Entre deux tranches : 3 de plus à la fin, 3 de moins au début.
    for (int k = 0; k < 3; ++k)
      t.Ajoute(SorteLigne::Octets, Octets("1:", "Z", false, true));
    b.Avance(t, 0);
    ++tranches;
  }
  // Les lignes 999 à 0 moins celles tombées avant d'être parcourues.
  QVERIFY(tranches < 1000);
  for (const Trouvaille &x : b.Gardees()) {
    QVERIFY(x.numero < 1000);
    QCOMPARE(x.numero % 10, 0);
    QCOMPARE(x.colonne, 3);
  }
  QCOMPARE(b.Trouvees(), int(b.Gardees().size()));
  QCOMPARE(b.Gardees().first().numero, 990);
  QVERIFY(b.Trouvees() >= 25 && b.Trouvees() < 100);
}

void TstModeleTrace::prochaineRepartDeLAutreBout() {
  ModeleTrace t;
  for (const char *o : {"xAx", "b", "AA"})
    t.Ajoute(SorteLigne::Octets, Octets("1:", o, false, true, {}));
  const MotifTrace m = MotifRecherche("a", false, false);
  // Colonnes : "1:[xAx]" : A en 4 ; "1:[AA]" : 3 et 4.
  QCOMPARE(*Prochaine(t, m, 0, 0, false), (Trouvaille{0, 4, 1}));
  QCOMPARE(*Prochaine(t, m, 0, 5, false), (Trouvaille{2, 3, 1}));
  QCOMPARE(*Prochaine(t, m, 2, 4, false), (Trouvaille{2, 4, 1}));
  QCOMPARE(*Prochaine(t, m, 2, 5, false), (Trouvaille{0, 4, 1}));
  QCOMPARE(*Prochaine(t, m, 0, 4, true), (Trouvaille{2, 4, 1}));
  QCOMPARE(*Prochaine(t, m, 2, 4, true), (Trouvaille{2, 3, 1}));
  QVERIFY(!Prochaine(t, MotifRecherche("q", false, false), 0, 0, false));
}

void TstModeleTrace::uneTrameParLigne_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<QList<QByteArray>>("trames");
  QTest::newRow("trois trames") << QByteArray("ab\rc\rd\r")
                                << QList<QByteArray>{"ab\r", "c\r", "d\r"};
  QTest::newRow("la dernière sans fin") << QByteArray("\rab") << QList<QByteArray>{"\r", "ab"};
  QTest::newRow("aucune fin") << QByteArray("abc") << QList<QByteArray>{"abc"};
  QTest::newRow("vide") << QByteArray() << QList<QByteArray>{};
}

void TstModeleTrace::uneTrameParLigne() {
  QFETCH(QByteArray, octets);
  QFETCH(QList<QByteArray>, trames);
  QCOMPARE(CoupeTrames(octets, '\r'), trames);
}

// La copie part d'un instantané : ce qui arrive ou tombe ensuite n'y change
// rien ; en HTML, les couleurs gardées et les octets reçus échappés.
// La ligne du décodage garde son texte dans les blocs des octets : rendue
// comme ajoutée (même posée à une place impaire du bloc), cherchée comme
// texte, jamais prise pour des octets, comptée au poids de ses blocs, et
// gardée lisible par un instantané.
void TstModeleTrace::lignesDuSensAPlat() {
  ModeleTrace t;
  t.Ajoute(SorteLigne::Octets, Octets("3:", "abc", true, true)); // 3 octets : place impaire
  const QString texte = QStringLiteral("Modbus TCP transaction 0001 unité 01 lecture é 𝄞");
  t.Ajoute(SorteLigne::Sens, Ligne(texte, Couleur::Gris));
  const qint64 apres1 = t.Poids();
  t.Ajoute(SorteLigne::Sens, Ligne(QStringLiteral("x"), Couleur::Gris));
  // dans le bloc déjà ouvert : seulement le surcoût d'une entrée
  QCOMPARE(t.Poids(), apres1 + ModeleTrace::SurcoutEntree);
  const LigneTrace &l = t.A(1);
  QCOMPARE(l.Largeur, int(texte.size()));
  QVERIFY(l.OctetsVus().isEmpty());
  const EntreeTrace r = l.Rendu();
  QCOMPARE(r.entete, texte);
  QCOMPARE(r.couleurEntete, Couleur::Gris);
  QVERIFY(r.octets.isEmpty() && r.suite.isEmpty() && !r.hexa && !r.chaine && r.heure < 0);
  QCOMPARE(ChercheLigne(l, MotifRecherche(QStringLiteral("LECTURE"), false, false)),
           (QList<Trouvaille>{{1, 37, 7}}));
  // en hexadécimal, ni les octets du texte ni rien d'autre
  QVERIFY(ChercheLigne(l, MotifRecherche(QStringLiteral("4D 00"), true, false)).isEmpty());
  // La même ligne juste après : ses octets repris, rien de plus à compter.
  const qint64 avant = t.Poids();
  t.Ajoute(SorteLigne::Sens, Ligne(texte, Couleur::Gris));
  QCOMPARE(t.Derniere().Octets, l.Octets);
  QCOMPARE(t.Poids(), avant + ModeleTrace::SurcoutEntree);
  const InstantaneTrace copie = t.Instantane();
  t.Efface();
  QCOMPARE(t.Poids(), 0);
  QCOMPARE(TexteEntree(copie.lignes[1].Rendu()), texte);
  QCOMPARE(TexteEntree(copie.lignes[2].Rendu()), QStringLiteral("x"));

  // Redite sans fin au fil des blocs : chaque bloc tombe avec ses entrées,
  // un texte repris ne retient pas les blocs qui suivent le sien.
  ModeleTrace redite;
  redite.FixeMaxLignes(200);
  qint64 poidsApres1000 = 0;
  for (int i = 0; i < 20000; ++i) {
    redite.Ajoute(SorteLigne::Octets, Octets("500:", QByteArray(500, char(i)), true, false));
    redite.Ajoute(SorteLigne::Sens, Ligne(texte, Couleur::Gris));
    if (i == 1000)
      poidsApres1000 = redite.Poids();
  }
  QVERIFY2(redite.Poids() <= poidsApres1000 + 2 * ModeleTrace::BlocPetits,
           qPrintable(QStringLiteral("%1 > %2").arg(redite.Poids()).arg(poidsApres1000)));
  for (qsizetype i = 1; i < redite.Taille(); i += 2)
    QCOMPARE(TexteEntree(redite.A(i).Rendu()), texte);
}

void TstModeleTrace::copieDepuisUnInstantane() {
  QTemporaryDir dossier;
  for (bool html : {false, true}) {
    ModeleTrace t;
    t.FixeMaxLignes(2);
    t.Ajoute(SorteLigne::Octets, Octets("4:", "<b>&", false, true));
    t.Ajoute(SorteLigne::Evenement, Ligne("Connexion OK", Couleur::Vert));
    const QString chemin = dossier.filePath(html ? "t.html" : "t.txt");
    CopieTrace c(t.Instantane(), chemin, html);
    t.Ajoute(SorteLigne::Evenement, Ligne("après"));
    QTRY_VERIFY(c.Finie());
    QVERIFY(c.Ok());
    const QByteArray f = Contenu(chemin);
    QVERIFY(!f.contains("après"));
    if (html) {
      QVERIFY(f.startsWith("<!DOCTYPE html>"));
      QVERIFY(f.contains("<span style=\"color:#800080\">&lt;b&gt;&amp;</span>"));
    } else {
      QByteArray attendu("4:[<b>&]<OK>\nConnexion OK\n");
#ifdef Q_OS_WIN
      // En mode texte, Windows écrit ses propres fins de ligne.
      attendu.replace("\n", "\r\n");
#endif
      QCOMPARE(f, attendu);
    }
  }
  CopieTrace echec(InstantaneTrace(), dossier.filePath("absent/t.txt"), false);
  QTRY_VERIFY(echec.Finie());
  QVERIFY(!echec.Ok());
  QVERIFY(!echec.Erreur().isEmpty());
#ifndef Q_OS_WIN
  // Un tube bloquerait le fil de la copie : refusé avant d'être ouvert.
  const QString tube = dossier.filePath("tube");
  QCOMPARE(::mkfifo(QFile::encodeName(tube).constData(), 0600), 0);
  CopieTrace refus(InstantaneTrace(), tube, false);
  QTRY_VERIFY(refus.Finie());
  QVERIFY(!refus.Ok());
  QVERIFY2(refus.Erreur().contains(QLatin1String("FIFO")), qPrintable(refus.Erreur()));
#endif
}

QTEST_GUILESS_MAIN(TstModeleTrace)
#include "tst_ModeleTrace.moc"
