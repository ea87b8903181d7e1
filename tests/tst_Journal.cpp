#include "Journal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime Quand(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
} // namespace

class TstJournal : public QObject {
  Q_OBJECT
private slots:
  void ecritChaqueEntreeDatee();
  void suitSansFermer();
  void erreurUneFoisPuisArret_data();
  void erreurUneFoisPuisArret();
  void cheminDefaut();
};

void TstJournal::ecritChaqueEntreeDatee() {
  QTemporaryDir dossier;
  // dossier créé au besoin ; un fichier déjà là est prolongé, pas remplacé
  const QString chemin = dossier.filePath(QStringLiteral("a/b/COM1-2026-03-04.log"));
  QVERIFY(QDir().mkpath(dossier.filePath(QStringLiteral("a/b"))));
  {
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("avant\n");
  }
  {
    TJournal j;
    QSignalSpy erreurs(&j, &TJournal::Erreur);
    j.Ouvre(chemin);
    QVERIFY(j.Actif());
    j.Ajoute(Quand, QStringLiteral("Connexion OK"));
    j.Ajoute(Quand, EntreeOctets(QStringLiteral("3:"), "\r\xE9\n", true, true,
                                 QStringLiteral("<OK>"), Couleur::Lime));
    // une fin de ligne venue du texte n'ouvre pas de ligne
    j.Ajoute(Quand.addMSecs(1), QStringLiteral("Erreur :\r\n10061"));
    QCOMPARE(erreurs.count(), 0);
  } // fermé : le fil finit d'écrire seul
  QVERIFY(TJournal::AttendFin(5000));
  QCOMPARE(Contenu(chemin), QByteArray("avant\n"
                                       "2026-03-04 05:06:07.089 Connexion OK\n"
                                       "2026-03-04 05:06:07.089 3: 0D E9 0A[.\xC3\xA9.]<OK>\n"
                                       "2026-03-04 05:06:07.090 Erreur :  10061\n"));
}

void TstJournal::suitSansFermer() {
  // Un arrêt brutal ne doit perdre que la dernière seconde : le fichier suit
  // sans que le journal soit fermé.
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("j.log"));
  TJournal j;
  j.Ouvre(chemin);
  j.Ajoute(Quand, QStringLiteral("1"));
  QTRY_COMPARE_WITH_TIMEOUT(Contenu(chemin), QByteArray("2026-03-04 05:06:07.089 1\n"), 1000);
  j.Ajoute(Quand, QStringLiteral("2"));
  QTRY_VERIFY_WITH_TIMEOUT(Contenu(chemin).endsWith("089 2\n"), 1000);
}

void TstJournal::erreurUneFoisPuisArret_data() {
  QTest::addColumn<QString>("chemin");
  QTest::addColumn<QString>("debut");
  // un fichier ordinaire à la place du dossier : ni dossier ni fichier possibles
  QTest::newRow("dossier impossible")
      << QStringLiteral("fichier/j.log") << QStringLiteral("Journal arrêté : impossible de créer");
  QTest::newRow("fichier impossible")
      << QStringLiteral(".") << QStringLiteral("Journal arrêté : impossible d'ouvrir");
#ifdef Q_OS_LINUX
  QTest::newRow("disque plein") << QStringLiteral("/dev/full")
                                << QStringLiteral("Journal arrêté : écriture impossible");
#endif
}

void TstJournal::erreurUneFoisPuisArret() {
  QFETCH(QString, chemin);
  QFETCH(QString, debut);
  QTemporaryDir dossier;
  {
    QFile f(dossier.filePath(QStringLiteral("fichier")));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  TJournal j;
  QSignalSpy erreurs(&j, &TJournal::Erreur);
  j.Ouvre(chemin.startsWith(QLatin1Char('/')) ? chemin : dossier.filePath(chemin));
  // la réception continue pendant et après la panne
  for (int i = 0; i < 5; ++i) {
    j.Ajoute(Quand, QStringLiteral("entrée %1").arg(i));
    QTest::qWait(100);
  }
  QTRY_COMPARE_WITH_TIMEOUT(erreurs.count(), 1, 3000);
  QVERIFY2(erreurs.at(0).at(0).toString().startsWith(debut),
           qPrintable(erreurs.at(0).at(0).toString()));
  QVERIFY(!j.Actif());
  j.Ajoute(Quand, QStringLiteral("après"));
  QTest::qWait(600);
  QCOMPARE(erreurs.count(), 1);
}

void TstJournal::cheminDefaut() {
  QStandardPaths::setTestModeEnabled(true);
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QCOMPARE(TJournal::CheminDefaut(QStringLiteral("Fenêtre de suivi TCP-IP"), QDate(2026, 1, 2)),
           base + QStringLiteral("/Marvesto/journaux/Fenêtre de suivi TCP-IP-2026-01-02.log"));
  // un nom de fenêtre ne sort pas du dossier
  QCOMPARE(TJournal::CheminDefaut(QStringLiteral("../a:b\\c"), QDate(2026, 1, 2)),
           base + QStringLiteral("/Marvesto/journaux/.._a_b_c-2026-01-02.log"));
}

QTEST_GUILESS_MAIN(TstJournal)
#include "tst_Journal.moc"
