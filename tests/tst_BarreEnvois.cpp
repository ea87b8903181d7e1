#include "BarreEnvois.h"
#include "Enregistreur.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>

// La barre seule, sans fenêtre ni cœur : elle lit le texte à envoyer et dit
// par signal ce qu'on lui demande.
class TstBarreEnvois : public QObject {
  Q_OBJECT
private slots:
  void tramesEnvoyeesParSignal();
  void repetitionDemandee();
  void compteEtManquees_data();
  void compteEtManquees();
};

namespace {
struct Source : SourceEnvois {
  QString texte;
  QString TexteEnvoi() const override { return texte; }
};
} // namespace

void TstBarreEnvois::tramesEnvoyeesParSignal() {
  EnregistreurBoites boites;
  Source s;
  QWidget fenetre;
  TBarreEnvois b(s, &fenetre, &fenetre);
  QSignalSpy envois(&b, &TBarreEnvois::EnvoiDemande);
  s.texte = QStringLiteral("#01#03");
  QVERIFY(b.AjouteTrame(QStringLiteral("lecture")));
  s.texte = QStringLiteral("ABC");
  QVERIFY(b.AjouteTrame(QStringLiteral("texte")));
  // Un clic sur le bouton, puis F2 sur la fenêtre : le texte de la trame.
  b.BarreTrames->actions().first()->trigger();
  fenetre.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fenetre));
  QTest::keyClick(&fenetre, Qt::Key_F2);
  QTest::keyClick(&fenetre, Qt::Key_F3); // pas de troisième trame : rien
  QCOMPARE(envois.size(), 2);
  QCOMPARE(envois[0][0].toString(), QStringLiteral("#01#03"));
  QCOMPARE(envois[1][0].toString(), QStringLiteral("ABC"));
  QVERIFY(boites.boites.isEmpty());
}

void TstBarreEnvois::repetitionDemandee() {
  Source s;
  TBarreEnvois b(s, nullptr, nullptr);
  QSignalSpy demandes(&b, &TBarreEnvois::RepetitionDemandee);
  b.PosePeriode(250);
  b.SelRepeter->setChecked(true);
  b.SelRepeter->setChecked(false);
  QCOMPARE(demandes.size(), 2);
  QCOMPARE(demandes[0], (QVariantList{true, 250}));
  QCOMPARE(demandes[1], (QVariantList{false, 250}));
  // La case suit la répétition que la fenêtre a démarrée ou non, sans
  // redemander.
  RepetitionEnvoi r;
  QVERIFY(r.Demarre(b.Periode(), 0));
  b.Actualise(r);
  QVERIFY(b.SelRepeter->isChecked());
  QVERIFY(!b.SelPeriode->isEnabled());
  r.Arrete(RaisonArret::Erreur);
  b.Actualise(r);
  QVERIFY(!b.SelRepeter->isChecked());
  QVERIFY(b.SelPeriode->isEnabled());
  QCOMPARE(demandes.size(), 2);
}

void TstBarreEnvois::compteEtManquees_data() {
  // Ticks d'une répétition de 10 ms et ce que dit la barre ensuite.
  QTest::addColumn<QList<int>>("ticks");
  QTest::addColumn<QString>("envoyees");
  QTest::addColumn<QString>("manquees"); // vide : rien de montré
  QTest::newRow("rien") << QList<int>{} << "0 envoyée(s)"
                        << "";
  QTest::newRow("à l'heure") << QList<int>{0, 10, 20} << "3 envoyée(s)"
                             << "";
  // Un échange de 35 ms : l'envoi dû à 10 ms part à 35, ceux de 20 et 30
  // ne partent pas.
  QTest::newRow("en retard") << QList<int>{0, 35} << "2 envoyée(s)"
                             << "2 manquée(s)";
  QTest::newRow("juste avant la suivante") << QList<int>{0, 19} << "2 envoyée(s)"
                                           << "";
  QTest::newRow("juste après") << QList<int>{0, 20} << "2 envoyée(s)"
                               << "1 manquée(s)";
}

void TstBarreEnvois::compteEtManquees() {
  QFETCH(QList<int>, ticks);
  QFETCH(QString, envoyees);
  QFETCH(QString, manquees);
  Source s;
  TBarreEnvois b(s, nullptr, nullptr);
  b.show();
  RepetitionEnvoi r;
  QVERIFY(r.Demarre(10, 0));
  for (int t : ticks)
    QVERIFY(r.Tick(t, true));
  b.Actualise(r);
  QCOMPARE(b.lEnvoyes->text(), envoyees);
  QCOMPARE(b.lManquees->isVisible(), !manquees.isEmpty());
  if (!manquees.isEmpty())
    QCOMPARE(b.lManquees->text(), manquees);
  // Une nouvelle répétition repart de zéro : plus rien de manqué.
  QVERIFY(r.Demarre(10, 100));
  b.Actualise(r);
  QVERIFY(!b.lManquees->isVisible());
}

QTEST_MAIN(TstBarreEnvois)
#include "tst_BarreEnvois.moc"
