#include "Repetition.h"

#include <QtTest>

namespace {
// Fait tourner l'envoi répété avec un tick toutes les 10 ms de 0 à fin ; la
// voie est prise pendant dureeEchange ms après chaque envoi. Rend les
// instants des envois.
QList<qint64> Deroule(RepetitionEnvoi &r, qint64 periode, qint64 fin, qint64 dureeEchange) {
  QList<qint64> envois;
  r.Demarre(periode, 0);
  qint64 libreA = 0;
  for (qint64 t = 0; t <= fin; t += 10)
    if (r.Tick(t, t >= libreA)) {
      envois << t;
      libreA = t + dureeEchange;
    }
  return envois;
}
} // namespace

class TstRepetition : public QObject {
  Q_OBJECT
private slots:
  void periodes_data();
  void periodes();
  void cadence_data();
  void cadence();
  void tickEnRetardSansRafale();
  void arrets();
  void reconnexion();
};

void TstRepetition::periodes_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<bool>("valide");
  QTest::newRow("9") << qint64(9) << false;
  QTest::newRow("10") << qint64(10) << true;
  QTest::newRow("1 h") << qint64(3600000) << true;
  QTest::newRow("1 h + 1") << qint64(3600001) << false;
  QTest::newRow("0") << qint64(0) << false;
  QTest::newRow("négative") << qint64(-500) << false;
}

void TstRepetition::periodes() {
  QFETCH(qint64, ms);
  QFETCH(bool, valide);
  RepetitionEnvoi r;
  QCOMPARE(r.Demarre(ms, 1000), valide);
  QCOMPARE(r.Actif(), valide);
  QCOMPARE(r.DerniereRaison(), valide ? RaisonArret::Aucune : RaisonArret::Periode);
  QCOMPARE(r.Tick(1000, true), valide);
}

void TstRepetition::cadence_data() {
  QTest::addColumn<qint64>("periode");
  QTest::addColumn<qint64>("echange");
  QTest::addColumn<QList<qint64>>("envois");
  QTest::addColumn<quint64>("manquees");
  QTest::newRow("échange court") << qint64(500) << qint64(30)
                                 << QList<qint64>{0, 500, 1000, 1500, 2000} << quint64(0);
  // 100 ms de période, 250 ms d'échange : chaque envoi part au premier tick
  // libre, jamais pendant l'échange.
  QTest::newRow("échange plus long que la période")
      << qint64(100) << qint64(250) << QList<qint64>{0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000}
      << quint64(12);
  QTest::newRow("10 ms") << qint64(10) << qint64(0) << [] {
    QList<qint64> l;
    for (qint64 t = 0; t <= 2000; t += 10)
      l << t;
    return l;
  }() << quint64(0);
}

void TstRepetition::cadence() {
  QFETCH(qint64, periode);
  QFETCH(qint64, echange);
  QFETCH(QList<qint64>, envois);
  QFETCH(quint64, manquees);
  RepetitionEnvoi r;
  QCOMPARE(Deroule(r, periode, 2000, echange), envois);
  QCOMPARE(r.Envoyes(), quint64(envois.size()));
  QCOMPARE(r.Manquees(), manquees);
  // Chaque point de la grille passé est soit envoyé, soit compté manqué.
  QCOMPARE(r.Envoyes() + r.Manquees(), quint64(2000 / periode + 1));
}

void TstRepetition::tickEnRetardSansRafale() {
  // L'interface a gelé une seconde : un envoi, puis la grille reprend.
  RepetitionEnvoi r;
  r.Demarre(100, 0);
  QVERIFY(r.Tick(0, true));
  QVERIFY(r.Tick(1050, true));
  QVERIFY(!r.Tick(1060, true));
  QCOMPARE(r.Echeance(), qint64(1100));
  QCOMPARE(r.Manquees(), quint64(9));
  QVERIFY(!r.Tick(1099, true));
  QVERIFY(r.Tick(1100, true));
  QCOMPARE(r.Envoyes(), quint64(3));
}

void TstRepetition::arrets() {
  const RaisonArret raisons[] = {RaisonArret::Utilisateur, RaisonArret::Erreur,
                                 RaisonArret::Reglages, RaisonArret::Fermeture};
  for (RaisonArret raison : raisons) {
    RepetitionEnvoi r;
    r.Demarre(10, 0);
    QVERIFY(r.Tick(0, true));
    r.Arrete(raison);
    QVERIFY(!r.Actif());
    QVERIFY(!r.Tick(1000, true));
    QCOMPARE(r.Envoyes(), quint64(1));
    // Un second arrêt ne change pas la raison du premier.
    r.Arrete(RaisonArret::Utilisateur);
    QCOMPARE(r.DerniereRaison(), raison);
    // Redémarrer remet le compte à zéro.
    QVERIFY(r.Demarre(10, 5000));
    QCOMPARE(r.Envoyes(), quint64(0));
    QVERIFY(!r.Tick(4999, true));
    QVERIFY(r.Tick(5000, true));
  }
}

void TstRepetition::reconnexion() {
  AttenteReconnexion a;
  QList<int> delais;
  for (int i = 0; i < 8; ++i)
    delais << a.Suivante();
  QCOMPARE(delais, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  QCOMPARE(a.Tentatives(), 8);
  // Des heures de serveur absent : on reste à 30 s, sans débordement.
  for (int i = 0; i < 100000; ++i)
    a.Suivante();
  QCOMPARE(a.Suivante(), 30000);
  a.Reussie();
  QCOMPARE(a.Suivante(), 1000);
}

QTEST_APPLESS_MAIN(TstRepetition)
#include "tst_Repetition.moc"
