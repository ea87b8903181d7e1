// Le backend Windows contre un vrai port COM : sous Wine, un pseudo-terminal
// dont le bout maître est piloté par tests/peers/paire_ports.py. Ce qui est
// vérifié est ce que Windows documente ; là où Wine fait autrement, le test
// le dit par QEXPECT_FAIL, sans rien relâcher de ce qu'il exige.
#include "Attente.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "PairPortsWin.h"
#include "PortSerie_win.h"

#include <QElapsedTimer>
#include <QtTest>

#include <windows.h>

namespace {

const QString Com5 = QStringLiteral("\\\\.\\COM5");
const QString Com6 = QStringLiteral("\\\\.\\COM6");
const QString Com19 = QStringLiteral("\\\\.\\COM19");
const QString Com42 = QStringLiteral("\\\\.\\COM42");

} // namespace

class TstPortSerieWin : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void ouvertureAbsente();
  void sonde_data();
  void sonde();
  void configuration();
  void configureVoie();
  void lectureLongueur();
  void lectureDelais_data();
  void lectureDelais();
  void dateReponse();
  void flot();
  void ecriture();
  void caractereEvenement();
  void purge();
  void annulation();
  void fermetureEnCours();
  void lignesEtProprietes();
  void reglagesDeLigne_data();
  void reglagesDeLigne();
  void lignesModemEtCoupure();
  void cadence();
  void secondeOuverture();
  void secondeVoie();
  void disparition();

private:
  // Ouvre COM5 par le pilote sur la voie 1, configurée, files vidées.
  bool ouvreVoie(int timeOut, int timeOutCar, const QString &nom = Com5);
  template <class F> qint64 scrute(F fin, int max = 10000);
  PairPorts pair;
  EnregistreurBoites *boites = nullptr;
};

void TstPortSerieWin::initTestCase() {
  if (!PairPorts::Present())
    QSKIP("pas de pair pour les ports COM (scripts/windows/test.sh le lance)");
  QVERIFY2(pair.Connecte(), "le pair des ports COM ne répond pas");
  InitialiseVoies();
}

void TstPortSerieWin::init() { boites = new EnregistreurBoites; }

void TstPortSerieWin::cleanup() {
  FermeVoie(1);
  delete boites;
  boites = nullptr;
  pair.Recu(0);
}

bool TstPortSerieWin::ouvreVoie(int timeOut, int timeOutCar, const QString &nom) {
  TVoie &v = Voies[1];
  FixeNomPort(1, nom);
  v.Vitesse = 9600;
  v.Longueur = 8;
  v.Parite = 0;
  v.Stop = 0;
  v.TimeOut = timeOut;
  v.TimeOutCar = timeOutCar;
  v.CarFin = 13;
  if (!OuvreVoie(1) || !ConfigureVoie(1))
    return false;
  PurgeVoie(1);
  return boites->boites.isEmpty();
}

// Appelle la scrutation toutes les 10 ms, comme le tic de la fenêtre ;
// rend les ms écoulées, -1 quand elle ne finit pas.
template <class F> qint64 TstPortSerieWin::scrute(F fin, int max) {
  QElapsedTimer montre;
  montre.start();
  while (!fin()) {
    if (montre.elapsed() > max)
      return -1;
    QTest::qWait(10);
  }
  return montre.elapsed();
}

void TstPortSerieWin::ouvertureAbsente() {
  DiagnosticOuverture d;
  FixeDerniereErreur(0);
  QVERIFY(!PlateformeSysteme().Ouvre(Com42, d));
  QCOMPARE(d.Erreur, int(ERROR_FILE_NOT_FOUND));
  QCOMPARE(DerniereErreur(), int(ERROR_FILE_NOT_FOUND));
  QVERIFY(!d.Occupe);

  // Le message du pilote : trois lignes, puis ce que le système a répondu.
  FixeNomPort(1, Com42);
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites->boites.size(), 1);
  const QStringList lignes = boites->boites[0].texte.split(QChar(13));
  QCOMPARE(lignes.size(), 4);
  QCOMPARE(lignes[0], QStringLiteral("Erreur d'acces à la voie \\\\.\\COM42"));
  QVERIFY2(lignes[3].endsWith(QStringLiteral("(erreur 2).")), qPrintable(lignes[3]));
  QCOMPARE(Voies[1].HandleVoie, -1);
}

