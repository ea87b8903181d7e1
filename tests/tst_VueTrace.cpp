#include "Enregistreur.h"
#include "Octets.h"
#include "VueTrace.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {
// Couleur du caractère à la position donnée du document.
std::uint32_t CouleurA(const QPlainTextEdit &v, int position) {
  QTextCursor c(v.document());
  c.setPosition(position + 1);
  return c.charFormat().foreground().color().rgb() & 0xFFFFFF;
}

// Une trace où l'hexadécimal et les caractères se ressemblent.
void Remplit(TVueTrace &v) {
  v.Ajoute(EntreeOctets(QStringLiteral("5:"), "HELLO", true, true, QStringLiteral("<EMISSION>"),
                        Couleur::Gris));
  v.Ajoute(EntreeOctets(QStringLiteral("4:"), " 0A ", true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.Ajoute(EntreeOctets(QStringLiteral("2:"), Hex("0A 0F"), true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.AjouteLigne(QStringLiteral("Connexion OK"), Couleur::Vert);
  v.TermineLot();
}

QByteArray Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TstVueTrace : public QObject {
  Q_OBJECT
private slots:
  void enteteToujoursEnFin();
  void deuxPointsAuPointDInsertion();
  void couleursDUneEmission();
  void octetsRecusCommeTexte();
  void lignesAnciennesTombent();
  void longuesLignesBorneesParLeBudget();
  void entreesEntieresHorsBudget_data();
  void entreesEntieresHorsBudget();
  void suitLaFinSansPartirADroite();
  void recherche_data();
  void recherche();
  void rechercheBorneeFigeLaVue();
  void enregistre_data();
  void enregistre();
  void enregistreImpossible();
  void copieHexa();
  void efface();
};

void TstVueTrace::enteteToujoursEnFin() {
  TVueTrace v;
  QCOMPARE(v.objectName(), QStringLiteral("Affiche"));
  QVERIFY(!v.isReadOnly());
  v.AjouteLigne(QStringLiteral("1:"), Couleur::Bleu);
  v.Insere(QStringLiteral("<OK>"), Couleur::Lime);
  // l'utilisateur remet le point d'insertion au début, entre deux passages
  v.TermineLot();
  QTextCursor c = v.textCursor();
  c.setPosition(0);
  v.setTextCursor(c);
  v.Ajoute(
      EntreeOctets(QStringLiteral("2:"), "AB", true, false, QStringLiteral("<OK>"), Couleur::Lime));
  QCOMPARE(v.toPlainText(), QStringLiteral("1:<OK>\n2: 41 42<OK>"));
  QCOMPARE(v.PointInsertion().position(), v.document()->characterCount() - 1);
  v.TermineLot();
  QCOMPARE(v.textCursor().position(), v.document()->characterCount() - 1);
}

void TstVueTrace::deuxPointsAuPointDInsertion() {
  TVueTrace v;
  v.InsereCouleurCourante(QStringLiteral(":"));
  v.Ajoute(EntreeOctets(QStringLiteral("3:"), "abc", false, true, QStringLiteral("<EMISSION>"),
                        Couleur::Gris));
  QCOMPARE(v.toPlainText(), QStringLiteral(":\n3:[abc]<EMISSION>"));
  QCOMPARE(v.document()->blockCount(), 2);
  // inséré au milieu d'une ligne déplacée par l'utilisateur
  v.TermineLot();
  QTextCursor c = v.textCursor();
  c.setPosition(1);
  v.setTextCursor(c);
  v.InsereCouleurCourante(QStringLiteral(":"));
  QCOMPARE(v.document()->firstBlock().text(), QStringLiteral("::"));
  // une sélection de l'utilisateur n'est pas remplacée par ce qui arrive
  v.TermineLot();
  c.setPosition(0);
  c.setPosition(2, QTextCursor::KeepAnchor);
  v.setTextCursor(c);
  v.Insere(QStringLiteral("<OK>"), Couleur::Lime);
  QCOMPARE(v.document()->firstBlock().text(), QStringLiteral("::<OK>"));
}

void TstVueTrace::couleursDUneEmission() {
  TVueTrace v;
  v.Ajoute(EntreeOctets(QStringLiteral("5:"), "HELLO", true, true, QStringLiteral("<EMISSION>"),
                        Couleur::Gris));
  const QString texte = v.toPlainText();
  QCOMPARE(texte, QStringLiteral("5: 48 45 4C 4C 4F[HELLO]<EMISSION>"));
  QCOMPARE(CouleurA(v, 0), Couleur::Bleu); // 5
  QCOMPARE(CouleurA(v, 1), Couleur::Bleu); // :
  QCOMPARE(CouleurA(v, 3), Couleur::Noir); // 4 de 48
  QCOMPARE(CouleurA(v, int(texte.indexOf('['))), Couleur::Bleu);
  QCOMPARE(CouleurA(v, int(texte.indexOf('H', 3))), Couleur::Violet);
  QCOMPARE(CouleurA(v, int(texte.indexOf(']'))), Couleur::Bleu);
  QCOMPARE(CouleurA(v, int(texte.indexOf('<'))), Couleur::Gris);
}

void TstVueTrace::octetsRecusCommeTexte() {
  TVueTrace v;
  v.Ajoute(EntreeOctets(QStringLiteral("8:"), "<b>x</b>", false, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  QCOMPARE(v.toPlainText(), QStringLiteral("8:[<b>x</b>]<OK>"));
  TVueTrace w;
  w.AfficheOctets(Hex("00 1F 20 7F 80 E9 FF"), false, true);
  QCOMPARE(w.toPlainText(), QStringLiteral("[.. \u007F€éÿ]"));
}

void TstVueTrace::lignesAnciennesTombent() {
  TVueTrace v;
  for (int i = 0; i < TVueTrace::MaxLignes + 10; ++i)
    v.AjouteLigne(QString::number(i), Couleur::Bleu);
  QCoreApplication::processEvents(); // fin du lot : les lignes en trop tombent
  QCOMPARE(v.document()->blockCount(), TVueTrace::MaxLignes);
  QCOMPARE(v.document()->lastBlock().text(), QString::number(TVueTrace::MaxLignes + 9));
  QCOMPARE(v.document()->firstBlock().text(), QStringLiteral("10"));
}

void TstVueTrace::longuesLignesBorneesParLeBudget() {
  // Réceptions de 16 Kio en hexa et caractères : 65 548 caractères chacune.
  TVueTrace v;
  QByteArray octets(16384, '\0');
  for (int i = 0; i < octets.size(); ++i)
    octets[i] = char(i);
  const int total = 600;
  QString derniere;
  for (int i = 0; i < total; ++i) {
    const EntreeTrace e = EntreeOctets(QStringLiteral("%1:").arg(i), octets, true, true,
                                       QStringLiteral("<OK>"), Couleur::Lime);
    v.Ajoute(e);
    if (i % 50 == 49)
      QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  const QTextDocument *doc = v.document();
  QVERIFY(v.Poids() <= TVueTrace::BudgetDefaut);
  // séparateur compris ; les octets gardés pèsent un caractère chacun
  const qint64 poidsEntree = doc->lastBlock().length() + octets.size();
  const int gardees = doc->blockCount();
  QCOMPARE(v.Poids(), gardees * poidsEntree);
  // rien de perdu avant la règle : une entrée de plus passait la cible
  QVERIFY((gardees + 1) * poidsEntree > v.Cible());
  // tombées entières : la première gardée commence par son en-tête
  QVERIFY(doc->firstBlock().text().startsWith(QStringLiteral("%1: 00 01").arg(total - gardees)));
  QCOMPARE(doc->firstBlock().length(), doc->lastBlock().length());
  // les octets gardés suivent leur bloc
  QCOMPARE(TVueTrace::OctetsDe(doc->firstBlock()), octets);
  QVERIFY(doc->lastBlock().text().startsWith(QStringLiteral("%1: 00 01").arg(total - 1)));
  QVERIFY(doc->lastBlock().text().endsWith(QStringLiteral("]<OK>")));
  QCOMPARE(v.PointInsertion().position(), doc->characterCount() - 1);
}

void TstVueTrace::entreesEntieresHorsBudget_data() {
  QTest::addColumn<qint64>("budget");
  QTest::addColumn<QString>("premiere");
  QTest::addColumn<int>("lignes");
  // dix lignes de 8 caractères, 9 avec leur fin de ligne : 90 en tout
  QTest::newRow("au budget") << qint64(90) << QStringLiteral("ligne 00") << 10;
  QTest::newRow("un caractere de trop") << qint64(89) << QStringLiteral("ligne 01") << 9;
  // sous la cible, un seizième sous le budget : pas une chute à chaque lot
  QTest::newRow("marge sous le budget") << qint64(81) << QStringLiteral("ligne 02") << 8;
  QTest::newRow("deux lignes") << qint64(20) << QStringLiteral("ligne 08") << 2;
  QTest::newRow("derniere plus grosse que le budget")
      << qint64(3) << QStringLiteral("ligne 09") << 1;
}

void TstVueTrace::entreesEntieresHorsBudget() {
  QFETCH(qint64, budget);
  QFETCH(QString, premiere);
  QFETCH(int, lignes);
  TVueTrace v;
  v.FixeBudget(budget);
  for (int i = 0; i < 10; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1").arg(i, 2, 10, QLatin1Char('0')), Couleur::Vert);
  v.TermineLot();
  QCOMPARE(v.document()->blockCount(), lignes);
  QCOMPARE(v.document()->firstBlock().text(), premiere);
  QCOMPARE(v.document()->lastBlock().text(), QStringLiteral("ligne 09"));
  // la suite d'une entrée continue la dernière ligne, sans rien perdre
  v.Insere(QStringLiteral("<OK>"), Couleur::Lime);
  v.TermineLot();
  QCOMPARE(v.document()->lastBlock().text(), QStringLiteral("ligne 09<OK>"));
}

void TstVueTrace::suitLaFinSansPartirADroite() {
  TVueTrace v;
  v.resize(400, 200);
  v.show();
  for (int i = 0; i < 50; ++i)
    v.Ajoute(EntreeOctets(QStringLiteral("1400:"), QByteArray(1400, 'x'), true, true,
                          QStringLiteral("<OK>"), Couleur::Lime));
  QCoreApplication::processEvents();
  QVERIFY(v.verticalScrollBar()->maximum() > 0);
  QCOMPARE(v.verticalScrollBar()->value(), v.verticalScrollBar()->maximum());
  QCOMPARE(v.horizontalScrollBar()->value(), 0);
  QCOMPARE(v.textCursor().position(), v.document()->characterCount() - 1);
}

void TstVueTrace::recherche_data() {
  QTest::addColumn<QString>("motif");
  QTest::addColumn<bool>("hexa");
  QTest::addColumn<bool>("casse");
  QTest::addColumn<int>("trouvees");
  QTest::addColumn<QString>("choisie"); // texte de la première sélectionnée
  QTest::newRow("texte sans casse") << "hello" << false << false << 1 << "HELLO";
  QTest::newRow("texte casse respectee") << "hello" << false << true << 0 << "";
  QTest::newRow("texte dans hexa et caracteres") << "0A" << false << false << 2 << "0A";
  // seul le rendu des octets compte : les caractères " 0A " n'y sont pas
  QTest::newRow("hexa espace") << "0A 0F" << true << false << 1 << " 0A 0F";
  QTest::newRow("hexa colle minuscule") << "0a0f" << true << false << 1 << " 0A 0F";
  QTest::newRow("hexa un octet") << "0A" << true << false << 1 << " 0A";
  QTest::newRow("hexa sur deux octets") << "4C 4F" << true << false << 1 << " 4C 4F";
  QTest::newRow("hexa incorrect") << "0G" << true << false << 0 << "";
  QTest::newRow("hexa impair") << "0A0" << true << false << 0 << "";
}

void TstVueTrace::recherche() {
  QFETCH(QString, motif);
  QFETCH(bool, hexa);
  QFETCH(bool, casse);
  QFETCH(int, trouvees);
  QFETCH(QString, choisie);
  TVueTrace v;
  Remplit(v);
  v.OuvreRecherche();
  v.Cherche(motif, hexa, casse);
  QTRY_VERIFY(v.ComptageFini());
  QCOMPARE(v.Trouvees(), trouvees);
  QCOMPARE(v.extraSelections().size(), trouvees);
  QCOMPARE(v.Suivante(), trouvees > 0);
  QCOMPARE(v.textCursor().selectedText(), choisie);
  if (hexa && trouvees == 0 && !motif.isEmpty())
    QVERIFY(v.findChild<QLabel *>(QStringLiteral("CompteRecherche"))->text().contains("0A 0F"));
}

void TstVueTrace::rechercheBorneeFigeLaVue() {
  TVueTrace v;
  v.resize(500, 300);
  v.show();
  const int total = TVueTrace::MaxSurlignees + 200;
  for (int i = 0; i < total; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1 x").arg(i), Couleur::Vert);
  v.TermineLot();
  v.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&v));
  QTest::keyClick(&v, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(v.RechercheOuverte());
  auto *champ = v.findChild<QLineEdit *>(QStringLiteral("ChampRecherche"));
  QVERIFY(champ->hasFocus());
  QTest::keyClicks(champ, QStringLiteral(" X"));
  QTRY_VERIFY(v.ComptageFini());
  QCOMPARE(v.Trouvees(), total);
  // surlignage borné : les plus récentes
  QCOMPARE(v.extraSelections().size(), TVueTrace::MaxSurlignees);
  QCOMPARE(v.extraSelections().last().cursor.block().text(), QStringLiteral("ligne 200 x"));
  QVERIFY(v.findChild<QLabel *>(QStringLiteral("CompteRecherche"))->text().contains("1000"));
  // depuis la fin, la suivante repart du début ; la précédente revient à la dernière
  QTest::keyClick(champ, Qt::Key_Return);
  QCOMPARE(v.textCursor().block().text(), QStringLiteral("ligne 0 x"));
  QTest::keyClick(champ, Qt::Key_Return, Qt::ShiftModifier);
  QCOMPARE(v.textCursor().block().text(), QStringLiteral("ligne %1 x").arg(total - 1));
  QTest::keyClick(champ, Qt::Key_Return, Qt::ShiftModifier);
  const int choisie = v.textCursor().blockNumber();
  // ce qui arrive pendant la recherche ne déplace ni la sélection ni la vue
  const int defilement = v.verticalScrollBar()->value();
  v.Ajoute(
      EntreeOctets(QStringLiteral("1:"), "x", true, true, QStringLiteral("<OK>"), Couleur::Lime));
  v.Insere(QStringLiteral("!"), Couleur::Rouge);
  QCoreApplication::processEvents();
  QCOMPARE(v.textCursor().blockNumber(), choisie);
  QCOMPARE(v.textCursor().selectedText(), QStringLiteral(" x"));
  QCOMPARE(v.verticalScrollBar()->value(), defilement);
  QCOMPARE(v.document()->lastBlock().text(), QStringLiteral("1: 78[x]<OK>!"));
  // fermée, la vue revient au point d'insertion, en fin de trace
  QTest::keyClick(champ, Qt::Key_Escape);
  QVERIFY(!v.RechercheOuverte());
  QVERIFY(v.extraSelections().isEmpty());
  QCOMPARE(v.textCursor().position(), v.document()->characterCount() - 1);
  QCOMPARE(v.verticalScrollBar()->value(), v.verticalScrollBar()->maximum());
}

void TstVueTrace::enregistre_data() {
  QTest::addColumn<bool>("html");
  QTest::newRow("texte") << false;
  QTest::newRow("html") << true;
}

void TstVueTrace::enregistre() {
  QFETCH(bool, html);
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("trace"));
  TVueTrace v;
  v.Ajoute(EntreeOctets(QStringLiteral("11:"), "<b>x</b>&\"", false, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  for (int i = 0; i < 3000; ++i)
    v.AjouteLigne(QStringLiteral("ligne %1").arg(i), Couleur::Vert);
  v.TermineLot();
  const QString avant = v.toPlainText();
  // un budget que la suite dépasse : rien de ce qui reste à copier ne tombe
  v.FixeBudget(v.Poids() + 10);
  QSignalSpy fini(&v, &TVueTrace::EnregistrementFini);
  QVERIFY(v.Enregistre(chemin, html));
  QVERIFY(!v.Enregistre(chemin, html)); // une à la fois
  v.AjouteLigne(QStringLiteral("arrivee pendant la copie"), Couleur::Vert);
  v.TermineLot();
  QCOMPARE(v.document()->firstBlock().text(), QStringLiteral("11:[<b>x</b>&\"]<OK>"));
  QTRY_COMPARE(fini.count(), 1);
  QCOMPARE(fini.at(0).at(0).toBool(), true);
  QVERIFY(!v.EnregistrementEnCours());
  const QString ecrit = QString::fromUtf8(Contenu(chemin));
  if (!html) {
    QString attendu = avant + QLatin1Char('\n');
#ifdef Q_OS_WIN
    // En mode texte, Windows écrit ses propres fins de ligne.
    attendu.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
    QCOMPARE(ecrit, attendu);
  } else {
    // le texte reçu est échappé, jamais pris pour du balisage
    QVERIFY(ecrit.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(ecrit.contains(
        QStringLiteral("<span style=\"color:#800080\">&lt;b&gt;x&lt;/b&gt;&amp;&quot;</span>")));
    QVERIFY(!ecrit.contains(QStringLiteral("<b>")));
    QVERIFY(ecrit.contains(QStringLiteral("<span style=\"color:#008000\">ligne 2999</span>\n")));
    QVERIFY(ecrit.endsWith(QStringLiteral("</pre></body></html>\n")));
  }
  QVERIFY(!ecrit.contains(QStringLiteral("arrivee pendant")));
  // copie finie, la règle de chute reprend
  QTRY_VERIFY(v.document()->firstBlock().text().startsWith(QStringLiteral("ligne")));
}

void TstVueTrace::enregistreImpossible() {
  EnregistreurBoites boites;
  QTemporaryDir dossier;
  TVueTrace v;
  v.AjouteLigne(QStringLiteral("a"), Couleur::Vert);
  QSignalSpy fini(&v, &TVueTrace::EnregistrementFini);
  QVERIFY(v.Enregistre(dossier.filePath(QStringLiteral("absent/trace.txt")), false));
  QTRY_COMPARE(fini.count(), 1);
  QCOMPARE(fini.at(0).at(0).toBool(), false);
  QCOMPARE(boites.boites.size(), 1);
  QVERIFY(
      boites.boites.at(0).texte.startsWith(QStringLiteral("Impossible d'enregistrer la trace")));
  QVERIFY(!v.EnregistrementEnCours());
}

void TstVueTrace::copieHexa() {
  TVueTrace v;
  // octets gardés même quand la trace ne les montre pas en hexadécimal
  v.Ajoute(EntreeOctets(QStringLiteral("4:"), Hex("00 01 41 42"), false, true,
                        QStringLiteral("<OK>"), Couleur::Lime));
  v.AjouteLigne(QStringLiteral("Connexion OK"), Couleur::Vert);
  v.Ajoute(EntreeOctets(QStringLiteral("2:"), Hex("0A FF"), false, false, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.Ajoute(EntreeOctets(QStringLiteral("1:"), Hex("7E"), true, true, QStringLiteral("<OK>"),
                        Couleur::Lime));
  v.TermineLot();
  QTextCursor c(v.document());
  // du milieu de la première au début de la dernière : la dernière n'en est pas
  c.setPosition(2);
  c.setPosition(v.document()->lastBlock().position(), QTextCursor::KeepAnchor);
  v.setTextCursor(c);
  QCOMPARE(v.HexaSelection(), QStringLiteral("00 01 41 42\n0A FF"));
  // sans sélection : l'entrée du curseur
  c.setPosition(v.document()->lastBlock().position() + 1);
  v.setTextCursor(c);
  QCOMPARE(v.HexaSelection(), QStringLiteral("7E"));
  c.setPosition(v.document()->findBlockByNumber(1).position());
  v.setTextCursor(c);
  QCOMPARE(v.HexaSelection(), QString());
}

void TstVueTrace::efface() {
  TVueTrace v;
  Remplit(v);
  QVERIFY(v.Poids() > v.document()->characterCount());
  v.Efface();
  QVERIFY(v.document()->isEmpty());
  // les octets gardés sont rendus avec leurs blocs
  QCOMPARE(v.Poids(), qint64(v.document()->characterCount()));
  QVERIFY(!v.document()->isUndoRedoEnabled());
  v.Ajoute(
      EntreeOctets(QStringLiteral("1:"), "A", true, false, QStringLiteral("<OK>"), Couleur::Lime));
  v.TermineLot();
  QCOMPARE(v.toPlainText(), QStringLiteral("1: 41<OK>"));
}

QTEST_MAIN(TstVueTrace)
#include "tst_VueTrace.moc"
