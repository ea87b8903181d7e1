// Le pilote sur le vrai backend du système, contre des pseudo-terminaux :
// l'essai tient le maître, le pilote ouvre l'esclave.
#include "Attente.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "PairePty.h"
#include "PortSerieTest.h"
#include "PortSerie_posix.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <asm/termbits.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Runs a serial-port driver against pseudo-terminals: the test talks on the master while the
// driver opens the slave as one of the numbered entries of the global Voies table. init resets
// that table and creates a fresh pair, many cases then go through ouvre to open and configure the
// port, and cleanup closes the voies before the pair is destroyed. A transfer is started by one
// call, then polled with Attend until a Fin... function reports its end, after which Voies holds
// the result and the bytes. EnregistreurBoites collects the driver's error boxes, so a case can
// demand an exact text or none. The occupancy cases rely on real locks, files under /var/lock and
// helper processes.
static const QChar CR(13);

namespace {

// Each poll calls LitEtatVoie first, and the && skips the count when that call fails. The count
// must equal n exactly: waiting for 3 when 4 bytes are already queued runs until Attend gives up.
bool EnFile(int voie, std::uint32_t n) {
  return Attend([&] { return LitEtatVoie(voie) && NbEnAttente(voie) == n; });
}

// Makes a deep copy, so the result survives the next read into the same buffer. The length comes
// from NbTransferes, so call it only once the matching Fin... function has returned true.
QByteArray Lus(int voie) {
  return QByteArray(reinterpret_cast<const char *>(Voies[voie].BufLect.data()),
                    qsizetype(Voies[voie].NbTransferes));
}

// Copies the bytes but not their number: the caller gives the length to EcritVoie. Nothing is
// checked here, so the frame must fit in BufEcrit.
void Trame(int voie, const QByteArray &octets) {
  std::copy(octets.begin(), octets.end(), Voies[voie].BufEcrit.begin());
}

// On Linux a termios ioctl issued on the master acts on the slave's settings, so this shows what
// the driver set without opening the slave a second time. If the ioctl fails, the zeroed structure
// is returned.
termios2 Reglages(const PairePty &pty) {
  termios2 t{};
  ::ioctl(pty.maitre(), TCGETS2, &t);
  return t;
}

// Rebuilds the whole box text, its lines separated by a bare CR and not by a newline. The tests
// compare it in full, so a change of wording in the driver has to be repeated here.
QString MessageOccupe(const QString &nom, const QString &programme, qint64 pid) {
  return QStringLiteral("Erreur d'acces à la voie ") + nom + CR +
         QStringLiteral("Vérifiez l'existence de la voie dans l'icone") + CR +
         QStringLiteral("système du panneau de configuration.") + CR +
         QStringLiteral("Voie occupée par le programme %1 (processus %2) : fermez-le ou "
                        "choisissez une autre voie.")
             .arg(programme)
             .arg(pid);
}

// The kernel ends comm with a newline, which trimmed removes, and cuts long names to 15
// characters. A process that has gone gives an empty string.
QString NomDe(const QString &processus) {
  QFile f(QStringLiteral("/proc/%1/comm").arg(processus));
  return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().trimmed()) : QString();
}

QString MonNom() { return NomDe(QStringLiteral("self")); }

// Plusieurs processus l'ont ouverte et aucun verrou ne désigne le bon.
QString MessageOccupes(const QString &nom, const QList<qint64> &pids) {
  QStringList noms;
  // The names keep the order of pids, so the caller must pass them in the order the driver is
  // expected to list them.
  for (qint64 p : pids)
    noms << QStringLiteral("%1 (%2)").arg(NomDe(QString::number(p))).arg(p);
  return QStringLiteral("Erreur d'acces à la voie ") + nom + CR +
         QStringLiteral("Vérifiez l'existence de la voie dans l'icone") + CR +
         QStringLiteral("système du panneau de configuration.") + CR +
         QStringLiteral("Voie occupée par les programmes ") + noms.join(QStringLiteral(", ")) +
         QStringLiteral(" : fermez celui qui s'en sert ou choisissez une autre voie.");
}

// Le noyau tient-il un flock de ce processus ?
bool FlockDe(qint64 pid) {
  QFile f(QStringLiteral("/proc/locks"));
  if (!f.open(QIODevice::ReadOnly))
    return false;
  for (const QByteArray &l : f.readAll().split('\n')) {
    // A line such as "1: FLOCK ADVISORY WRITE 1234 ..." gives FLOCK at index 1 and the pid at
    // index 4. A process still waiting for a lock has "->" at index 1, so it does not count as a
    // holder. The empty piece after the last newline is dropped by the size test.
    const QList<QByteArray> c = l.simplified().split(' ');
    if (c.size() > 4 && c[1] == "FLOCK" && c[4].toLongLong() == pid)
      return true;
  }
  return false;
}

// For example /dev/pts/3 becomes pts/3, then pts_3, and gives /var/lock/LCK..pts_3. The argument
// must be the real device path: a link elsewhere would lose its first five characters and name
// another file.
QString FichierVerrou(const QString &esclave) {
  QString nom = esclave.mid(5); // sans "/dev/"
  nom.replace('/', '_');
  return QStringLiteral("/var/lock/LCK..") + nom;
}

// Une paire de pseudo-terminaux reliés par socat, liens a et b du dossier.
bool LancePaireSocat(QProcess &socat, const QTemporaryDir &dossier) {
  const QString a = dossier.filePath(QStringLiteral("a"));
  socat.start(QStringLiteral("socat"),
              {QStringLiteral("pty,raw,echo=0,link=") + a,
               QStringLiteral("pty,raw,echo=0,link=") + dossier.filePath(QStringLiteral("b"))});
  // waitForStarted only proves that the program runs; the link appears later, hence the second
  // wait of up to 10 s. Only link a is awaited, the one the tests open.
  return socat.waitForStarted() && Attend([&] { return QFileInfo::exists(a); }, 10000);
}

// Tests that write a lock file themselves skip when this is false; occupeeParUneAutreVoie merely
// leaves out its look at the file.
bool VerrousPossibles() { return ::access("/var/lock", W_OK) == 0; }

} // namespace