void TstPortSerieWin::sonde_data() {
  QTest::addColumn<QString>("nom");
  QTest::addColumn<int>("etat");
  QTest::addColumn<bool>("declare");
  QTest::newRow("COM5 relié") << Com5 << int(EtatPort::Libre) << false;
  QTest::newRow("COM42 jamais déclaré") << Com42 << int(EtatPort::Absent) << false;
  QTest::newRow("COM19 déclaré sans périphérique") << Com19 << int(EtatPort::Absent) << true;
}

void TstPortSerieWin::sonde() {
  QFETCH(QString, nom);
  QFETCH(int, etat);
  QFETCH(bool, declare);
  const int obtenu = int(PlateformeSysteme().Sonde(nom));
  if (declare && SousWine())
    QEXPECT_FAIL("",
                 "Wine : un numéro COM déclaré (HKLM\\Software\\Wine\\Ports) sans "
                 "périphérique derrière s'ouvre quand même",
                 Continue);
  QCOMPARE(obtenu, etat);
}

void TstPortSerieWin::configuration() {
  DiagnosticOuverture d;
  std::unique_ptr<PortSerie> p = PlateformeSysteme().Ouvre(Com5, d);
  QVERIFY2(p, qPrintable(QString::number(d.Erreur)));
  // D'abord un état connu : un essai précédent a pu laisser le contrôle de
  // flux sur la ligne.
  ConfigLigne c;
  QVERIFY(p->LitConfig(c));
  QVERIFY(c.NatifLu);
  c.FluxMateriel = false;
  c.Rts = ControleLigne::Active;
  c.Dtr = ControleLigne::Active;
  QVERIFY(p->EcritConfig(c));
  QVERIFY(p->LitConfig(c));
  const ConfigLigne lue = c;
  c.Vitesse = 19200;
  c.Parite = 2;
  c.Stop = 2;
  c.CarEvt = 0x0D;
  c.Rts = ControleLigne::Poignee;
  c.Dtr = ControleLigne::Poignee;
  QVERIFY(p->EcritConfig(c));
  ConfigLigne relue;
  QVERIFY(p->LitConfig(relue));
  // Un pseudo-terminal garde 8 bits sans parité : la parité se vérifie sur
  // un vrai port, pas ici.
  QCOMPARE(relue.Vitesse, 19200u);
  QCOMPARE(relue.Stop, std::uint8_t(2));
  if (SousWine())
    QEXPECT_FAIL("",
                 "Wine : fRtsControl se relit de termios (CRTSCTS), que RTS_CONTROL_HANDSHAKE "
                 "sans fOutxCtsFlow ne pose pas",
                 Continue);
  QCOMPARE(int(relue.Rts), int(ControleLigne::Poignee));
  if (SousWine())
    QEXPECT_FAIL("", "Wine : DTR_CONTROL_HANDSHAKE (contrôle de flux par DSR) n'est pas gardé",
                 Continue);
  QCOMPARE(int(relue.Dtr), int(ControleLigne::Poignee));
  // Ce que le pilote ne change pas reste tel que le port l'a dit.
  QCOMPARE(relue.XonXoff, lue.XonXoff);
  QCOMPARE(relue.ControleParite, lue.ControleParite);
  if (SousWine())
    QEXPECT_FAIL("", "Wine : RTS_CONTROL_HANDSHAKE pose CRTSCTS, qui se relit en fOutxCtsFlow",
                 Continue);
  QCOMPARE(relue.FluxMateriel, lue.FluxMateriel);
  if (SousWine())
    QEXPECT_FAIL("", "Wine ne garde pas EvtChar du DCB (SetCommState puis GetCommState)", Continue);
  QCOMPARE(relue.CarEvt, std::uint8_t(0x0D));

  // Un code que le système refuse échoue avec son code à lui.
  c.Longueur = 3;
  QVERIFY(!p->EcritConfig(c));
  QVERIFY(DerniereErreur() != 0);
  QVERIFY(p->Ferme());
}

