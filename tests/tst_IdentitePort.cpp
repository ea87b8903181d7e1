#include "IdentitePort.h"
#include "PairePty.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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
  void sansLienLeMemeNumero_data();
  void sansLienLeMemeNumero();
  void pseudoTerminalSansLien();
  void texte();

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

void TstIdentitePort::sansLienLeMemeNumero_data() {
  // Sans lien, le même nom ne suffit pas : le même numéro de périphérique.
  QTest::addColumn<int>("mineurRetour"); // -1 : pas revenu
  QTest::addColumn<bool>("retrouve");
  QTest::addColumn<bool>("pourDeBon");
  QTest::newRow("même numéro") << 3 << true << false;
  QTest::newRow("autre numéro") << 5 << false << true;
  QTest::newRow("pas revenu") << -1 << false << false;
}

void TstIdentitePort::sansLienLeMemeNumero() {
  QFETCH(int, mineurRetour);
  QFETCH(bool, retrouve);
  QFETCH(bool, pourDeBon);
  const QString chemin = dev + "/ttyS9";
  const QByteArray c = QFile::encodeName(chemin);
  if (::mknod(c.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
    QSKIP("mknod demande root");
  const IdentitePort id = IdentifiePort(chemin, liens);
  QVERIFY(id.lien.isEmpty());
  QCOMPARE(id.numero, quint64(makedev(1, 3)));
  VeillePort v;
  QVERIFY(v.Perdue(id, 0));
  QVERIFY(!v.PourDeBon());
  QVERIFY(QFile::remove(chemin));
  if (mineurRetour >= 0)
    QCOMPARE(::mknod(c.constData(), S_IFCHR | 0600, makedev(1, unsigned(mineurRetour))), 0);
  QCOMPARE(v.AEssayer(VeillePort::IntervalleMs), retrouve ? chemin : QString());
  QCOMPARE(v.PourDeBon(), pourDeBon);
  // Perdue pour de bon : plus aucun essai.
  if (pourDeBon)
    QCOMPARE(v.AEssayer(10 * VeillePort::IntervalleMs), QString());
}

void TstIdentitePort::pseudoTerminalSansLien() {
  // Un pseudo-terminal libéré va au prochain programme qui en demande un :
  // sans lien, il n'est jamais rouvert, même s'il existe encore.
  PairePty pty;
  QVERIFY(pty.ok());
  const IdentitePort id = IdentifiePort(pty.esclave(), liens);
  QVERIFY(id.lien.isEmpty());
  QVERIFY(id.numero != 0);
  QCOMPARE(RetrouvePort(id), QString());
  VeillePort v;
  QVERIFY(v.Perdue(id, 0));
  QVERIFY(v.PourDeBon());
  QCOMPARE(v.AEssayer(VeillePort::IntervalleMs), QString());
  // Avec un lien (celui d'un socat), il se retrouve par le lien.
  const QString lien = liens + "/socat-a";
  QVERIFY(QFile::link(pty.esclave(), lien));
  const IdentitePort avecLien = IdentifiePort(lien, liens);
  QCOMPARE(avecLien.lien, lien);
  QCOMPARE(RetrouvePort(avecLien), pty.esclave());
  VeillePort w;
  QVERIFY(w.Perdue(avecLien, 0));
  QVERIFY(!w.PourDeBon());
}

void TstIdentitePort::texte() {
  const IdentitePort id{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0",
                        quint64(makedev(188, 0))};
  QCOMPARE(IdentiteDeTexte(TexteIdentite(id)), id);
  // Illisible ou sans chemin : aucune identité.
  for (const char *t : {"", "{", "[1]", "{\"lien\":\"/x\"}", "\u0000\u0001"})
    QCOMPARE(IdentiteDeTexte(QString::fromUtf8(t)), IdentitePort());
  // Un numéro illisible ne compte pas.
  QCOMPARE(IdentiteDeTexte(QStringLiteral("{\"chemin\":\"/dev/ttyS1\",\"numero\":\"x\"}")),
           (IdentitePort{"/dev/ttyS1", {}, 0}));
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