// Qt Test runs each private slot as a case, with init before it and cleanup after it. A slot
// ending in _data is not a case: it supplies the rows for the slot of the same name, which then
// runs once per row.
class TstPortSerie : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void echange();
  void entreCaracteres();
  void carFinEtRafale();
  void vitesseSeule();
  void quinzeVitesses_data();
  void quinzeVitesses();
  void traduction_data();
  void traduction();
  void occupeeParUneAutreVoie();
  void occupeeParUnAutreProgramme();
  void exclusiveAilleurs();
  void exclusivePerimee();
  void pontSocat_data();
  void pontSocat();
  void droits();
  void sonde_data();
  void sonde();
  void consoleRetiree();
  void etatSansOuvrir_data();
  void etatSansOuvrir();
  void disparition_data();
  void disparition();
  void fermetureEnCours();
  void proprietes();
  void vitesseHorsListe_data();
  void vitesseHorsListe();
  void formatRefuse_data();
  void formatRefuse();
  void cadenceAuBout();
  void sansEchoAuBout();
  void rs485SansLignes();
  void lignesEtCoupure();

private:
  // La paire survit à la fermeture des voies dans cleanup.
  std::unique_ptr<PairePty> paire;
  // Ouvre, configure et purge la voie sur l'esclave ; rend les messages du
  // pilote, vide quand tout va bien.
  QString ouvre(int voie, const PairePty &pty, int timeOut = 1000, int timeOutCar = 0,
                int vitesse = 19200);
};

QString TstPortSerie::ouvre(int voie, const PairePty &pty, int timeOut, int timeOutCar,
                            int vitesse) {
  // This recorder starts here, so the returned text covers only the boxes raised while opening,
  // configuring and purging, whatever the caller records on its own.
  EnregistreurBoites boites;
  TVoie &v = Voies[voie];
  FixeNomPort(voie, pty.esclave());
  v.Vitesse = vitesse;
  // Parity 0, length 8 and stop 0 mean 8N1. These fields are overwritten on each call, so a test
  // wanting another format sets them afterwards and calls ConfigureVoie again, as formatRefuse
  // does. Flux, the pacing and the RS-485 fields are left alone, so PoseCadence and PoseRs485 go
  // before this call.
  v.Parite = 0;
  v.Longueur = 8;
  v.Stop = 0;
  v.TimeOut = timeOut;
  v.TimeOutCar = timeOutCar;
  v.CarFin = 13;
  // The && keeps an unopened port from being configured, and the purge runs only when both steps
  // succeeded. It drops what was already queued, so that a test starts from an empty queue.
  if (OuvreVoie(voie) && ConfigureVoie(voie))
    PurgeVoie(voie);
  return boites.textes().join(QStringLiteral(" | "));
}

void TstPortSerie::init() {
  InitialiseVoies();
  // Voies is global and outlives a case: without this reset, the RS-485 settings of one case or
  // the flow control of another would still apply in the next.
  for (TVoie &v : Voies) {
    v.Flux = 0;
    v.EntreCaracteres = v.FinLigne = v.FinTrame = 0;
    v.Rs485 = v.SansEcho = false;
    v.Rs485Avant = v.Rs485Apres = 0;
  }
  paire = std::make_unique<PairePty>();
  // A failed check in init makes Qt Test skip the case itself, so the tests can use *paire without
  // testing it again.
  QVERIFY(paire->ok());
}

void TstPortSerie::cleanup() {
  {
    // Closing may raise boxes, for instance after a case that broke the line on purpose; this
    // recorder takes them in and lives only for the loop.
    EnregistreurBoites muet;
    // Voies are numbered from 1. They are all closed here because a failed QVERIFY leaves a case
    // at once and may leave a port open.
    for (int i = 1; i <= MaxVoies; ++i)
      FermeVoie(i);
  }
  // The pair goes last: destroying it first would make the line vanish under a port that is still
  // open.
  paire.reset();
}