void TstPortSerieWin::configureVoie() {
  QVERIFY(ouvreVoie(1000, 0));
  // Le masque écrit est l'ancien avec EV_RXFLAG, le délai celui de la voie.
  std::uint32_t masque = 0;
  QVERIFY(Voies[1].Port->LitMasque(masque));
  QVERIFY(masque & EvtCarFin);
  QCOMPARE(masque, Voies[1].MasqueEvt);
  COMMTIMEOUTS t{};
  QVERIFY(GetCommTimeouts(reinterpret_cast<HANDLE>(std::intptr_t(Voies[1].HandleVoie)), &t));
  QCOMPARE(t.ReadTotalTimeoutConstant, 1000ul);
  QCOMPARE(t.WriteTotalTimeoutConstant, 1000ul);
  QCOMPARE(t.ReadIntervalTimeout, 0ul);
  QCOMPARE(t.ReadTotalTimeoutMultiplier, 0ul);
}

void TstPortSerieWin::lectureLongueur() {
  QVERIFY(ouvreVoie(5000, 0));
  TVoie &v = Voies[1];
  QVERIFY(LitVoie(1, 10, 0));
  std::int32_t resultat = -1;
  QVERIFY(!FinLecture(1, resultat));
  const QByteArray octets("0123456789");
  QVERIFY(pair.Ecrit(0, octets));
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  QCOMPARE(resultat, 0);
  QCOMPARE(v.NbTransferes, 10u);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), 10), octets);

  // Des octets déjà en file : lus sans attendre le délai (finie au départ
  // ou à la première scrutation, au choix du système).
  QVERIFY(pair.Ecrit(0, "ABCD"));
  QVERIFY(Attend([&] { return LitEtatVoie(1) && NbEnAttente(1) == 4; }));
  QVERIFY(LitVoie(1, 4, 0));
  const qint64 ms = scrute([&] { return FinLecture(1, resultat); });
  QVERIFY2(ms >= 0 && ms < 2500, qPrintable(QString::number(ms)));
  QCOMPARE(resultat, 0);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), 4), QByteArray("ABCD"));
  QVERIFY(boites->boites.isEmpty());
}

void TstPortSerieWin::lectureDelais_data() {
  QTest::addColumn<int>("timeOut");
  QTest::addColumn<int>("timeOutCar");
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<int>("minMs");
  QTest::addColumn<int>("maxMs");
  QTest::newRow("délai total, trois octets") << 400 << 0 << QByteArray("abc") << 350 << 3000;
  QTest::newRow("délai total, rien") << 400 << 0 << QByteArray() << 350 << 3000;
  QTest::newRow("entre caractères") << 8000 << 50 << QByteArray("abcd") << 0 << 4000;
}

// Une lecture que les délais du port finissent est complète avec ce qui est
// venu, et la fenêtre le voit comme une réception incomplète (1).
void TstPortSerieWin::lectureDelais() {
  QFETCH(int, timeOut);
  QFETCH(int, timeOutCar);
  QFETCH(QByteArray, octets);
  QFETCH(int, minMs);
  QFETCH(int, maxMs);
  QVERIFY(ouvreVoie(timeOut, timeOutCar));
  QElapsedTimer montre;
  montre.start();
  QVERIFY(LitVoie(1, 10, 0));
  if (!octets.isEmpty())
    QVERIFY(pair.Ecrit(0, octets));
  std::int32_t resultat = -1;
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  const qint64 ms = montre.elapsed();
  qInfo() << "lecture finie en" << ms << "ms, resultat" << resultat << "octets"
          << Voies[1].NbTransferes << boites->textes();
  QVERIFY2(boites->boites.isEmpty(), qPrintable(boites->textes().join(QLatin1Char('|'))));
  QCOMPARE(resultat, 1);
  QCOMPARE(Voies[1].NbTransferes, std::uint32_t(octets.size()));
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(Voies[1].BufLect.data()), octets.size()),
           octets);
  QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
}

