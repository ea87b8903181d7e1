#include "IdentitePort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Un dossier de « périphériques » (des fichiers ordinaires suffisent à
// QFileInfo) et un dossier de liens stables comme /dev/serial/by-id.
class TstIdentitePort : public QObject {
  Q_OBJECT
private slots:
  void init();
  void lienTrouveEtSuivi();
  void lienTapeGarde();
  void sansLienMemeChemin();
  void dossierAbsent();
  void veille();

private:
  bool Cree(const QString &nom);
  bool Lie(const QString &lien, const QString &cible);
  std::unique_ptr<QTemporaryDir> dir;
  QString dev, liens;
};

void TstIdentitePort::init() {
  dir = std::make_unique<QTemporaryDir>();
  QVERIFY(dir->isValid());
  QDir(dir->path()).mkdir("dev");
  QDir(dir->path()).mkdir("by-id");
  dev = dir->filePath("dev");
  liens = dir->filePath("by-id");
}

bool TstIdentitePort::Cree(const QString &nom) {
  QFile f(dev + '/' + nom);
  return f.open(QIODevice::WriteOnly);
}

bool TstIdentitePort::Lie(const QString &lien, const QString &cible) {
  QFile::remove(liens + '/' + lien);
  return QFile::link(dev + '/' + cible, liens + '/' + lien);
}

void TstIdentitePort::lienTrouveEtSuivi() {
  QVERIFY(Cree("ttyUSB0") && Cree("ttyUSB1"));
  if (!Lie("usb-FTDI_A", "ttyUSB0") || !Lie("usb-Prolific_B", "ttyUSB1"))
    QSKIP("liens symboliques indisponibles");
  const IdentitePort id = IdentifiePort(dev + "/ttyUSB1", liens);
  QCOMPARE(id.lien, liens + "/usb-Prolific_B");
  QCOMPARE(RetrouvePort(id), dev + "/ttyUSB1");
  // Débranché : le lien disparaît avec le périphérique.
  QFile::remove(liens + "/usb-Prolific_B");
  QFile::remove(dev + "/ttyUSB1");
  QCOMPARE(RetrouvePort(id), QString());
  // Un autre adaptateur prend ttyUSB1 : ce n'est pas le nôtre.
  QVERIFY(Cree("ttyUSB1") && Lie("usb-Autre_C", "ttyUSB1"));
  QCOMPARE(RetrouvePort(id), QString());
  // Le nôtre revient sous un autre numéro : on le suit.
  QVERIFY(Cree("ttyUSB2") && Lie("usb-Prolific_B", "ttyUSB2"));
  QCOMPARE(RetrouvePort(id), dev + "/ttyUSB2");
}

void TstIdentitePort::lienTapeGarde() {
  QVERIFY(Cree("pts5"));
  if (!Lie("ligne3", "pts5"))
    QSKIP("liens symboliques indisponibles");
  const IdentitePort id = IdentifiePort(liens + "/ligne3", QString());
  QCOMPARE(id.chemin, dev + "/pts5");
  QCOMPARE(id.lien, liens + "/ligne3");
  QFile::remove(dev + "/pts5");
  QCOMPARE(RetrouvePort(id), QString());
  QVERIFY(Cree("pts9") && Lie("ligne3", "pts9"));
  QCOMPARE(RetrouvePort(id), dev + "/pts9");
}

void TstIdentitePort::sansLienMemeChemin() {
  QVERIFY(Cree("ttyS4"));
  const IdentitePort id = IdentifiePort(dev + "/ttyS4", liens);
  QCOMPARE(id.lien, QString());
  QCOMPARE(RetrouvePort(id), dev + "/ttyS4");
  QFile::remove(dev + "/ttyS4");
  QCOMPARE(RetrouvePort(id), QString());
  QVERIFY(Cree("ttyS4"));
  QCOMPARE(RetrouvePort(id), dev + "/ttyS4");
  // Une plate-forme dont les ports ne sont pas des fichiers juge elle-même.
  const IdentitePort com = IdentifiePort("COM3", liens);
  QCOMPARE(com.chemin, QString("COM3"));
  QCOMPARE(RetrouvePort(com, [](const QString &c) { return c == "COM3"; }), QString("COM3"));
  QCOMPARE(RetrouvePort(com, [](const QString &) { return false; }), QString());
}

void TstIdentitePort::dossierAbsent() {
  QVERIFY(Cree("ttyACM0"));
  const IdentitePort id = IdentifiePort(dev + "/ttyACM0", dir->filePath("absent"));
  QCOMPARE(id, (IdentitePort{dev + "/ttyACM0", QString()}));
  QCOMPARE(IdentifiePort(QString(), liens), IdentitePort{});
  QCOMPARE(RetrouvePort(IdentitePort{}), QString());
}

void TstIdentitePort::veille() {
  QVERIFY(Cree("ttyUSB0"));
  if (!Lie("usb-FTDI_A", "ttyUSB0"))
    QSKIP("liens symboliques indisponibles");
  const IdentitePort id = IdentifiePort(dev + "/ttyUSB0", liens);
  VeillePort v;
  QVERIFY(v.Perdue(id, 1000));
  // L'erreur de la voie peut revenir pendant la veille : dite une fois.
  QVERIFY(!v.Perdue(id, 1010));
  QFile::remove(liens + "/usb-FTDI_A");
  QFile::remove(dev + "/ttyUSB0");
  // Cherché à l'intervalle, pas à chaque tick de 10 ms.
  QCOMPARE(v.AEssayer(1010), QString());
  QCOMPARE(v.AEssayer(1500), QString());
  QVERIFY(Cree("ttyUSB3") && Lie("usb-FTDI_A", "ttyUSB3"));
  QCOMPARE(v.AEssayer(1990), QString());
  QCOMPARE(v.AEssayer(2000), dev + "/ttyUSB3");
  // Pas encore prêt (droits posés par udev après coup) : réessayé plus tard.
  v.Echec(2005);
  QCOMPARE(v.AEssayer(2400), QString());
  QCOMPARE(v.AEssayer(2505), dev + "/ttyUSB3");
  QCOMPARE(v.Essais(), 2);
  v.Retrouvee();
  QVERIFY(!v.EnVeille());
  QCOMPARE(v.AEssayer(9000), QString());
  // Une seconde perte se dit de nouveau.
  QVERIFY(v.Perdue(id, 9000));
}

QTEST_APPLESS_MAIN(TstIdentitePort)
#include "tst_IdentitePort.moc"