void TstPortSerie::echange() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QVERIFY(pty.ok());
  QCOMPARE(ouvre(1, pty, 300), QString());
  MonteRTS(1); // un pseudo-terminal n'a pas ces lignes : ignoré
  MonteDTR(1);

  // The literal is cut in two because a hexadecimal escape takes every hex digit that follows:
  // "\x02AB" would be read as one oversized character instead of 2, 'A', 'B'.
  Trame(1, "\x02"
           "AB\x03");
  EcritVoie(1, 4);
  QVERIFY(Attend([] { return FinEcriture(1, 10); }));
  QCOMPARE(pty.litAuMoins(4), QByteArray("\x02"
                                         "AB\x03"));

  // The read is armed before the bytes are sent, so it has to wait for them. All ten arrive, which
  // ends it with Resultat 0.
  QVERIFY(LitVoie(1, 10, 11));
  QVERIFY(pty.ecritTout("0123456789"));
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(Lus(1), QByteArray("0123456789"));

  // Four bytes out of the ten asked for: the 300 ms TimeOut ends the read with Resultat 1, and the
  // bytes that did arrive are still delivered.
  QVERIFY(LitVoie(1, 10, 11));
  QVERIFY(pty.ecritTout("ABCD"));
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(Lus(1), QByteArray("ABCD"));

  // Déjà en file : fini au départ.
  QVERIFY(pty.ecritTout("WXYZ"));
  // The bytes must be in the queue before LitVoie is called, or the read could not be complete on
  // return and the check on Termine would depend on timing.
  QVERIFY(EnFile(1, 4));
  QVERIFY(LitVoie(1, 4, 11));
  QVERIFY(Voies[1].Termine);
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(Lus(1), QByteArray("WXYZ"));

  // La purge vide la file de la couche.
  QVERIFY(pty.ecritTout("PQR"));
  // Without this wait the purge could run before the bytes arrive, and they would turn up in the
  // queue afterwards.
  QVERIFY(EnFile(1, 3));
  PurgeVoie(1);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 0u);
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::entreCaracteres() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // TimeOut is 0 and TimeOutCar 100, so it is the silence between characters that ends the read:
  // ABC arrives, nothing follows, and the result is 1 with 3 bytes out of 10.
  QCOMPARE(ouvre(1, pty, 0, 100), QString());
  QVERIFY(LitVoie(1, 10, 11));
  QVERIFY(pty.ecritTout("ABC"));
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(Lus(1), QByteArray("ABC"));
  // Bytes that arrive after the end of a read must stay in the queue for the next one, not be
  // added to the finished transfer.
  QVERIFY(pty.ecritTout("DEF"));
  QVERIFY(EnFile(1, 3));
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::carFinEtRafale() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty, 5000), QString());
  QVERIFY(AttendCarFin(1, 12));
  QVERIFY(pty.ecritTout("ABC\rDE"));
  QVERIFY(Attend([] { return FinAttenteCarFin(1, Voies[1].Resultat); }));
  QCOMPARE(Voies[1].Resultat, 0);
  QByteArray lus = Lus(1);
  // Only the beginning is certain: the exchange may also hand over bytes that came in behind the
  // CR, so it yields between 4 and 6 bytes depending on timing.
  QVERIFY(lus.startsWith("ABC\r"));
  if (lus.size() < 6) { // "DE" arrivé après que le CR a été vu
    QVERIFY(EnFile(1, std::uint32_t(6 - lus.size())));
    // Asks for exactly what is queued, so the read is complete at once and FinLecture can be
    // checked without Attend. With 4 bytes already read, the 2 left are "DE".
    QVERIFY(LitVoie(1, int(NbEnAttente(1)), 13));
    QVERIFY(FinLecture(1, Voies[1].Resultat));
    lus += Lus(1);
  }
  QCOMPARE(lus, QByteArray("ABC\rDE"));

  // 40 000 octets, dix fois ce que tient le pseudo-terminal, le CR à la fin :
  // trois échanges, rien de perdu.
  QByteArray rafale(40000, 'x');
  // The letters repeat every 26 bytes, and 26 does not divide 16384, so blocks that were swapped
  // or repeated would not compare equal. None of them is a CR, so the end character is met only at
  // the very end.
  for (int i = 0; i < rafale.size(); ++i)
    rafale[i] = char('a' + i % 26);
  rafale[rafale.size() - 1] = '\r';
  QVERIFY(AttendCarFin(1, 12));
  QVERIFY(pty.ecritTout(rafale));
  QByteArray recus;
  QList<int> tailles;
  for (int n = 0; n < 3; ++n) {
    // The first wait was armed before the burst was sent; the following ones are armed here, once
    // the bytes of the previous exchange have been copied out by Lus.
    if (n > 0)
      QVERIFY(AttendCarFin(1, 12));
    QVERIFY(Attend([] { return FinAttenteCarFin(1, Voies[1].Resultat); }));
    QCOMPARE(Voies[1].Resultat, 0);
    tailles.append(int(Voies[1].NbTransferes));
    recus += Lus(1);
  }
  // The first two exchanges stop at 16384 bytes with no CR in sight, and the last carries the
  // remaining 7232 with the CR. All three give Resultat 0, so that value alone does not prove that
  // the end character was received.
  QCOMPARE(tailles, (QList<int>{16384, 16384, 40000 - 2 * 16384}));
  QVERIFY(recus == rafale);
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::vitesseSeule() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // Des réglages à la main sur la ligne, que le pilote doit laisser.
  termios2 t = Reglages(pty);
  t.c_iflag |= IXON | IXOFF | INPCK | ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO;
  t.c_cflag |= CRTSCTS | HUPCL | CSTOPB;
  // START and STOP are given each other's usual values (0x11 and 0x13), so a driver that wrote the
  // defaults back would be caught.
  t.c_cc[VSTART] = 0x13;
  t.c_cc[VSTOP] = 0x11;
  QCOMPARE(::ioctl(pty.maitre(), TCSETS2, &t), 0);

  Voies[1].Stop = 2;
  QCOMPARE(ouvre(1, pty, 1000, 0, 9600), QString());
  // Reference taken after the first configuration. The second one changes only Vitesse, so the two
  // snapshots must differ by their speeds alone.
  const termios2 a = Reglages(pty);
  QCOMPARE(a.c_ospeed, 9600u);
  QVERIFY(a.c_iflag & IXON);
  QVERIFY(a.c_iflag & INPCK);
  QVERIFY(a.c_cflag & CRTSCTS);
  QVERIFY(a.c_cflag & HUPCL);
  QCOMPARE(a.c_cc[VSTART], cc_t(0x13));
  // Brut : rien ne touche aux octets.
  QVERIFY(!(a.c_iflag & ICRNL));
  QVERIFY(!(a.c_oflag & OPOST));
  QVERIFY(!(a.c_lflag & (ICANON | ECHO)));

  Voies[1].Vitesse = 115200;
  QVERIFY(ConfigureVoie(1));
  termios2 b = Reglages(pty);
  QCOMPARE(b.c_ospeed, 115200u);
  QCOMPARE(b.c_ispeed, 115200u);
  b.c_ospeed = a.c_ospeed;
  b.c_ispeed = a.c_ispeed;
  QCOMPARE(b.c_iflag, a.c_iflag);
  QCOMPARE(b.c_oflag, a.c_oflag);
  // c_cflag also holds the speed code in its CBAUD bits. The comparison therefore requires the
  // same code for 9600 and 115200: two different Bxxx constants would fail here, whereas BOTHER in
  // both passes.
  QCOMPARE(b.c_cflag, a.c_cflag);
  QCOMPARE(b.c_lflag, a.c_lflag);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(b.c_cc), NCCS),
           QByteArray(reinterpret_cast<const char *>(a.c_cc), NCCS));
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::quinzeVitesses_data() {
  QTest::addColumn<int>("vitesse");
  // Some of these speeds, such as 14400, 56000 or 128000, have no Bxxx constant on Linux, so they
  // can be set only as a number through termios2.
  for (int v : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                128000, 256000})
    QTest::newRow(qPrintable(QString::number(v))) << v;
}

void TstPortSerie::quinzeVitesses() {
  QFETCH(int, vitesse);
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty, 1000, 0, vitesse), QString());
  QCOMPARE(int(Reglages(pty).c_ospeed), vitesse);
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::traduction_data() {
  QTest::addColumn<int>("longueur");
  QTest::addColumn<int>("parite");
  QTest::addColumn<int>("stop");
  QTest::addColumn<bool>("ok");
  // Read only when ok is true: the refused rows return before the comparison, so their 0u has no
  // meaning.
  QTest::addColumn<uint>("bits"); // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB attendus
  QTest::newRow("8N1") << 8 << 0 << 0 << true << uint(CS8);
  QTest::newRow("7O1") << 7 << 1 << 0 << true << uint(CS7 | PARENB | PARODD);
  QTest::newRow("7E2") << 7 << 2 << 2 << true << uint(CS7 | PARENB | CSTOPB);
  // Mark and space parity both use PARENB with CMSPAR; PARODD tells them apart, set for mark (3)
  // and clear for space (4).
  QTest::newRow("8M1") << 8 << 3 << 0 << true << uint(CS8 | PARENB | CMSPAR | PARODD);
  QTest::newRow("8S2") << 8 << 4 << 2 << true << uint(CS8 | PARENB | CMSPAR | CSTOPB);
  QTest::newRow("5N1") << 5 << 0 << 0 << true << uint(CS5);
  QTest::newRow("1,5 bit d'arrêt") << 8 << 0 << 1 << false << 0u;
  QTest::newRow("9 bits") << 9 << 0 << 0 << false << 0u;
  QTest::newRow("parité 5") << 8 << 5 << 0 << false << 0u;
}

