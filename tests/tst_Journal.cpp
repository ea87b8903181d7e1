#include "DisquePlein.h"
#include "Journal.h"
#include "LigneTrace.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
  void ligneTelleQueLaTrace();
  void flotEntierDansLOrdre();
  void suitSansFermer();
  void erreurUneFoisPuisArret_data();
  void erreurUneFoisPuisArret();
  void disquePleinDitPourquoi();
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

// La ligne du journal est le texte de la trace (le même rendu), quelle que
// soit la forme de l'entrée : en-tête, hexa, caractères, suite en plusieurs
// couleurs, temps de réponse, contrôles, heure.
void TstJournal::ligneTelleQueLaTrace() {
  auto entree = [](const QString &entete, const QByteArray &o, bool hexa, bool chaine) {
    EntreeTrace e = EntreeOctets(entete, o, hexa, chaine, QString(), Couleur::Noir);
    return e;
  };
  QList<EntreeTrace> entrees;
  entrees << entree(QStringLiteral("3:"), "\x01\xFF\r", true, false)
          << entree(QStringLiteral("3:"), "A\0\xE9", false, true)
          << entree(QStringLiteral("Connexion OK : « 127.0.0.1 »"), QByteArray(), false, false)
          << entree(QString(), QByteArray(), true, true);
  EntreeTrace riche = entree(QStringLiteral("11/11:"),
                             "\x01\x03\x06\x0A\x00\x0A\x01\x0A\x02\x5C\x1F\n", true, true);
  riche.suite = {{QStringLiteral("<OK>"), Couleur::Lime},
                 {QStringLiteral(" vu\r\n"), Couleur::Rouge}};
  riche.delaiNs = 1'500'000;
  riche.fin = {{QStringLiteral(" <CRC OK>"), Couleur::Vert},
               {QStringLiteral(" !"), Couleur::Rouge}};
  entrees << riche;
  riche.heure = Quand.toMSecsSinceEpoch();
  riche.delaiNs = -1;
  entrees << riche
          << entree(QStringLiteral("16384:"), QByteArray(16384, '\x7F'), true, true)
          // un événement : son texte seul, que le système a pu couper
          << entree(QStringLiteral("Erreur :\r\nhôte injoignable"), QByteArray(), false, false);
  // Le sens suit son entrée, à la même heure, sur une ligne à lui.
  QStringList sens(entrees.size());
  sens[4] = QStringLiteral("Modbus 01 lecture\r\nde 3 registres");
  sens[5] = QStringLiteral("é");

  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("j.log"));
  QByteArray attendu;
  {
    TJournal j;
    j.Ouvre(chemin);
    for (int i = 0; i < entrees.size(); ++i) {
      const QDateTime q = Quand.addMSecs(i);
      j.Ajoute(q, entrees[i], sens[i]);
      QStringList lignes = {TexteEntree(entrees[i])};
      if (!sens[i].isEmpty())
        lignes << sens[i];
      for (QString t : lignes) {
        t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        attendu += TJournal::Ligne(q, t).toUtf8();
      }
      // une ligne de texte entre deux entrées garde sa place
      j.Ajoute(q, QStringLiteral("entre %1").arg(i));
      attendu += TJournal::Ligne(q, QStringLiteral("entre %1").arg(i)).toUtf8();
    }
  }
  QVERIFY(TJournal::AttendFin(5000));
  QCOMPARE(Contenu(chemin), attendu);
}

