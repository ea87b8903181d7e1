#include "DisquePlein.h"
#include "FichierSur.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {
QByteArray Contenu(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

void Pose(const QString &chemin, const QByteArray &octets) {
  QFile f(chemin);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QCOMPARE(f.write(octets), octets.size());
}

// Ce qu'est le nom lui-même (sans suivre de lien), pour voir qu'il n'a pas changé.
QString Nature(const QString &chemin) {
#ifdef Q_OS_UNIX
  struct stat st {};
  if (::lstat(QFile::encodeName(chemin).constData(), &st) != 0)
    return QStringLiteral("absent");
  return QStringLiteral("%1/%2/%3").arg(st.st_mode, 0, 8).arg(st.st_ino).arg(st.st_rdev);
#else
  const QFileInfo i(chemin);
  return i.exists() ? (i.isDir() ? QStringLiteral("dossier") : QStringLiteral("fichier"))
                    : QStringLiteral("absent");
#endif
}
} // namespace

class TstFichierSur : public QObject {
  Q_OBJECT
private slots:
  void ecritFichierOuNomLibre();
  void refuseCeQuiNEstPasUnFichier_data();
  void refuseCeQuiNEstPasUnFichier();
  void disquePleinDitPourquoi();
};

void TstFichierSur::ecritFichierOuNomLibre() {
  // Le dernier cas accepté de chaque côté : un fichier ordinaire remplacé,
  // un nom libre créé, un ajout qui crée puis qui ajoute.
  QTemporaryDir d;
  const QString existant = d.filePath(QStringLiteral("a.mvs"));
  Pose(existant, "ancien contenu plus long");
  QString erreur;
  QVERIFY2(EcritFichierSur(existant, "neuf", erreur), qPrintable(erreur));
  QCOMPARE(Contenu(existant), QByteArray("neuf"));
  const QString libre = d.filePath(QStringLiteral("b.mvs"));
  QVERIFY2(EcritFichierSur(libre, "b", erreur), qPrintable(erreur));
  QCOMPARE(Contenu(libre), QByteArray("b"));
  const QString journal = d.filePath(QStringLiteral("j.log"));
  for (const QByteArray &ligne : {QByteArray("1\n"), QByteArray("2\n")}) {
    QFile f;
    QVERIFY2(OuvreEnAjout(f, journal, erreur), qPrintable(erreur));
    QVERIFY2(EcritTout(f, ligne, erreur), qPrintable(erreur));
  }
  QCOMPARE(Contenu(journal), QByteArray("1\n2\n"));
  // Un dossier absent : la raison du système, le nom en clair.
  const QString perdu = d.filePath(QStringLiteral("absent/c.mvs"));
  QVERIFY(!EcritFichierSur(perdu, "c", erreur));
  QVERIFY2(erreur.startsWith(QStringLiteral("le fichier « %1 » ne s'écrit pas : ")
                                 .arg(QDir::toNativeSeparators(perdu))),
           qPrintable(erreur));
}

void TstFichierSur::refuseCeQuiNEstPasUnFichier_data() {
  QTest::addColumn<QString>("sorte");
  QTest::addColumn<QString>("raison");
  QTest::newRow("dossier") << "dossier"
                           << "est un dossier, pas un fichier ordinaire";
#ifdef Q_OS_UNIX
  QTest::newRow("lien vers un fichier") << "lien"
                                        << "est un lien symbolique, pas un fichier ordinaire";
  QTest::newRow("lien vers un nom libre") << "lien libre"
                                          << "est un lien symbolique, pas un fichier ordinaire";
  QTest::newRow("tube") << "tube"
                        << "est un tube (FIFO), pas un fichier ordinaire";
  QTest::newRow("périphérique") << "noeud"
                                << "est un périphérique, pas un fichier ordinaire";
#endif
}