void TstPortSerie::traduction() {
  QFETCH(int, longueur);
  QFETCH(int, parite);
  QFETCH(int, stop);
  QFETCH(bool, ok);
  QFETCH(uint, bits);
  ConfigLigne c;
  c.Vitesse = 19200;
  c.Longueur = std::uint8_t(longueur);
  c.Parite = std::uint8_t(parite);
  c.Stop = std::uint8_t(stop);
  termios2 t{};
  // The structure starts with flags that many rows do not want, so the translation has to clear
  // bits as well as set them: 8N1 must lose CS6, the parity bits and CSTOPB. HUPCL is outside the
  // format and must survive.
  t.c_cflag = CS6 | PARENB | PARODD | CMSPAR | CSTOPB | HUPCL;
  t.c_iflag = ISTRIP | INLCR | ICRNL | IGNBRK;
  QCOMPARE(TraduitConfig(c, t), ok);
  if (!ok)
    return;
  QCOMPARE(uint(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)), bits);
  QVERIFY(t.c_cflag & HUPCL);
  QCOMPARE(t.c_ospeed, 19200u);
  QCOMPARE(uint(t.c_iflag & (ISTRIP | INLCR | ICRNL | IGNBRK)), 0u);
  // Reading the structure back must return the same three numbers, which ties LitTermios to
  // TraduitConfig as its inverse for the accepted rows.
  ConfigLigne relue;
  LitTermios(t, relue);
  QCOMPARE(int(relue.Longueur), longueur);
  QCOMPARE(int(relue.Parite), parite);
  QCOMPARE(int(relue.Stop), stop);

  c.Vitesse = 0; // raccrocherait la ligne
  QVERIFY(!TraduitConfig(c, t));
}

void TstPortSerie::vitesseHorsListe_data() {
  QTest::addColumn<int>("vitesse");
  for (int v : {230400, 460800, 921600, 250000, 31250, 1000000, 3000000})
    QTest::newRow(qPrintable(QString::number(v))) << v;
}

void TstPortSerie::vitesseHorsListe() {
  QFETCH(int, vitesse);
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty, 1000, 0, vitesse), QString());
  // Relue par termios2 : BOTHER, la vitesse exacte dans les deux sens.
  const termios2 t = Reglages(pty);
  // BOTHER is expected even for 230400, which does have its own constant: the driver is held to a
  // single way of coding speeds.
  QCOMPARE(t.c_cflag & CBAUD, tcflag_t(BOTHER));
  QCOMPARE(int(t.c_ospeed), vitesse);
  QCOMPARE(int(t.c_ispeed), vitesse);
  ConfigLigne lue;
  // The same speed is asked of the driver's own read path, so that LitConfig is checked against
  // what the kernel reports.
  QVERIFY(Voies[1].Port->LitConfig(lue));
  QCOMPARE(int(lue.Vitesse), vitesse);
}

void TstPortSerie::formatRefuse_data() {
  QTest::addColumn<int>("longueur");
  QTest::addColumn<int>("stop");
  QTest::addColumn<int>("flux");
  QTest::addColumn<int>("erreur"); // 0 : accepté
  // One and a half stop bits go with 5 data bits only: this row is accepted, the next one with 6
  // bits gives EINVAL, and traduction refuses it with 8.
  QTest::newRow("1,5 stop sur 5 bits") << 5 << 1 << int(ControleFlux::Aucun) << 0;
  QTest::newRow("1,5 stop sur 6 bits") << 6 << 1 << int(ControleFlux::Aucun) << EINVAL;
  QTest::newRow("4 bits") << 4 << 0 << int(ControleFlux::Aucun) << EINVAL;
  QTest::newRow("RTS/CTS") << 8 << 0 << int(ControleFlux::RtsCts) << 0;
  QTest::newRow("XON/XOFF") << 8 << 0 << int(ControleFlux::XonXoff) << 0;
  // Sans lignes de modem, DTR/DSR ne se fait pas : le système le dit.
  QTest::newRow("DTR/DSR sans lignes") << 8 << 0 << int(ControleFlux::DtrDsr) << ENOTTY;
}

void TstPortSerie::formatRefuse() {
  QFETCH(int, longueur);
  QFETCH(int, stop);
  QFETCH(int, flux);
  QFETCH(int, erreur);
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // The port is first opened as plain 8N1 because ouvre overwrites the format. The snapshot that
  // follows is thus a valid state, against which a refused configuration can be compared.
  QCOMPARE(ouvre(1, pty), QString());
  const termios2 avant = Reglages(pty);
  Voies[1].Longueur = longueur;
  Voies[1].Stop = stop;
  Voies[1].Flux = flux;
  QCOMPARE(ConfigureVoie(1), erreur == 0);
  if (erreur == 0) {
    QVERIFY(boites.boites.isEmpty());
    const termios2 t = Reglages(pty);
    QCOMPARE(bool(t.c_cflag & CRTSCTS), flux == int(ControleFlux::RtsCts));
    QCOMPARE(bool(t.c_iflag & IXON), flux == int(ControleFlux::XonXoff));
    return;
  }
  // One box and no more, made of the title, the port path, a CR and the system's text for the
  // expected errno.
  QCOMPARE(boites.textes(), QStringList{QStringLiteral("Erreur dans SetCommConfig :") +
                                        pty.esclave() + CR + ReponseSysteme(erreur)});
  // Rien n'a changé sur la ligne.
  const termios2 apres = Reglages(pty);
  QCOMPARE(apres.c_cflag, avant.c_cflag);
  QCOMPARE(apres.c_iflag, avant.c_iflag);
}