// Une réponse plus courte que la longueur attendue finit au délai total,
// mais se date à son dernier octet : le temps de réponse est celui du pair
// (30 ms après avoir reçu la trame), au tic de scrutation près, pas celui
// du délai.
void TstPortSerieWin::dateReponse() {
  QVERIFY(ouvreVoie(1000, 0));
  TVoie &v = Voies[1];
  const QByteArray reponse("\x06OK\r\n");
  QList<double> temps;
  for (int tour = 0; tour < 5; ++tour) {
    QCOMPARE(pair.Commande("R 0 30 " + reponse.toHex()), QByteArray("OK"));
    const QByteArray trame("\x05?");
    std::copy(trame.begin(), trame.end(), v.BufEcrit.begin());
    EcritVoie(1, int(trame.size()));
    QVERIFY(scrute([&] { return FinEcriture(1, 0); }) >= 0);
    const DatesPort ecrite = DatesVoie(1);
    QVERIFY(ecrite.FinEcriture >= 0);
    QElapsedTimer montre;
    montre.start();
    QVERIFY(LitVoie(1, 16, 0));
    std::int32_t resultat = -1;
    QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
    const qint64 duree = montre.elapsed();
    QCOMPARE(resultat, 1);
    QCOMPARE(v.NbTransferes, std::uint32_t(reponse.size()));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), reponse.size()), reponse);
    // La lecture a attendu son délai ; la date, elle, est restée au dernier octet.
    QVERIFY2(duree >= 900, qPrintable(QString::number(duree)));
    const DatesPort d = DatesVoie(1);
    const double ms = double(d.DernierLu - ecrite.FinEcriture) / 1000;
    temps.append(ms);
    QVERIFY2(ms >= 15 && ms < 300, qPrintable(QString::number(ms)));
    QVERIFY(d.Maintenant - d.DernierLu > 500000);
    QCOMPARE(pair.Recu(0), trame);
  }
  qInfo() << "temps de réponse (ms), pair à 30 ms :" << temps;
}

// Un flot plus long que deux tampons : chaque lecture prend sa longueur
// entière (au plus 16 384 octets, le reste attend la suivante), dans
// l'ordre, rien de perdu ni de doublé.
void TstPortSerieWin::flot() {
  QVERIFY(ouvreVoie(5000, 0));
  TVoie &v = Voies[1];
  QByteArray flot(40000, '\0');
  for (qsizetype i = 0; i < flot.size(); ++i)
    flot[i] = char((i * 7 + i / 251) & 0xFF);
  QVERIFY(pair.Ecrit(0, flot));
  QByteArray lu;
  const int reste = int(flot.size()) - 2 * TailleBuffer;
  for (const auto &[demandes, attendus] :
       {std::pair{TailleBuffer + 1, TailleBuffer}, {TailleBuffer, TailleBuffer}, {reste, reste}}) {
    QVERIFY(LitVoie(1, demandes, 0));
    std::int32_t resultat = -1;
    QVERIFY(scrute([&] { return FinLecture(1, resultat); }, 20000) >= 0);
    QCOMPARE(resultat, 0);
    QCOMPARE(v.NbTransferes, std::uint32_t(attendus));
    lu += QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), attendus);
  }
  QVERIFY(lu == flot);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 0u);
  QVERIFY(boites->boites.isEmpty());
}

void TstPortSerieWin::ecriture() {
  QVERIFY(ouvreVoie(1000, 0));
  TVoie &v = Voies[1];
  const QByteArray trame = QByteArray("\x02trame\x03", 7);
  std::copy(trame.begin(), trame.end(), v.BufEcrit.begin());
  EcritVoie(1, int(trame.size()));
  QVERIFY(scrute([&] { return FinEcriture(1, 7); }) >= 0);
  QCOMPARE(v.Etat, 7);
  QCOMPARE(v.NbTransferes, std::uint32_t(trame.size()));
  QByteArray recu;
  QVERIFY(Attend([&] {
    recu += pair.Recu(0);
    return recu.size() >= trame.size();
  }));
  QCOMPARE(recu, trame);
}

