// Un vrai pair : le serveur Modbus RTU de pymodbus sur un bout d'une paire de
// pseudo-terminaux de socat, le pilote sur l'autre.
#include "Attente.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "Octets.h"
#include "Trame.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Le processus a-t-il ouvert ce périphérique ?
bool Tient(qint64 pid, const QString &peripherique) {
  const QString dossier = QStringLiteral("/proc/%1/fd").arg(pid);
  // System is needed beside Files because a descriptor on a terminal is a link to a device, not to
  // a regular file. The link target is compared as plain text, so the caller must pass a fully
  // resolved path.
  for (const QFileInfo &f : QDir(dossier).entryInfoList(QDir::Files | QDir::System))
    if (f.symLinkTarget() == peripherique)
      return true;
  return false;
}

} // namespace

class TstPortSerieModbus : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void lectureRegistres();

private:
  // Declared before the two processes so that it is destroyed after them: the directory holding
  // the links outlives their users.
  QTemporaryDir dossier;
  QProcess socat;
  QProcess serveur;
};

void TstPortSerieModbus::initTestCase() {
  if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty() ||
      !QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
    QSKIP("socat ou /usr/bin/python3 manque (scripts/deps.sh les installe)");
  QVERIFY(dossier.isValid());
  const QString a = dossier.filePath(QStringLiteral("a"));
  const QString b = dossier.filePath(QStringLiteral("b"));
  // Without raw, a terminal would interpret bytes of the binary frames: the request holds 03
  // (interrupt) and 0A (newline). Without echo=0, bytes could come back to their sender.
  socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a,
                                        QStringLiteral("pty,raw,echo=0,link=") + b});
  QVERIFY(socat.waitForStarted());
  // A started socat has not necessarily created its links yet, and both sides need them to open
  // the line.
  QVERIFY(Attend([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 10000));

  serveur.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  serveur.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/serveur_modbus_rtu.py"), b});
  QVERIFY(serveur.waitForStarted());
  // Le serveur vide la ligne en l'ouvrant : on attend qu'il la tienne.
  const QString cible = QFileInfo(b).canonicalFilePath();
  // The path is the resolved one because /proc shows the real device, never the link b.
  QVERIFY2(Attend([&] { return Tient(serveur.processId(), cible); }, 30000),
           "le serveur Modbus n'a pas ouvert sa voie");
}

void TstPortSerieModbus::cleanupTestCase() {
  {
    EnregistreurBoites muet;
    FermeVoie(1);
  }
  // The server goes before the line it holds. A process that never started is passed over.
  for (QProcess *p : {&serveur, &socat})
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished();
    }
}

void TstPortSerieModbus::lectureRegistres() {
  EnregistreurBoites boites;
  InitialiseVoies();
  TVoie &v = Voies[1];
  FixeNomPort(1, dossier.filePath(QStringLiteral("a")));
  // With the codes below, this is 19200 baud, 8N1: parity 0 is none, stop 0 is one bit.
  v.Vitesse = 19200;
  v.Longueur = 8;
  v.Parite = 0;
  v.Stop = 0;
  v.TimeOut = 3000;
  v.TimeOutCar = 0;
  QVERIFY(OuvreVoie(1));
  QVERIFY(ConfigureVoie(1));
  PurgeVoie(1);

  // Lecture de 10 registres de maintien à partir de 0, esclave 1.
  const QByteArray requete = Hex("01 03 00 00 00 0A C5 CD");
  QCOMPARE(CRC16(requete.left(6)), std::uint16_t(0xCDC5)); // poids faible en premier
  std::copy(requete.begin(), requete.end(), v.BufEcrit.begin());
  EcritVoie(1, int(requete.size()));
  QVERIFY(Attend([] { return FinEcriture(1, 10); }, 5000));
  // 25 bytes: address, function, byte count, 10 registers of 2 bytes, then 2 of CRC.
  QVERIFY(LitVoie(1, 25, 11));
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }, 10000));
  QCOMPARE(v.Resultat, 0);
  QCOMPARE(v.NbTransferes, 25u);
  const QByteArray reponse(reinterpret_cast<const char *>(v.BufLect.data()), 25);
  // 14 is hexadecimal for the 20 data bytes.
  QCOMPARE(reponse.left(3), Hex("01 03 14"));
  // Registers travel high byte first, so these are 0x1000 and 0x1001.
  QCOMPARE(reponse.mid(3, 4), Hex("10 00 10 01"));
  // The CRC covers the 23 bytes before it; its low byte comes first, at index 23.
  const std::uint16_t crc = CRC16(reponse.left(23));
  QCOMPARE(std::uint8_t(reponse[23]), std::uint8_t(crc & 0xFF));
  QCOMPARE(std::uint8_t(reponse[24]), std::uint8_t(crc >> 8));
  QVERIFY(boites.boites.isEmpty());
}

QTEST_GUILESS_MAIN(TstPortSerieModbus)
#include "tst_PortSerieModbus.moc"