void TstPortSerie::cadenceAuBout() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // Set before ouvre, which leaves the pacing fields as they are.
  PoseCadence(Voies[1], {5, 0, 0});
  QCOMPARE(ouvre(1, pty, 0), QString());
  const QByteArray trame(40, 'c');
  Trame(1, trame);
  QElapsedTimer chrono;
  // Started before EcritVoie, so the measured time can only be longer than the real transmission
  // and the lower bound stays valid.
  chrono.start();
  EcritVoie(1, int(trame.size()));
  // L'automate n'attend pas : l'écriture dure, le fil de fond cadence.
  QVERIFY(!FinEcriture(1, 10));
  QVERIFY(Attend([] { return FinEcriture(1, 10); }));
  const qint64 duree = chrono.elapsed();
  QCOMPARE(pty.litAuMoins(40), trame);
  // 39 intervalles de 5 ms ; la machine peut être lente, jamais plus rapide.
  QVERIFY2(duree >= 39 * 5, qPrintable(QString::number(duree)));
  // The upper bound is four times the ideal 195 ms, that is 780 ms: room for a slow machine, but a
  // pacing that is far too long still fails.
  QVERIFY2(duree < 39 * 5 * 4, qPrintable(QString::number(duree)));
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::sansEchoAuBout() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // Le retrait de l'écho vaut aussi sans le demi-duplex.
  PoseRs485(Voies[1], {false, 0, 0, true});
  QCOMPARE(ouvre(1, pty), QString());
  Trame(1, "\x01\x06\x00\x01\x00\x03");
  EcritVoie(1, 6);
  QVERIFY(Attend([] { return FinEcriture(1, 10); }));
  // The frame is taken as it came out of the master and sent back unchanged, so the echo matches
  // byte for byte what the driver transmitted.
  const QByteArray emis = pty.litAuMoins(6);
  QCOMPARE(emis.size(), 6);
  // L'adaptateur renvoie notre trame, puis l'appareil la même (fonction 6).
  QVERIFY(pty.ecritTout(emis));
  QVERIFY(pty.ecritTout(emis));
  // Twelve bytes went in but only six may remain: the first copy is dropped as our echo and the
  // second, though identical, is kept as the device's answer.
  QVERIFY(EnFile(1, 6));
  QVERIFY(LitVoie(1, 6, 11));
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  QCOMPARE(Lus(1), emis);
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::rs485SansLignes() {
  // Ni le noyau ni la couche ne peuvent mener RTS sur un pseudo-terminal :
  // le système le dit, rien n'est substitué en silence.
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  PoseRs485(Voies[1], {true, 2, 2, false});
  // ouvre returns the text of the boxes, so this checks the whole refusal at once, and also that
  // no second box follows it.
  QCOMPARE(ouvre(1, pty),
           QStringLiteral("Erreur dans RS-485 :") + pty.esclave() + CR + ReponseSysteme(ENOTTY));
}

void TstPortSerie::lignesEtCoupure() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty), QString());
  LignesModem l;
  QVERIFY(!LignesVoie(1, l));
  QCOMPARE(DerniereErreur(), ENOTTY);
  // Un BREAK sur un pseudo-terminal ne fait rien, sans erreur.
  QVERIFY(CoupureVoie(1, true));
  QVERIFY(CoupureVoie(1, false));
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::occupeeParUneAutreVoie() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty), QString());
  const QString verrou = FichierVerrou(pty.esclave());
  if (VerrousPossibles()) {
    QFile f(verrou);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The lock file holds the pid of its owner in plain digits, perhaps padded with blanks, hence
    // trimmed before the conversion.
    QCOMPARE(f.readAll().trimmed().toLongLong(), qint64(::getpid()));
  }
  QCOMPARE(SondePort(pty.esclave()), EtatPort::Occupe);

  FixeNomPort(2, pty.esclave());
  QVERIFY(!OuvreVoie(2));
  // The two voies belong to the same process, so the program named as the occupant is this test
  // itself.
  QCOMPARE(boites.textes(), QStringList{MessageOccupe(pty.esclave(), MonNom(), ::getpid())});
  QCOMPARE(Voies[2].HandleVoie, -1);

  FermeVoie(1);
  // Closing must remove the lock file as well; the port is then seen as free and the second voie
  // can take it.
  QVERIFY(!QFile::exists(verrou));
  QCOMPARE(SondePort(pty.esclave()), EtatPort::Libre);
  QVERIFY(OuvreVoie(2));
}

void TstPortSerie::occupeeParUnAutreProgramme() {
  if (!VerrousPossibles())
    QSKIP("/var/lock n'est pas accessible en écriture");
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QProcess autre;
  // sleep never touches the port: it only lends a live pid with a known name, so the refusal can
  // come from nothing but the lock file.
  autre.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  QVERIFY(autre.waitForStarted());
  const qint64 pid = autre.processId();
  const QString verrou = FichierVerrou(pty.esclave());
  {
    QFile f(verrou);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The pid is padded on the left to ten characters and followed by a newline: 1234 gives six
    // blanks, then 1234. The block closes the file, which flushes it before the driver looks.
    f.write(QByteArray::number(pid).rightJustified(10, ' ') + '\n');
  }
  FixeNomPort(1, pty.esclave());
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites.textes(), QStringList{MessageOccupe(pty.esclave(), "sleep", pid)});
  QCOMPARE(SondePort(pty.esclave()), EtatPort::Occupe);

  // Son processus parti, le verrou est périmé : retiré, et la voie s'ouvre.
  autre.kill();
  // waitForFinished also reaps the child. Until then a killed process remains as a zombie and its
  // pid still counts as existing.
  QVERIFY(autre.waitForFinished());
  QVERIFY(OuvreVoie(1));
  QFile f(verrou);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll().trimmed().toLongLong(), qint64(::getpid()));
  f.close();
  FermeVoie(1);
  QVERIFY(!QFile::exists(verrou));
}

void TstPortSerie::exclusiveAilleurs() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // Un autre programme a pris la voie en exclusivité, et son verrou dit
  // qu'il vit : même root la laisse.
  const int autre = ::open(QFile::encodeName(pty.esclave()).constData(), O_RDWR | O_NOCTTY);
  QVERIFY(autre >= 0);
  QCOMPARE(::ioctl(autre, TIOCEXCL), 0);
  // A flock belongs to the open file description, not to the process, so the driver's own
  // descriptor conflicts with this one even inside the same program.
  QCOMPARE(::flock(autre, LOCK_EX | LOCK_NB), 0);
  FixeNomPort(1, pty.esclave());
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites.textes(), QStringList{MessageOccupe(pty.esclave(), MonNom(), ::getpid())});
  QCOMPARE(SondePort(pty.esclave()), EtatPort::Occupe);
  ::ioctl(autre, TIOCNXCL);
  ::close(autre);
  // The mark was removed with TIOCNXCL before the close: the master keeps the terminal alive, so
  // closing the slave alone would leave it exclusive.
  QVERIFY(OuvreVoie(1));
}