void TstPortSerieWin::caractereEvenement() {
  QVERIFY(ouvreVoie(3000, 0));
  TVoie &v = Voies[1];
  QVERIFY(AttendCarFin(1, 0));
  std::int32_t resultat = -1;
  QVERIFY(pair.Ecrit(0, "abc\r"));
  const qint64 ms = scrute([&] { return FinAttenteCarFin(1, resultat); });
  QVERIFY(ms >= 0);
  qInfo() << "attente finie en" << ms << "ms, resultat" << resultat << "masque" << v.MasqueEvt
          << "erreur" << DerniereErreur() << boites->textes();
  if (SousWine())
    QEXPECT_FAIL("",
                 "Wine : EvtChar n'est pas gardé et EV_RXFLAG ne vient jamais ; sur un "
                 "pseudo-terminal WaitCommEvent finit tout de suite avec 995",
                 Abort);
  QCOMPARE(resultat, 0);
  QCOMPARE(v.NbTransferes, 4u);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(v.BufLect.data()), 4), QByteArray("abc\r"));
}

void TstPortSerieWin::purge() {
  QVERIFY(ouvreVoie(300, 0));
  QVERIFY(pair.Ecrit(0, "12345"));
  QVERIFY(Attend([&] { return LitEtatVoie(1) && NbEnAttente(1) == 5; }));
  PurgeVoie(1);
  QVERIFY(boites->boites.isEmpty());
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 0u);
  // Après la purge, seul ce qui arrive ensuite est lu.
  QVERIFY(pair.Ecrit(0, "67"));
  QVERIFY(LitVoie(1, 2, 0));
  std::int32_t resultat = -1;
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  QCOMPARE(resultat, 0);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(Voies[1].BufLect.data()), 2),
           QByteArray("67"));
}

void TstPortSerieWin::annulation() {
  // Délais à 0 : la lecture attendrait ses dix octets pour toujours.
  QVERIFY(ouvreVoie(0, 0));
  PortSerie *p = Voies[1].Port.get();
  std::uint8_t tampon[10];
  std::uint32_t n = 99;
  QCOMPARE(int(p->DemarreLecture(tampon, sizeof tampon, n)), int(Issue::EnCours));
  QTest::qWait(50);
  QCOMPARE(int(p->Resultat(n)), int(Issue::EnCours));
  QVERIFY(p->Annule());
  Issue i = Issue::EnCours;
  QVERIFY(Attend([&] { return (i = p->Resultat(n)) != Issue::EnCours; }));
  QCOMPARE(int(i), int(Issue::Annulee));
  QCOMPARE(DerniereErreur(), int(ERROR_OPERATION_ABORTED));
  // Le port sert encore après l'annulation.
  QVERIFY(pair.Ecrit(0, "xy"));
  QVERIFY(LitVoie(1, 2, 0));
  std::int32_t resultat = -1;
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  QCOMPARE(resultat, 0);
}

// Fermer pendant une lecture : rien n'attend, le système finit d'écrire dans
// un bloc qui n'est pas libéré sous lui, et le port se rouvre aussitôt.
void TstPortSerieWin::fermetureEnCours() {
  for (int tour = 0; tour < 3; ++tour) {
    QVERIFY(ouvreVoie(0, 0));
    QVERIFY(LitVoie(1, 10, 0));
    QTest::qWait(20);
    std::int32_t resultat = -1;
    QVERIFY(!FinLecture(1, resultat));
    QElapsedTimer montre;
    montre.start();
    FermeVoie(1);
    QVERIFY2(montre.elapsed() < 500, qPrintable(QString::number(montre.elapsed())));
    QVERIFY(boites->boites.isEmpty());
    QCOMPARE(Voies[1].HandleVoie, -1);
  }
  // Les octets venus ensuite vont à la lecture suivante, entiers.
  QVERIFY(ouvreVoie(2000, 0));
  QVERIFY(LitVoie(1, 3, 0));
  QVERIFY(pair.Ecrit(0, "fin"));
  std::int32_t resultat = -1;
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  QCOMPARE(resultat, 0);
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(Voies[1].BufLect.data()), 3),
           QByteArray("fin"));
}