// Un flot plus gros que ce que le fil écrit d'un coup (plusieurs lots, des
// morceaux d'écriture de part et d'autre) : tout arrive, dans l'ordre.
void TstJournal::flotEntierDansLOrdre() {
  QTemporaryDir dossier;
  const QString chemin = dossier.filePath(QStringLiteral("j.log"));
  const int n = 60000;
  {
    TJournal j;
    QSignalSpy erreurs(&j, &TJournal::Erreur);
    j.Ouvre(chemin);
    for (int i = 0; i < n; ++i) {
      QByteArray o(20, char(i));
      o.prepend(QByteArray::number(i));
      j.Ajoute(Quand, EntreeOctets(QStringLiteral("%1:").arg(o.size()), o, true, true,
                                   QStringLiteral("<OK>"), Couleur::Lime));
      if (i % 1000 == 0)
        QCoreApplication::processEvents();
    }
    QCOMPARE(erreurs.count(), 0);
  }
  QVERIFY(TJournal::AttendFin(20000));
  const QList<QByteArray> lignes = Contenu(chemin).split('\n');
  QCOMPARE(lignes.size(), n + 1);
  QVERIFY(lignes.last().isEmpty());
  for (int i = 0; i < n; i += 997) {
    const QByteArray numero = QByteArray::number(i);
    QByteArray o(20, char(i));
    o.prepend(numero);
    const QString t = TexteEntree(EntreeOctets(QStringLiteral("%1:").arg(o.size()), o, true, true,
                                               QStringLiteral("<OK>"), Couleur::Lime));
    QCOMPARE(lignes[i], TJournal::Ligne(Quand, t).toUtf8().chopped(1));
  }
  QVERIFY(lignes[n - 1].endsWith("<OK>"));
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
  QTest::addColumn<QString>("raison");
  // un fichier ordinaire à la place du dossier : ni dossier ni fichier possibles
  QTest::newRow("dossier impossible")
      << QStringLiteral("fichier/j.log") << QStringLiteral("Journal arrêté : impossible de créer")
      << QString();
  QTest::newRow("un dossier") << QStringLiteral(".")
                              << QStringLiteral("Journal arrêté : impossible d'ouvrir")
                              << QStringLiteral("est un dossier, pas un fichier ordinaire");
#ifdef Q_OS_UNIX
  // Le fichier au bout du lien reste vide.
  QTest::newRow("lien") << QStringLiteral("lien.log")
                        << QStringLiteral("Journal arrêté : impossible d'ouvrir")
                        << QStringLiteral("est un lien symbolique, pas un fichier ordinaire");
  // Sans lecteur, l'ouverture d'un tube attendrait pour toujours : le fil
  // ne l'attend pas, l'erreur arrive.
  QTest::newRow("tube") << QStringLiteral("tube.log")
                        << QStringLiteral("Journal arrêté : impossible d'ouvrir")
                        << QStringLiteral("est un tube (FIFO), pas un fichier ordinaire");
#endif
#ifdef Q_OS_LINUX
  QTest::newRow("périphérique") << QStringLiteral("/dev/full")
                                << QStringLiteral("Journal arrêté : impossible d'ouvrir")
                                << QStringLiteral("est un périphérique, pas un fichier ordinaire");
#endif
}

void TstJournal::erreurUneFoisPuisArret() {
  QFETCH(QString, chemin);
  QFETCH(QString, debut);
  QFETCH(QString, raison);
  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("fichier"));
  {
    QFile f(fichier);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QVERIFY(QFile::link(fichier, dossier.filePath(QStringLiteral("lien.log"))));
#ifdef Q_OS_UNIX
  QCOMPARE(::mkfifo(QFile::encodeName(dossier.filePath(QStringLiteral("tube.log"))), 0600), 0);
#endif
  TJournal j;
  QSignalSpy erreurs(&j, &TJournal::Erreur);
  j.Ouvre(chemin.startsWith(QLatin1Char('/')) ? chemin : dossier.filePath(chemin));
  // la réception continue pendant et après la panne
  for (int i = 0; i < 5; ++i) {
    j.Ajoute(Quand, QStringLiteral("entrée %1").arg(i));
    QTest::qWait(100);
  }
  QTRY_COMPARE_WITH_TIMEOUT(erreurs.count(), 1, 3000);
  const QString message = erreurs.at(0).at(0).toString();
  QVERIFY2(message.startsWith(debut) && message.contains(raison), qPrintable(message));
  QVERIFY(!j.Actif());
  j.Ajoute(Quand, QStringLiteral("après"));
  QTest::qWait(600);
  QCOMPARE(erreurs.count(), 1);
  QCOMPARE(Contenu(fichier), QByteArray());
  // aucun fil n'est resté pris dans une ouverture
  QVERIFY(TJournal::AttendFin(2000));
}

void TstJournal::disquePleinDitPourquoi() {
  // Un lot plus gros que le disque : l'écriture est d'abord partielle, sans
  // erreur ; le message porte pourtant le texte du système.
  QString resultat;
  const bool possible = SurPetitDisque(
      [](const QString &dossier) {
        TJournal j;
        QString message;
        QObject::connect(&j, &TJournal::Erreur, [&](const QString &m) { message = m; });
        j.Ouvre(dossier + QStringLiteral("/j.log"));
        for (int i = 0; i < 2 * TaillePetitDisque / 1000; ++i)
          j.Ajoute(Quand, QString(1000, QLatin1Char('x')));
        QDeadlineTimer limite(5000);
        while (message.isEmpty() && !limite.hasExpired())
          QTest::qWait(50);
        return message;
      },
      resultat);
  if (!possible)
    QSKIP("pas de petit disque à remplir ici (Linux, droit de monter)");
  QVERIFY2(resultat.startsWith(QStringLiteral("Journal arrêté : écriture impossible")) &&
               resultat.endsWith(QStringLiteral("(No space left on device).")),
           qPrintable(resultat));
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
