#include "Octets.h"
#include "VueTrace.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {
// Couleur du caractère à la position donnée du document.
std::uint32_t CouleurA(const QPlainTextEdit &v, int position) {
  QTextCursor c(v.document());
  c.setPosition(position + 1);
  return c.charFormat().foreground().color().rgb() & 0xFFFFFF;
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

QTEST_MAIN(TstVueTrace)
#include "tst_VueTrace.moc"