void TstPortSerieWin::lignesEtProprietes() {
  QVERIFY(ouvreVoie(1000, 0));
  ProprietesPort pp;
  QVERIFY(ProprietesVoie(1, pp));
  QVERIFY(pp.dwServiceMask & SP_SERIALCOMM);
  QCOMPARE(pp.dwProvSubType, std::uint32_t(PST_RS232));
  QVERIFY(pp.dwMaxRxQueue > 0 || pp.dwCurrentRxQueue > 0);
  if (SousWine())
    QEXPECT_FAIL("",
                 "Wine : EscapeCommFunction échoue avec 50 sur un pseudo-terminal (pas de "
                 "lignes de modem)",
                 Continue);
  QVERIFY(Voies[1].Port->Ligne(CommandeLigne::MonteRTS));
}

void TstPortSerieWin::reglagesDeLigne_data() {
  QTest::addColumn<int>("longueur");
  QTest::addColumn<int>("parite");
  QTest::addColumn<int>("stop");
  QTest::addColumn<int>("flux");
  QTest::newRow("8N1 aucun") << 8 << 0 << 0 << int(ControleFlux::Aucun);
  QTest::newRow("7E2 RTS/CTS") << 7 << 2 << 2 << int(ControleFlux::RtsCts);
  QTest::newRow("8M1 XON/XOFF") << 8 << 3 << 0 << int(ControleFlux::XonXoff);
  QTest::newRow("8S1 DTR/DSR") << 8 << 4 << 0 << int(ControleFlux::DtrDsr);
}

// Chaque réglage de la ligne jusqu'au DCB que reçoit SetCommState. Wine
// relit le DCB dans le termios d'un pseudo-terminal, qui garde 8 bits sans
// parité et ne connaît pas DTR/DSR : le DCB se vérifie à l'écriture, la
// vitesse relue.
void TstPortSerieWin::reglagesDeLigne() {
  QFETCH(int, longueur);
  QFETCH(int, parite);
  QFETCH(int, stop);
  QFETCH(int, flux);
  QVERIFY(ouvreVoie(1000, 0));
  TVoie &v = Voies[1];
  v.Vitesse = 460800;
  v.Longueur = longueur;
  v.Parite = parite;
  v.Stop = stop;
  v.Flux = flux;
  const bool ok = ConfigureVoie(1);
  v.Flux = 0;
  QVERIFY2(ok, qPrintable(boites->textes().join(QLatin1Char('|'))));
  DCB d{};
  d.fOutX = d.fInX = 1; // tel que le port l'aurait dit
  TraduitDcb(v.Config, d);
  QCOMPARE(d.DCBlength, DWORD(sizeof d));
  QCOMPARE(d.BaudRate, 460800ul);
  QCOMPARE(int(d.ByteSize), longueur);
  QCOMPARE(int(d.Parity), parite);
  QCOMPARE(int(d.StopBits), stop);
  // Aucun : les drapeaux de flux tels que le port les a dits.
  const ControleFlux f = ControleFlux(flux);
  if (f != ControleFlux::Aucun) {
    QCOMPARE(bool(d.fOutxCtsFlow), f == ControleFlux::RtsCts);
    QCOMPARE(bool(d.fOutxDsrFlow), f == ControleFlux::DtrDsr);
    QCOMPARE(bool(d.fOutX) && bool(d.fInX), f == ControleFlux::XonXoff);
  }
  const bool rtsPoignee = f == ControleFlux::Aucun || f == ControleFlux::RtsCts;
  const bool dtrPoignee = f == ControleFlux::Aucun || f == ControleFlux::DtrDsr;
  QCOMPARE(int(d.fRtsControl), rtsPoignee ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE);
  QCOMPARE(int(d.fDtrControl), dtrPoignee ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE);
  DCB lu{};
  lu.DCBlength = sizeof lu;
  QVERIFY(GetCommState(reinterpret_cast<HANDLE>(std::intptr_t(v.HandleVoie)), &lu));
  QCOMPARE(lu.BaudRate, 460800ul);
}

void TstPortSerieWin::lignesModemEtCoupure() {
  QVERIFY(ouvreVoie(1000, 0));
  // Le BREAK, que Wine fait aussi sur un pseudo-terminal.
  QVERIFY(CoupureVoie(1, true));
  QVERIFY(CoupureVoie(1, false));
  QVERIFY(boites->boites.isEmpty());
  LignesModem l;
  if (SousWine())
    QEXPECT_FAIL("",
                 "Wine : GetCommModemStatus échoue avec 50 sur un pseudo-terminal (pas de "
                 "lignes de modem)",
                 Continue);
  QVERIFY(LignesVoie(1, l));
}