// Un programme tué ne rend pas la marque TIOCEXCL tant que l'autre bout de
// la paire reste ouvert (socat) ; son flock, lui, part avec lui. La voie
// s'ouvre, la marque reposée pour nous, et la trace dit qu'elle était périmée.
void TstPortSerie::exclusivePerimee() {
  if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
    QSKIP("socat manque (scripts/deps.sh l'installe)");
  if (::geteuid() != 0)
    QSKIP("hors root, le noyau refuse l'ouverture d'une voie exclusive");
  QTemporaryDir dossier;
  const QString a = dossier.filePath(QStringLiteral("a"));
  QProcess socat;
  QVERIFY(LancePaireSocat(socat, dossier));
  QProcess tue;
  tue.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import fcntl, os, sys, termios, time\n"
                            "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                            "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
                            "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                            "print('pret', flush=True)\n"
                            "time.sleep(30)\n"),
             a});
  QVERIFY(tue.waitForStarted());
  // The script prints its word after taking both the mark and the lock, so from here on the two
  // are in place. It flushes explicitly because output to a pipe would otherwise stay in its
  // buffer.
  QVERIFY(Attend([&] { return tue.readAllStandardOutput().contains("pret"); }, 10000));
  EnregistreurBoites boites;
  FixeNomPort(1, a);
  // Vivant, son flock le désigne.
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites.textes(),
           QStringList{MessageOccupe(a, QStringLiteral("python3"), tue.processId())});
  LacheVoie(1);
  // Emptied so that the check after the next opening covers that opening alone.
  boites.boites.clear();
  tue.kill();
  QVERIFY(tue.waitForFinished());

  QVERIFY(OuvreVoie(1));
  QVERIFY(boites.boites.isEmpty());
  QVERIFY(Voies[1].ExclusifPerime);
  int exclusif = 0;
  // Asks the kernel whether the terminal is exclusive now, which shows that the mark was set again
  // for us and not just cleared.
  QCOMPARE(::ioctl(Voies[1].HandleVoie, TIOCGEXCL, &exclusif), 0);
  QCOMPARE(exclusif, 1);
  // Fermée en règle, la marque part : la suivante n'a rien de périmé.
  FermeVoie(1);
  QVERIFY(OuvreVoie(1));
  QVERIFY(!Voies[1].ExclusifPerime);
  FermeVoie(1);
  socat.kill();
  socat.waitForFinished();
}

// Un pont socat garde les deux bouts de sa paire ouverts sans rien
// verrouiller : le message doit nommer le programme qui tient vraiment la
// voie, et tous ceux qui l'ont ouverte quand rien ne le désigne.
void TstPortSerie::pontSocat_data() {
  QTest::addColumn<QString>("tiers"); // ce que fait l'autre programme
  QTest::newRow("flock") << "flock";
  QTest::newRow("fichier de verrou") << "uucp";
  QTest::newRow("TIOCEXCL seul") << "excl";
}

void TstPortSerie::pontSocat() {
  QFETCH(QString, tiers);
  if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
    QSKIP("socat manque (scripts/deps.sh l'installe)");
  if (tiers == QStringLiteral("uucp") && !VerrousPossibles())
    QSKIP("/var/lock n'est pas accessible en écriture");
  QTemporaryDir dossier;
  const QString a = dossier.filePath(QStringLiteral("a"));
  QProcess socat;
  QVERIFY(LancePaireSocat(socat, dossier));
  // a is only a link made by socat. The lock file is named after the device it leads to, so the
  // link has to be resolved first.
  const QString esclave = QFileInfo(a).canonicalFilePath();

  QProcess autre;
  QList<qint64> attendus;
  QString verrou;
  if (tiers == QStringLiteral("flock")) {
    autre.start(QStringLiteral("flock"), {a, QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(autre.waitForStarted());
    // The flock program takes its lock some time after it starts, so the test waits until the
    // kernel lists it under that pid.
    QVERIFY(Attend([&] { return FlockDe(autre.processId()); }));
    attendus = {autre.processId()};
  } else if (tiers == QStringLiteral("uucp")) {
    autre.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(autre.waitForStarted());
    verrou = FichierVerrou(esclave);
    QFile f(verrou);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // f closes at the end of this branch, which writes the pid out before OuvreVoie is called
    // further down.
    f.write(QByteArray::number(autre.processId()).rightJustified(10, ' ') + '\n');
    attendus = {autre.processId()};
  } else {
    autre.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import fcntl, os, sys, termios, time\n"
                                "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                                "fcntl.ioctl(fd, termios.TIOCEXCL)\n"
                                "print('pret', flush=True)\n"
                                "time.sleep(30)\n"),
                 a});
    QVERIFY(autre.waitForStarted());
    QVERIFY(Attend([&] { return autre.readAllStandardOutput().contains("pret"); }, 10000));
    // Nothing singles out the holder here: socat and the script both have the device open, so both
    // are expected, in ascending pid order, as MessageOccupes keeps the order it is given.
    attendus = {socat.processId(), autre.processId()};
    std::sort(attendus.begin(), attendus.end());
  }

  EnregistreurBoites boites;
  FixeNomPort(1, a);
  if (tiers == QStringLiteral("excl") && ::geteuid() == 0) {
    // Sans verrou, rien ne dit qu'un programme tient encore la voie : la
    // marque est prise pour périmée. Hors root, le noyau refuse l'ouverture
    // et tous ceux qui l'ont ouverte sont nommés.
    QVERIFY(OuvreVoie(1));
    QVERIFY(Voies[1].ExclusifPerime);
    FermeVoie(1);
  } else {
    QVERIFY(!OuvreVoie(1));
    const QString programme = NomDe(QString::number(attendus.first()));
    QCOMPARE(boites.textes(),
             QStringList{attendus.size() == 1 ? MessageOccupe(a, programme, attendus.first())
                                              : MessageOccupes(a, attendus)});
    QCOMPARE(SondePort(a), EtatPort::Occupe);
  }

  for (QProcess *p : {&autre, &socat}) {
    p->kill();
    p->waitForFinished();
  }
  // The test wrote this file under the pid of its helper, so it is the test that removes it.
  if (!verrou.isEmpty())
    QFile::remove(verrou);
}

