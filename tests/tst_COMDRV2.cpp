#include "COMDRV2.h"
#include "Enregistreur.h"

#include <QtTest>

// Horloge manuelle : millisecondes dans l'heure.
static std::int32_t maintenant = 0;

class TstCOMDRV2 : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void initialisation();
  void razGardeLeReste();
  void voieLibre();
  void nomPortCoupe();
  void timeOut_data();
  void timeOut();
};

void TstCOMDRV2::init() {
  InstalleHorloge([] { return maintenant; });
  InitialiseVoies();
}

void TstCOMDRV2::cleanup() {
  InstalleHorloge({});
  InitialiseVoies();
}

void TstCOMDRV2::initialisation() {
  EnregistreurBoites boites;
  for (int i = 1; i <= MaxVoies; ++i) {
    Voies[i].Occupee = true;
    Voies[i].Etat = 12;
  }
  InitialiseVoies();
  QVERIFY(boites.boites.isEmpty()); // aucun message au démarrage
  QVERIFY(EstNT);
  QVERIFY(AdrCancelIo);
  for (int i = 1; i <= MaxVoies; ++i) {
    QVERIFY(!Voies[i].Occupee);
    QCOMPARE(Voies[i].Etat, 0);
    QCOMPARE(Voies[i].HandleVoie, -1);
    QCOMPARE(Voies[i].HandleEvent, -1);
  }
}

void TstCOMDRV2::razGardeLeReste() {
  TVoie &v = Voies[4];
  v.Vitesse = 9600;
  v.TimeOut = 1000;
  v.TimeOutCar = 50;
  v.Resultat = 1;
  v.NomPort = QStringLiteral("/dev/ttyUSB0");
  RazVoie(4);
  QCOMPARE(v.TimeOutCar, 0);
  QCOMPARE(v.Resultat, 0);
  QCOMPARE(v.Vitesse, 9600);
  QCOMPARE(v.TimeOut, 1000);
  QCOMPARE(v.NomPort, QStringLiteral("/dev/ttyUSB0"));
}

void TstCOMDRV2::voieLibre() {
  QCOMPARE(VoieLibre(), 1);
  Voies[1].Occupee = true;
  Voies[3].Occupee = true;
  QCOMPARE(VoieLibre(), 2);
  for (int i = 1; i <= MaxVoies; ++i)
    Voies[i].Occupee = true;
  QCOMPARE(VoieLibre(), 0);
  RazVoie(7);
  QCOMPARE(VoieLibre(), 7);
}

void TstCOMDRV2::nomPortCoupe() {
  const QString long50(50, QLatin1Char('x'));
  FixeNomPort(2, long50);
  QCOMPARE(Voies[2].NomPort, long50.left(39));
}

void TstCOMDRV2::timeOut_data() {
  QTest::addColumn<int>("depart");
  QTest::addColumn<int>("verification");
  QTest::addColumn<int>("timeOut");
  QTest::addColumn<bool>("ecoule");
  QTest::newRow("tour d'heure, 200 ms > 199") << 3599900 << 100 << 199 << true;
  QTest::newRow("tour d'heure, 200 ms = 200") << 3599900 << 100 << 200 << false;
  QTest::newRow("zéro, rien passé") << 5000 << 5000 << 0 << false;
  QTest::newRow("zéro, 1 ms") << 5000 << 5001 << 0 << true;
  QTest::newRow("négatif") << 5000 << 5000 << -1 << true;
  QTest::newRow("une heure ne s'écoule jamais") << 0 << 3599999 << 3600000 << false;
  QTest::newRow("modulo une heure") << 1000 << 1000 << 10 << false;
}

void TstCOMDRV2::timeOut() {
  QFETCH(int, depart);
  QFETCH(int, verification);
  QFETCH(int, timeOut);
  QFETCH(bool, ecoule);
  maintenant = depart;
  DemarreTimeOut(5);
  QCOMPARE(Voies[5].Depart, depart);
  Voies[5].TimeOut = timeOut;
  maintenant = verification;
  QCOMPARE(TimeOutEcoule(5), ecoule);
}

QTEST_APPLESS_MAIN(TstCOMDRV2)
#include "tst_COMDRV2.moc"