void TstFichierSur::refuseCeQuiNEstPasUnFichier() {
  // Rien n'est écrit à travers, et le nom reste ce qu'il était : un
  // périphérique n'est pas remplacé par un fichier, un lien reste un lien.
  QFETCH(QString, sorte);
  QFETCH(QString, raison);
  QTemporaryDir d;
  const QString cible = d.filePath(QStringLiteral("profil.sh"));
  const QString nom = d.filePath(QStringLiteral("x.log"));
  [[maybe_unused]] int lecteur = -1;
  if (sorte == QLatin1String("dossier")) {
    QVERIFY(QDir(d.path()).mkdir(QStringLiteral("x.log")));
  }
#ifdef Q_OS_UNIX
  if (sorte.startsWith(QLatin1String("lien"))) {
    if (sorte == QLatin1String("lien"))
      Pose(cible, "echo bonjour\n");
    QVERIFY(QFile::link(cible, nom));
  } else if (sorte == QLatin1String("tube")) {
    QCOMPARE(::mkfifo(QFile::encodeName(nom).constData(), 0600), 0);
    // Un lecteur ouvert : ce qui passerait par le tube se verrait.
    lecteur = ::open(QFile::encodeName(nom).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(lecteur >= 0);
  } else if (sorte == QLatin1String("noeud")) {
    // Le même que /dev/null, mais à nous : rien de la machine n'est en jeu.
    if (::mknod(QFile::encodeName(nom).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      QSKIP("pas le droit de créer un nœud de périphérique ici");
  }
#endif
  const QString avant = Nature(nom);
  const QByteArray cibleAvant = Contenu(cible);
  QString erreur;
  QVERIFY(!CibleEcrivable(nom, erreur));
  QVERIFY2(erreur.contains(raison), qPrintable(erreur));
  QVERIFY(!EcritFichierSur(nom, "rm -rf ~\n", erreur));
  QVERIFY2(erreur.contains(raison), qPrintable(erreur));
  QFile f;
  QVERIFY(!OuvreEnAjout(f, nom, erreur));
  QVERIFY2(erreur.contains(raison), qPrintable(erreur));
  QVERIFY(!f.isOpen());
  TFichierSur trace(nom);
  QVERIFY(!trace.Ouvre(QIODevice::WriteOnly | QIODevice::Text, erreur));
  QVERIFY2(erreur.contains(raison), qPrintable(erreur));
  QCOMPARE(Nature(nom), avant);
  QCOMPARE(Contenu(cible), cibleAvant);
#ifdef Q_OS_UNIX
  if (lecteur >= 0) {
    char c;
    QCOMPARE(::read(lecteur, &c, 1), ssize_t(0));
    ::close(lecteur);
  }
#endif
}

void TstFichierSur::disquePleinDitPourquoi() {
  // Le texte du système, pas « Unknown error ».
  const QString plein = QStringLiteral("No space left on device");
#ifdef Q_OS_LINUX
  {
    QFile f(QStringLiteral("/dev/full"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QString erreur;
    QVERIFY(!EcritTout(f, QByteArray(100, 'x'), erreur));
    QCOMPARE(erreur, plein);
  }
#endif
  // Un vrai disque se remplit en cours d'écriture : la première écriture est
  // partielle, sans erreur ; c'est la suivante qui dit pourquoi.
  QString resultat;
  const bool possible = SurPetitDisque(
      [](const QString &dossier) {
        const QString chemin = dossier + QStringLiteral("/s.mvs");
        QString erreur;
        if (!EcritFichierSur(chemin, "session d'avant", erreur))
          return QStringLiteral("première écriture refusée : ") + erreur;
        const bool ok = EcritFichierSur(chemin, QByteArray(TaillePetitDisque * 2, 'x'), erreur);
        return QStringLiteral("%1|%2|%3")
            .arg(ok ? QStringLiteral("écrit") : QStringLiteral("refusé"), erreur,
                 QString::fromUtf8(Contenu(chemin)));
      },
      resultat);
  if (!possible)
    QSKIP("pas de petit disque à remplir ici (Linux, droit de monter)");
  const QStringList parts = resultat.split(QLatin1Char('|'));
  QCOMPARE(parts.size(), 3);
  QCOMPARE(parts[0], QStringLiteral("refusé"));
  QVERIFY2(parts[1].endsWith(QStringLiteral(" ne s'écrit pas : ") + plein), qPrintable(parts[1]));
  // L'ancienne session reste entière.
  QCOMPARE(parts[2], QStringLiteral("session d'avant"));
}

QTEST_GUILESS_MAIN(TstFichierSur)
#include "tst_FichierSur.moc"