void TstPortSerie::droits() {
  const group *g = ::getgrnam("dialout");
  if (!g || ::geteuid() != 0)
    QSKIP("il faut le groupe dialout et root pour régler le groupe d'un fichier");
  // getgrnam returns a pointer to static storage that a later call may overwrite, so the number is
  // copied out at once.
  const gid_t dialout = g->gr_gid;
  QTemporaryDir dossier;
  const QString voie = dossier.filePath(QStringLiteral("ttyFaux"));
  QFile(voie).open(QIODevice::WriteOnly);
  const QByteArray c = QFile::encodeName(voie);
  // A uid of -1 leaves the owner unchanged; only the group is set.
  QCOMPARE(::chown(c.constData(), uid_t(-1), dialout), 0);
  QCOMPARE(::chmod(c.constData(), 0660), 0);
  // With a size of 0, getgroups only returns the number of groups. It gives -1 on failure, which
  // the max below turns into an empty list.
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> avant(std::size_t(std::max(n, 0)));
  ::getgroups(n, avant.data());
  const bool dejaLa = std::find(avant.begin(), avant.end(), dialout) != avant.end();

  DiagnosticOuverture d;
  DiagnosticDroits(voie, d);
  QCOMPARE(d.Groupe, QStringLiteral("dialout"));
  QCOMPARE(d.Utilisateur, QStringLiteral("root"));
  QCOMPARE(d.SessionDansGroupe, dejaLa);

  // La session prend le groupe : le conseil n'est plus d'en changer.
  std::vector<gid_t> avec = avant;
  avec.push_back(dialout);
  // This changes the groups of the whole process. The original list is put back right after the
  // diagnosis and before the next check, because a failed QVERIFY would leave the function at
  // once.
  QCOMPARE(::setgroups(avec.size(), avec.data()), 0);
  d = {};
  DiagnosticDroits(voie, d);
  ::setgroups(avant.size(), avant.data());
  QVERIFY(d.SessionDansGroupe);

  // Sans droit pour le groupe, le groupe n'y peut rien : pas de conseil.
  QCOMPARE(::chmod(c.constData(), 0600), 0);
  // Cleared so that the empty group expected below is not hidden by the answer of the previous
  // call.
  d = {};
  DiagnosticDroits(voie, d);
  QVERIFY(d.Groupe.isEmpty());
}

void TstPortSerie::sonde_data() {
  QTest::addColumn<QString>("chemin"); // vide : l'esclave d'une paire
  QTest::addColumn<bool>("tenue");
  QTest::addColumn<EtatPort>("etat");
  // Qt Test builds the rows before init runs, so the slave does not exist yet and an empty path
  // stands for it until the case starts.
  QTest::newRow("libre") << QString() << false << EtatPort::Libre;
  QTest::newRow("tenue") << QString() << true << EtatPort::Occupe;
  QTest::newRow("absente") << "/dev/ttyMarvestoAbsent" << false << EtatPort::Absent;
  // /dev/null exists and can be opened, but it is not a terminal: the probe must report it as
  // absent, just like a missing path.
  QTest::newRow("pas un terminal") << "/dev/null" << false << EtatPort::Absent;
  QTest::newRow("un dossier") << "/dev" << false << EtatPort::Absent;
}

void TstPortSerie::sonde() {
  QFETCH(QString, chemin);
  QFETCH(bool, tenue);
  QFETCH(EtatPort, etat);
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  if (chemin.isEmpty())
    chemin = pty.esclave();
  if (tenue)
    QCOMPARE(ouvre(1, pty), QString());
  QCOMPARE(SondePort(chemin), etat);
  // La sonde ne garde rien : la voie libre s'ouvre ensuite.
  if (etat == EtatPort::Libre)
    QCOMPARE(ouvre(2, pty), QString());
  QVERIFY(boites.boites.isEmpty());
}

void TstPortSerie::etatSansOuvrir_data() {
  QTest::addColumn<QString>("tenue");  // "", "flock", "fichier", "voie"
  QTest::addColumn<QString>("chemin"); // vide : l'esclave de la paire
  QTest::addColumn<EtatPort>("etat");
  QTest::newRow("libre") << "" << QString() << EtatPort::Libre;
  QTest::newRow("flock d'un autre") << "flock" << QString() << EtatPort::Occupe;
  QTest::newRow("fichier de verrou") << "fichier" << QString() << EtatPort::Occupe;
  QTest::newRow("l'une de nos voies") << "voie" << QString() << EtatPort::Occupe;
  QTest::newRow("absente") << ""
                           << "/dev/ttyMarvestoAbsent" << EtatPort::Absent;
  QTest::newRow("un dossier") << ""
                              << "/dev" << EtatPort::Absent;
}

