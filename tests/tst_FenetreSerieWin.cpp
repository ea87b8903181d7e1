// L'application sous Windows, de bout en bout : le cadre, le dialogue des
// réglages qui liste les ports COM du système, une fenêtre série sur COM5
// (sous Wine, un pseudo-terminal), une trame qui part et la réponse du pair
// tracée. MARVESTO_CAPTURE donne un fichier où garder l'image de l'écran.
#include "CHILDWIN.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenetreSerie.h"
#include "PairPortsWin.h"
#include "Principa.h"
#include "USelCom.h"
#include "VueTrace.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

class TstFenetreSerieWin : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void echange();

private:
  PairPorts pair;
};

void TstFenetreSerieWin::initTestCase() {
  if (!PairPorts::Present())
    QSKIP("pas de pair pour les ports COM (scripts/windows/test.sh le lance)");
  QVERIFY2(pair.Connecte(), "le pair des ports COM ne répond pas");
  DemarreApplication();
  FenPrinc->resize(1020, 640);
  FenPrinc->move(0, 0);
}

void TstFenetreSerieWin::cleanupTestCase() {
  if (FenPrinc)
    ArreteApplication();
}

void TstFenetreSerieWin::echange() {
  const QString com5 = QStringLiteral("\\\\.\\COM5");
  QStringList liste;
  QPointer<TMDIChild> f = OuvreFenetreSerie(com5, {}, true, [&](TFenSelCom &d) {
    for (int i = 0; i < d.SelPort->count(); ++i)
      liste.append(d.SelPort->itemText(i));
    d.SelTimeOut->setValue(1000);
    d.SelTempsReponse->setChecked(true);
  });
  QVERIFY(f);
  // Les ports déclarés : les deux reliés, libres.
  QVERIFY2(liste.contains(com5), qPrintable(liste.join(QLatin1Char('|'))));
  QVERIFY(liste.contains(QStringLiteral("\\\\.\\COM6")));
  QCOMPARE(Voies[f->Voie].NomPort, com5);

  f->eEcritText->setPlainText(QStringLiteral("#02STATUS#03"));
  f->btnEcrire->click();
  QByteArray recu;
  QTRY_VERIFY_WITH_TIMEOUT((recu += pair.Recu(0)).size() >= 8, 5000);
  QCOMPARE(recu, QByteArray("\x02STATUS\x03"));

  // La réponse du pair : dix octets, la longueur attendue.
  QVERIFY(pair.Ecrit(0, QByteArray("\x06OK 12.5\r\n")));
  QTRY_VERIFY_WITH_TIMEOUT(f->Affiche->toPlainText().contains(QStringLiteral("<EMISSION>")) &&
                               f->Affiche->toPlainText().contains(QStringLiteral("10/10:")),
                           5000);
  const QStringList lignes = f->Affiche->toPlainText().split(QLatin1Char('\n'));
  const QString reponse = lignes.filter(QStringLiteral("10/10:")).value(0);
  QVERIFY2(reponse.startsWith(QStringLiteral("10/10: 06 4F 4B 20 31 32 2E 35 0D 0A")),
           qPrintable(reponse));

  // Une réponse plus courte que la longueur attendue, 30 ms après la trame :
  // tracée au time-out, mais son temps est celui de son dernier octet.
  QCOMPARE(pair.Commande("R 0 30 " + QByteArray("\x06OK\r\n").toHex()), QByteArray("OK"));
  f->btnEcrire->click();
  const auto courte = [&] {
    return f->Affiche->toPlainText().split(QLatin1Char('\n')).filter(QStringLiteral("5/10:"));
  };
  QTRY_VERIFY_WITH_TIMEOUT(!courte().isEmpty(), 5000);
  const QString ligne = courte().value(0);
  const qsizetype plus = ligne.lastIndexOf(QStringLiteral(" +"));
  const qsizetype ms = ligne.indexOf(QStringLiteral(" ms"), plus);
  QVERIFY2(plus > 0 && ms > plus, qPrintable(ligne));
  bool ok = false;
  const double temps = ligne.mid(plus + 2, ms - plus - 2).toDouble(&ok);
  qInfo() << "réponse courte :" << ligne;
  QVERIFY2(ok && temps >= 15 && temps < 300, qPrintable(ligne));

  const QString capture = qEnvironmentVariable("MARVESTO_CAPTURE");
  if (!capture.isEmpty()) {
    QTest::qWait(300);
    QVERIFY(FenPrinc->screen()->grabWindow(FenPrinc->winId()).save(capture));
  }
  f->parentWidget()->close();
  QTRY_VERIFY(!f);
}

QTEST_MAIN(TstFenetreSerieWin)
#include "tst_FenetreSerieWin.moc"