// Une suite d'écritures à leur heure, scrutée au tic : 5 octets à 30 ms
// d'écart durent au moins 120 ms et arrivent tels quels.
void TstPortSerieWin::cadence() {
  Voies[1].EntreCaracteres = 30;
  const bool ok = ouvreVoie(1000, 0);
  Voies[1].EntreCaracteres = 0;
  QVERIFY(ok);
  TVoie &v = Voies[1];
  const QByteArray trame("ABCDE");
  std::copy(trame.begin(), trame.end(), v.BufEcrit.begin());
  QElapsedTimer montre;
  montre.start();
  EcritVoie(1, int(trame.size()));
  QVERIFY(scrute([&] { return FinEcriture(1, 7); }) >= 0);
  QVERIFY2(montre.elapsed() >= 120, qPrintable(QString::number(montre.elapsed())));
  QCOMPARE(v.NbTransferes, 5u);
  QByteArray recu;
  QVERIFY(Attend([&] {
    recu += pair.Recu(0);
    return recu.size() >= trame.size();
  }));
  QCOMPARE(recu, trame);
  QVERIFY(boites->boites.isEmpty());
}

void TstPortSerieWin::secondeOuverture() {
  QVERIFY(ouvreVoie(1000, 0));
  DiagnosticOuverture d;
  std::unique_ptr<PortSerie> second = PlateformeSysteme().Ouvre(Com5, d);
  const EtatPort etat = PlateformeSysteme().Sonde(Com5);
  if (SousWine())
    QEXPECT_FAIL("", "Wine : une seconde ouverture exclusive d'un port ouvert réussit", Abort);
  QVERIFY(!second);
  QCOMPARE(d.Erreur, int(ERROR_ACCESS_DENIED));
  QVERIFY(d.Occupe);
  QCOMPARE(int(etat), int(EtatPort::Occupe));
}

// Une autre de nos voies sur le même port, sous un autre nom : refusée par
// nous, Wine ne le faisant pas ; la première n'en souffre pas.
void TstPortSerieWin::secondeVoie() {
  QVERIFY(ouvreVoie(1000, 0));
  FixeNomPort(2, QStringLiteral("com5"));
  QVERIFY(!OuvreVoie(2));
  LacheVoie(2);
  QCOMPARE(boites->boites.size(), 1);
  const QString texte = boites->boites[0].texte;
  QVERIFY2(texte.contains(QStringLiteral("Voie occupée par le programme tst_PortSerieWin.exe")),
           qPrintable(texte));
  QCOMPARE(EtatSansOuvrir(QStringLiteral("COM5")), EtatPort::Occupe);
  QCOMPARE(EtatSansOuvrir(Com6), EtatPort::Libre);
  // La première voie sert toujours.
  QVERIFY(LitEtatVoie(1));
}

// Un port qui disparaît : une erreur, une seule, puis une ligne muette.
void TstPortSerieWin::disparition() {
  QVERIFY(ouvreVoie(200, 0, Com6));
  QCOMPARE(pair.Commande("F 1"), QByteArray("OK"));
  std::int32_t resultat = -1;
  QVERIFY(LitVoie(1, 10, 0) || !boites->boites.isEmpty());
  QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
  QCOMPARE(resultat, 1);
  QCOMPARE(boites->boites.size(), 1);
  qInfo() << "disparition :" << boites->boites[0].texte << "derniere erreur" << DerniereErreur();
  for (int tour = 0; tour < 3; ++tour) {
    LitVoie(1, 10, 0);
    QVERIFY(scrute([&] { return FinLecture(1, resultat); }) >= 0);
    QCOMPARE(resultat, 1);
  }
  QCOMPARE(boites->boites.size(), 1);
  FermeVoie(1);
  QCOMPARE(pair.Commande("N 1"), QByteArray("OK"));
}

QTEST_GUILESS_MAIN(TstPortSerieWin)
#include "tst_PortSerieWin.moc"