void TstPortSerie::etatSansOuvrir() {
  QFETCH(QString, tenue);
  QFETCH(QString, chemin);
  QFETCH(EtatPort, etat);
  PairePty &pty = *paire;
  if (chemin.isEmpty())
    chemin = pty.esclave();
  // Stays at -1 unless the flock row opens the slave, which tells the end of the case whether
  // there is something to close.
  int fd = -1;
  QProcess autre;
  if (tenue == QLatin1String("flock")) {
    fd = ::open(QFile::encodeName(chemin).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  } else if (tenue == QLatin1String("fichier")) {
    if (!VerrousPossibles())
      QSKIP("/var/lock n'est pas accessible en écriture");
    autre.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(autre.waitForStarted());
    QFile f(FichierVerrou(chemin));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Leaving this branch closes f and flushes the pid to disk, so EtatSansOuvrir reads a complete
    // file while sleep is still alive.
    f.write(QByteArray::number(autre.processId()).rightJustified(10, ' ') + '\n');
  } else if (tenue == QLatin1String("voie")) {
    QCOMPARE(ouvre(1, pty), QString());
  }
  QCOMPARE(EtatSansOuvrir(chemin), etat);
  if (fd >= 0)
    ::close(fd);
  // Only the lock file row starts a helper, so its state says whether there is a file to remove
  // and a process to stop.
  if (autre.state() != QProcess::NotRunning) {
    QFile::remove(FichierVerrou(chemin));
    autre.kill();
    autre.waitForFinished();
  }
}

void TstPortSerie::consoleRetiree() {
  // Le fichier nomme les consoles comme sous /dev ("tty0 ttyS0") ; la
  // console, nommée par un lien ou non, n'est ni proposée ni ouverte.
  PairePty console, autre;
  QVERIFY(console.ok() && autre.ok());
  QTemporaryDir dir;
  QFile fc(dir.filePath("active"));
  QVERIFY(fc.open(QIODevice::WriteOnly));
  // For a slave at /dev/pts/5 the line reads "tty0 pts/5", without the /dev/ prefix;
  // ConsolesActives must put it back, as the next check expects the full path.
  fc.write(("tty0 " + console.esclave().mid(5) + "\n").toUtf8());
  fc.close();
  const QStringList consoles = ConsolesActives(fc.fileName());
  QVERIFY(consoles.contains(console.esclave()));
  const QString lien = dir.filePath("lien");
  QVERIFY(QFile::link(console.esclave(), lien));
  const QList<PortDecouvert> restes =
      SansConsole({{console.esclave(), {}, {}, false, 0, 0},
                   {lien, {}, {}, false, 0, 0},
                   {QStringLiteral("/dev/console"), {}, {}, false, 0, 0},
                   {autre.esclave(), {}, {}, false, 0, 0}},
                  consoles);
  // Of the four candidates, the console goes by its path, the link because it leads there, and
  // /dev/console although the file does not name it. Only the other slave is left.
  QCOMPARE(restes.size(), 1);
  QCOMPARE(restes.front().chemin, autre.esclave());
  // Sans fichier, aucune console connue.
  QVERIFY(ConsolesActives(dir.filePath("absent")).isEmpty());
}

void TstPortSerie::disparition_data() {
  QTest::addColumn<bool>("autreBoutFerme");
  QTest::newRow("ligne raccrochée") << false;
  QTest::newRow("autre bout fermé") << true;
}

void TstPortSerie::disparition() {
  QFETCH(bool, autreBoutFerme);
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  QCOMPARE(ouvre(1, pty, 150), QString());
  QVERIFY(LitVoie(1, 10, 11));
  QVERIFY(pty.ecritTout("ABC"));
  // The three bytes must be queued before the line goes, or it would not be certain that they
  // survive it.
  QVERIFY(EnFile(1, 3));
  // La ligne s'en va en pleine lecture.
  if (autreBoutFerme)
    pty.fermeMaitre();
  else
    pty.raccroche();
  QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  QCOMPARE(Voies[1].Resultat, 1);
  // 5 is EIO, the error Linux gives when reading a terminal that has hung up. The box must appear
  // once only, for the read in progress.
  const QString message =
      QStringLiteral("Erreur 5 de lecture GETOVERLAPPEDRESULT sur ") + pty.esclave();
  QCOMPARE(boites.textes(), QStringList{message});
  QVERIFY(EnFile(1, 3)); // rien de perdu

  // Ensuite, des échanges qui finissent sur leurs délais, sans autre boîte.
  for (int n = 0; n < 2; ++n) {
    // The queue still holds 3 bytes out of the 10 requested, so each of these reads ends on its
    // 150 ms delay. ABC holds no CR either, so the wait for the end character ends in the same
    // way.
    QVERIFY(LitVoie(1, 10, 11));
    QVERIFY(Attend([] { return FinLecture(1, Voies[1].Resultat); }));
  }
  QVERIFY(AttendCarFin(1, 12));
  QVERIFY(Attend([] { return FinAttenteCarFin(1, Voies[1].Resultat); }));
  QCOMPARE(boites.textes(), QStringList{message});
  // Maître fermé, le numéro du pseudo-terminal peut déjà resservir : on rend
  // son verrou au plus tôt.
  FermeVoie(1);
}

void TstPortSerie::fermetureEnCours() {
  EnregistreurBoites boites;
  PairePty &pty = *paire;
  // With TimeOut and TimeOutCar both at 0, no delay ends the read: it is still pending when the
  // port is closed.
  QCOMPARE(ouvre(1, pty, 0), QString());
  QVERIFY(LitVoie(1, 10, 11));
  // 0xEE is not among the digits sent below, so a single byte written into the buffer after the
  // close would show.
  Voies[1].BufLect.fill(0xEE);
  FermeVoie(1);
  pty.ecrit("0123456789");
  // Leaves background work 50 ms to deliver the bytes by mistake; checking at once would prove
  // nothing.
  QTest::qWait(50);
  QVERIFY(std::all_of(Voies[1].BufLect.begin(), Voies[1].BufLect.end(),
                      [](std::uint8_t o) { return o == 0xEE; }));
  QCOMPARE(Voies[1].HandleVoie, -1);
  QVERIFY(boites.boites.isEmpty());
  // Verrous rendus : la voie se rouvre aussitôt.
  QCOMPARE(ouvre(1, pty), QString());
}

void TstPortSerie::proprietes() {
  PairePty &pty = *paire;
  ProprietesPort p;
  // On a voie that is not open the call must fail; the same p is then filled by the successful
  // call.
  QVERIFY(!ProprietesVoie(1, p));
  QCOMPARE(ouvre(1, pty), QString());
  QVERIFY(ProprietesVoie(1, p));
  QCOMPARE(p.dwProvSubType, 1u);       // RS-232
  QCOMPARE(p.dwServiceMask, 1u);       // communication série
  QVERIFY(p.dwMaxRxQueue >= 1u << 20); // la file de la couche
  QCOMPARE(p.dwCurrentRxQueue, p.dwMaxRxQueue);
  QCOMPARE(p.dwMaxTxQueue, std::uint32_t(TailleBuffer));
  QCOMPARE(p.dwMaxBaud, 0x10000000u);             // toute vitesse
  QVERIFY(p.dwSettableBaud & 0x1000);             // 14400
  // Only the 8-bit flag is expected, because Linux forces a pseudo-terminal to 8 data bits
  // whatever size is requested.
  QCOMPARE(p.wSettableData, std::uint16_t(0x08)); // un pseudo-terminal : 8 bits
  QVERIFY(!(p.dwProvCapabilities & 0x2));         // ni RTS ni CTS
  QCOMPARE(p.wPacketLength, std::uint16_t(0));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because a Q_OBJECT class declared in a .cpp file needs its generated code in the
// same unit.
QTEST_GUILESS_MAIN(TstPortSerie)
#include "tst_PortSerie.moc"
