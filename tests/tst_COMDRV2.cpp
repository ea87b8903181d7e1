#include "COMDRV2.h"
#include "Enregistreur.h"
#include "PortSerieTest.h"

#include <QtTest>

#include <cerrno>
#include <memory>

// Horloge manuelle : millisecondes dans l'heure.
static std::int32_t maintenant = 0;

static const QString Chemin = QStringLiteral("/dev/ttyUSB0");
static const QChar CR(13);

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

  void ouvertureEchoue_data();
  void ouvertureEchoue();
  void evenementEchoue();
  void configureEchoue_data();
  void configureEchoue();
  void configureTransmet_data();
  void configureTransmet();
  void captureLongueur_data();
  void captureLongueur();
  void lectureBornee();
  void carFinArrive();
  void carFinDejaLa();
  void carFinJamais();
  void carFinSansNT();
  void carFinSansCancelIo();
  void erreursLecture();
  void erreursAttente();
  void ecriture();
  void ecritureEchoue();
  void fermeture();
  void disparition();
  void lignesEtProprietes();
  void controleFlux_data();
  void controleFlux();
  void cadence_data();
  void cadence();
  void cadenceEtDelaiEcriture();
  void sansEcho_data();
  void sansEcho();
  void lignesModem();

private:
  std::unique_ptr<PlateformeEssai> essai;
  PlateformeSerie *precedente = nullptr;
  // Avance l'horloge du pilote et celle du périphérique ensemble.
  void avance(int ms);
  // Ouvre et configure la voie 1 sur le périphérique d'essai.
  PortEssai *ouvre(int timeOut = 1000, int timeOutCar = 0);
  // Appelle la scrutation toutes les `pas` ms jusqu'à ce qu'elle rende vrai ;
  // rend le nombre de ms écoulées, -1 si elle ne finit pas.
  template <class F> int scrute(F fin, int pas = 10, int max = 60000);
};

void TstCOMDRV2::avance(int ms) {
  essai->Avance(ms);
  maintenant = (maintenant + ms) % 3600000;
}

PortEssai *TstCOMDRV2::ouvre(int timeOut, int timeOutCar) {
  TVoie &v = Voies[1];
  FixeNomPort(1, Chemin);
  v.Vitesse = 19200;
  v.Parite = 0;
  v.Longueur = 8;
  v.Stop = 0;
  v.TimeOut = timeOut;
  v.TimeOutCar = timeOutCar;
  v.CarFin = 13;
  if (!OuvreVoie(1) || !ConfigureVoie(1))
    return nullptr;
  return essai->Port();
}

template <class F> int TstCOMDRV2::scrute(F fin, int pas, int max) {
  for (int t = 0; t <= max; t += pas) {
    if (fin())
      return t;
    avance(pas);
  }
  return -1;
}

void TstCOMDRV2::init() {
  maintenant = 0;
  InstalleHorloge([] { return maintenant; });
  essai = std::make_unique<PlateformeEssai>();
  essai->Ajoute(Chemin);
  precedente = InstallePlateforme(essai.get());
  InitialiseVoies();
}

void TstCOMDRV2::cleanup() {
  {
    EnregistreurBoites muet;
    for (int i = 1; i <= MaxVoies; ++i)
      FermeVoie(i);
  }
  InstallePlateforme(precedente);
  essai.reset();
  InstalleHorloge({});
  InitialiseVoies();
  for (TVoie &v : Voies) {
    v.Flux = 0;
    v.EntreCaracteres = v.FinLigne = v.FinTrame = 0;
    v.Rs485 = v.SansEcho = false;
    v.Rs485Avant = v.Rs485Apres = 0;
  }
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
  // Un lien /dev/serial/by-id passe les 80 caractères : gardé entier jusqu'à
  // la borne, coupé au-delà.
  const QString juste(LongNomPort, QLatin1Char('x'));
  FixeNomPort(2, juste);
  QCOMPARE(Voies[2].NomPort, juste);
  FixeNomPort(2, juste + QLatin1Char('y'));
  QCOMPARE(Voies[2].NomPort, juste);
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

// --- Ouverture ------------------------------------------------------------------

static QString MessageOuverture(const QString &nom, const QString &conseil) {
  return QStringLiteral("Erreur d'acces à la voie ") + nom + CR +
         QStringLiteral("Vérifiez l'existence de la voie dans l'icone") + CR +
         QStringLiteral("système du panneau de configuration.") + CR + conseil;
}

void TstCOMDRV2::ouvertureEchoue_data() {
  QTest::addColumn<int>("erreur");
  QTest::addColumn<bool>("console");
  QTest::addColumn<bool>("occupe");
  QTest::addColumn<QString>("programme");
  QTest::addColumn<qint64>("processus");
  QTest::addColumn<QString>("groupe");
  QTest::addColumn<bool>("dansGroupe");
  QTest::addColumn<bool>("sessionDansGroupe");
  QTest::addColumn<QString>("conseil");
  const QString systeme = QStringLiteral("Réponse du système : %1 (erreur %2).");
  QTest::newRow("absente") << ENOENT << false << false << QString() << qint64(0) << QString()
                           << false << false << systeme.arg(qt_error_string(ENOENT)).arg(ENOENT);
  QTest::newRow("occupée, détenteur connu")
      << EBUSY << false << true << "minicom" << qint64(4242) << QString() << false << false
      << "Voie occupée par le programme minicom (processus 4242) : fermez-le ou choisissez une "
         "autre voie.";
  QTest::newRow("occupée, détenteur caché")
      << EBUSY << false << true << QString() << qint64(0) << QString() << false << false
      << "Voie occupée par un autre programme, que le système ne laisse pas voir.";
  QTest::newRow("console") << EBUSY << true << false << QString() << qint64(0) << QString() << false
                           << false
                           << "Cette voie est la console du système : elle ne peut pas servir ici.";
  QTest::newRow("droits, hors du groupe")
      << EACCES << false << false << QString() << qint64(0) << "dialout" << false << false
      << "Accès refusé : la voie appartient au groupe dialout, dont l'utilisateur jean ne fait "
         "pas partie ; après l'y avoir ajouté (sudo usermod -aG dialout jean), ouvrez une "
         "nouvelle session.";
  QTest::newRow("droits, session trop ancienne")
      << EACCES << false << false << QString() << qint64(0) << "dialout" << true << false
      << "Accès refusé : l'utilisateur jean a été ajouté au groupe dialout après l'ouverture de "
         "cette session ; ouvrez une nouvelle session.";
  QTest::newRow("droits, groupe déjà compté")
      << EACCES << false << false << QString() << qint64(0) << "dialout" << true << true
      << systeme.arg(qt_error_string(EACCES)).arg(EACCES);
  QTest::newRow("autre") << EIO << false << false << QString() << qint64(0) << QString() << false
                         << false << systeme.arg(qt_error_string(EIO)).arg(EIO);
}

void TstCOMDRV2::ouvertureEchoue() {
  QFETCH(int, erreur);
  QFETCH(bool, console);
  QFETCH(bool, occupe);
  QFETCH(QString, programme);
  QFETCH(qint64, processus);
  QFETCH(QString, groupe);
  QFETCH(bool, dansGroupe);
  QFETCH(bool, sessionDansGroupe);
  QFETCH(QString, conseil);
  DiagnosticOuverture d;
  d.Erreur = erreur;
  d.Console = console;
  d.Occupe = occupe;
  d.Programme = programme;
  d.Processus = processus;
  d.Groupe = groupe;
  d.Utilisateur = QStringLiteral("jean");
  d.DansGroupe = dansGroupe;
  d.SessionDansGroupe = sessionDansGroupe;
  essai->PanneOuverture(d);
  EnregistreurBoites boites;
  FixeNomPort(1, Chemin);
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites.textes(), QStringList{MessageOuverture(Chemin, conseil)});
  QCOMPARE(boites.boites.first().type, TypeBoite::ErreurVoie);
  QCOMPARE(Voies[1].HandleVoie, -1);
  QVERIFY(!Voies[1].Port);
}

void TstCOMDRV2::evenementEchoue() {
  EnregistreurBoites boites;
  essai->Panne(AppelSerie::CreeEvenement, ENFILE);
  FixeNomPort(1, Chemin);
  QVERIFY(!OuvreVoie(1));
  QCOMPARE(boites.textes(), QStringList{"Erreur de création EVENT"});
  // Le port reste ouvert jusqu'à FermeVoie.
  QVERIFY(essai->Port());
  QVERIFY(Voies[1].HandleVoie != -1);
  QCOMPARE(Voies[1].HandleEvent, -1);
  boites.vide();
  FermeVoie(1);
  QVERIFY(boites.boites.isEmpty());
  QVERIFY(!essai->Port());
  QCOMPARE(Voies[1].HandleVoie, -1);

  // Un nom vide n'existe pas.
  FixeNomPort(2, QString());
  QVERIFY(!OuvreVoie(2));
  QCOMPARE(boites.textes().size(), 1);
  QVERIFY(boites.textes().first().startsWith(QStringLiteral("Erreur d'acces à la voie ") + CR));
}

// --- Configuration ----------------------------------------------------------------

void TstCOMDRV2::configureEchoue_data() {
  QTest::addColumn<int>("appel");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("configsEcrites");
  QTest::newRow("lecture config") << int(AppelSerie::LitConfig)
                                  << "Erreur dans GetCommConfig :/dev/ttyUSB0" << 0;
  QTest::newRow("écriture config")
      << int(AppelSerie::EcritConfig)
      << QStringLiteral("Erreur dans SetCommConfig :/dev/ttyUSB0") + CR + ReponseSysteme(EINVAL)
      << 0;
  QTest::newRow("délais") << int(AppelSerie::FixeDelais) << "Erreur dans CommTimeOuts :/dev/ttyUSB0"
                          << 1;
  QTest::newRow("lecture masque") << int(AppelSerie::LitMasque)
                                  << "Erreur dans GetCommMask :/dev/ttyUSB0" << 1;
  QTest::newRow("écriture masque")
      << int(AppelSerie::FixeMasque) << "Erreur dans SetCommMask :/dev/ttyUSB0" << 1;
  QTest::newRow("cadence") << int(AppelSerie::FixeCadence)
                           << QStringLiteral("Erreur dans la cadence d'émission :/dev/ttyUSB0") +
                                  CR + ReponseSysteme(EINVAL)
                           << 1;
  QTest::newRow("RS-485") << int(AppelSerie::FixeRs485)
                          << QStringLiteral("Erreur dans RS-485 :/dev/ttyUSB0") + CR +
                                 ReponseSysteme(EINVAL)
                          << 1;
}

void TstCOMDRV2::configureEchoue() {
  QFETCH(int, appel);
  QFETCH(QString, message);
  QFETCH(int, configsEcrites);
  EnregistreurBoites boites;
  FixeNomPort(1, Chemin);
  Voies[1].Vitesse = 9600;
  Voies[1].Longueur = 8;
  QVERIFY(OuvreVoie(1));
  essai->Panne(AppelSerie(appel), EINVAL);
  QVERIFY(!ConfigureVoie(1));
  QCOMPARE(boites.textes(), QStringList{message});
  QCOMPARE(essai->Port()->ConfigsEcrites.size(), configsEcrites);
  // Rien après l'étape qui a échoué.
  QCOMPARE(int(essai->Appels.last()), appel);
}

void TstCOMDRV2::configureTransmet_data() {
  QTest::addColumn<int>("parite");
  QTest::addColumn<int>("stop");
  QTest::addColumn<int>("longueur");
  QTest::newRow("8N1") << 0 << 0 << 8;
  QTest::newRow("7O1") << 1 << 0 << 7;
  QTest::newRow("8E2") << 2 << 2 << 8;
  QTest::newRow("7E1") << 2 << 0 << 7;
  QTest::newRow("7N2") << 0 << 2 << 7;
}

void TstCOMDRV2::configureTransmet() {
  QFETCH(int, parite);
  QFETCH(int, stop);
  QFETCH(int, longueur);
  EnregistreurBoites boites;
  TVoie &v = Voies[1];
  FixeNomPort(1, Chemin);
  v.Vitesse = 56000;
  v.Parite = parite;
  v.Stop = stop;
  v.Longueur = longueur;
  v.TimeOut = 1500;
  v.TimeOutCar = 40;
  v.CarFin = 10;
  QVERIFY(OuvreVoie(1));
  PortEssai *port = essai->Port();
  const ConfigLigne lue = port->Config;
  QVERIFY(port->FixeMasque(0x0081)); // le périphérique avait déjà d'autres événements
  QVERIFY(ConfigureVoie(1));
  QVERIFY(boites.boites.isEmpty());

  ConfigLigne attendue = lue;
  attendue.Vitesse = 56000;
  attendue.Parite = std::uint8_t(parite);
  attendue.Stop = std::uint8_t(stop);
  attendue.Longueur = std::uint8_t(longueur);
  attendue.CarEvt = 10;
  attendue.Rts = ControleLigne::Poignee;
  attendue.Dtr = ControleLigne::Poignee;
  attendue.SousType = 1;
  QCOMPARE(port->ConfigsEcrites.size(), 1);
  QVERIFY(port->ConfigsEcrites.first() == attendue); // le reste tel que lu

  QCOMPARE(port->Delais.IntervalleLecture, 40u);
  QCOMPARE(port->Delais.MultLecture, 0u);
  QCOMPARE(port->Delais.ConstLecture, 1500u);
  QCOMPARE(port->Delais.MultEcriture, 0u);
  QCOMPARE(port->Delais.ConstEcriture, 1500u);
  std::uint32_t masque = 0;
  QVERIFY(port->LitMasque(masque));
  QCOMPARE(masque, 0x0083u);
  QCOMPARE(v.MasqueEvt, 0x0083u);

  // Seule la vitesse change : tout le reste repart de ce que le port dit.
  v.Vitesse = 9600;
  QVERIFY(ConfigureVoie(1));
  attendue.Vitesse = 9600;
  QVERIFY(port->ConfigsEcrites.last() == attendue);
}

// --- Capture sur longueur -----------------------------------------------------------

// "10:ABC;100:DEF" : les octets "ABC" arrivent à 10 ms, "DEF" à 100 ms.
static void Programme(PortEssai *port, const QString &arrivees) {
  for (const QString &m : arrivees.split(';', Qt::SkipEmptyParts)) {
    const qsizetype deux = m.indexOf(':');
    port->Programme(m.left(deux).toLongLong(), m.mid(deux + 1).toLatin1());
  }
}

static QByteArray Lus(int voie) {
  return QByteArray(reinterpret_cast<const char *>(Voies[voie].BufLect.data()),
                    qsizetype(Voies[voie].NbTransferes));
}

void TstCOMDRV2::captureLongueur_data() {
  QTest::addColumn<QByteArray>("avant"); // déjà en file au départ
  QTest::addColumn<QString>("arrivees"); // puis ceci
  QTest::addColumn<int>("nombre");
  QTest::addColumn<int>("timeOut");
  QTest::addColumn<int>("timeOutCar");
  QTest::addColumn<int>("pas"); // période des scrutations
  QTest::addColumn<int>("resultat");
  QTest::addColumn<QByteArray>("recus");
  QTest::addColumn<int>("fin");   // ms de la scrutation qui finit
  QTest::addColumn<int>("reste"); // en file 500 ms plus tard
  QTest::newRow("complète") << QByteArray() << "30:ABCDEFGHIJ" << 10 << 1000 << 0 << 10 << 0
                            << QByteArray("ABCDEFGHIJ") << 30 << 0;
  QTest::newRow("délai total") << QByteArray() << "20:ABCD" << 10 << 300 << 0 << 10 << 1
                               << QByteArray("ABCD") << 300 << 0;
  QTest::newRow("délai total, file du départ")
      << QByteArray("AB") << "" << 10 << 300 << 0 << 10 << 1 << QByteArray("AB") << 300 << 0;
  QTest::newRow("entre caractères") << QByteArray() << "10:ABC;100:DEF" << 10 << 0 << 50 << 10 << 1
                                    << QByteArray("ABC") << 70 << 3;
  QTest::newRow("entre caractères, écarts tolérés")
      << QByteArray() << "10:ABC;50:DEF;90:GHIJ" << 10 << 0 << 50 << 10 << 0
      << QByteArray("ABCDEFGHIJ") << 90 << 0;
  QTest::newRow("entre caractères, file du départ")
      << QByteArray("AB") << "" << 10 << 0 << 50 << 10 << 1 << QByteArray("AB") << 60 << 0;
  QTest::newRow("sans délai, attend tout") << QByteArray() << "10:ABCDE;5000:FGHIJ" << 10 << 0 << 0
                                           << 100 << 0 << QByteArray("ABCDEFGHIJ") << 5000 << 0;
  // La fenêtre regarde tard : la fin se juge sur les heures d'arrivée.
  QTest::newRow("délai total, regardé tard") << QByteArray() << "10:ABCD;400:EFGHIJ" << 10 << 300
                                             << 0 << 1000 << 1 << QByteArray("ABCD") << 1000 << 6;
  QTest::newRow("entre caractères, regardé tard")
      << QByteArray() << "10:ABC;100:DEF" << 10 << 0 << 50 << 500 << 1 << QByteArray("ABC") << 500
      << 3;
}

void TstCOMDRV2::captureLongueur() {
  QFETCH(QByteArray, avant);
  QFETCH(QString, arrivees);
  QFETCH(int, nombre);
  QFETCH(int, timeOut);
  QFETCH(int, timeOutCar);
  QFETCH(int, pas);
  QFETCH(int, resultat);
  QFETCH(QByteArray, recus);
  QFETCH(int, fin);
  QFETCH(int, reste);
  EnregistreurBoites boites;
  PortEssai *port = ouvre(timeOut, timeOutCar);
  QVERIFY(port);
  port->Arrive(avant);
  Programme(port, arrivees);
  Voies[1].Resultat = -1;
  QVERIFY(LitVoie(1, nombre, 11));
  QCOMPARE(Voies[1].Etat, 11);
  QCOMPARE(scrute([] { return FinLecture(1, Voies[1].Resultat); }, pas), fin);
  QCOMPARE(Voies[1].Resultat, resultat);
  QCOMPARE(Lus(1), recus);
  avance(500);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(int(NbEnAttente(1)), reste);
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::lectureBornee() {
  PortEssai *port = ouvre();
  QVERIFY(port);
  QByteArray rafale(40000, '\0');
  for (int i = 0; i < rafale.size(); ++i)
    rafale[i] = char(i * 7 + i / 251);
  port->Arrive(rafale);

  // Déjà en file : fini au départ, sans demander de résultat.
  QVERIFY(LitVoie(1, 40000, 11));
  QVERIFY(Voies[1].Termine);
  QCOMPARE(Voies[1].NbDemandes, TailleBuffer);
  essai->Appels.clear();
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QVERIFY(!essai->Appels.contains(AppelSerie::Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QByteArray tout = Lus(1);
  // Le reste attend : rien n'est perdu.
  for (int n = 0; n < 2; ++n) {
    QVERIFY(LitEtatVoie(1));
    QVERIFY(LitVoie(1, int(NbEnAttente(1)), 13));
    QVERIFY(FinLecture(1, Voies[1].Resultat));
    tout += Lus(1);
  }
  QCOMPARE(tout.size(), rafale.size());
  QVERIFY(tout == rafale);

  // Zéro octet : fini à la première scrutation, résultat 0.
  QVERIFY(LitVoie(1, 0, 13));
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(Voies[1].NbTransferes, 0u);
}

// --- Caractère de fin ---------------------------------------------------------------

void TstCOMDRV2::carFinArrive() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(1000);
  QVERIFY(port);
  Programme(port, "10:AB;50:C\rDE");
  QVERIFY(AttendCarFin(1, 12));
  QCOMPARE(Voies[1].Etat, 12);
  QVERIFY(!Voies[1].Termine);
  QCOMPARE(Voies[1].NbDemandes, -1);
  QCOMPARE(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }), 50);
  QCOMPARE(Voies[1].Resultat, 0);
  // Tout ce qui était là quand le caractère a été vu, lui et la suite compris.
  QCOMPARE(Lus(1), QByteArray("ABC\rDE"));
  QCOMPARE(Voies[1].NbDemandes, 6);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 0u);
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::carFinDejaLa() {
  PortEssai *port = ouvre(1000);
  QVERIFY(port);
  port->Arrive("XY\rZ");
  QVERIFY(AttendCarFin(1, 12));
  QVERIFY(Voies[1].Termine);
  QVERIFY(FinAttenteCarFin(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(Lus(1), QByteArray("XY\rZ"));
}

void TstCOMDRV2::carFinJamais() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(100);
  QVERIFY(port);
  Programme(port, "10:ABC");
  QVERIFY(AttendCarFin(1, 12));
  // Annulée à la première scrutation après le délai (110 ms), constatée à
  // la suivante.
  int annulee = -1;
  const int fin = scrute([&] {
    const bool r = FinAttenteCarFin(1, Voies[1].Resultat);
    if (annulee < 0 && essai->Appels.contains(AppelSerie::Annule))
      annulee = maintenant;
    return r;
  });
  QCOMPARE(annulee, 110);
  QCOMPARE(fin, 120);
  QCOMPARE(Voies[1].Resultat, 1);
  // Les octets reçus restent en file pour la collecte.
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 3u);
  QVERIFY(LitVoie(1, int(NbEnAttente(1)), 13));
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(Lus(1), QByteArray("ABC"));
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::carFinSansNT() {
  EnregistreurBoites boites;
  EstNT = false;
  AdrCancelIo = false;
  PortEssai *port = ouvre(100);
  QVERIFY(port);
  QVERIFY(AttendCarFin(1, 12));
  QCOMPARE(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }), 120);
  QCOMPARE(Voies[1].Resultat, 1);
  QVERIFY(essai->Appels.contains(AppelSerie::Signale));
  QVERIFY(!essai->Appels.contains(AppelSerie::Annule));
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::carFinSansCancelIo() {
  AdrCancelIo = false;
  PortEssai *port = ouvre(100);
  QVERIFY(port);
  port->Programme(500, "\r");
  QVERIFY(AttendCarFin(1, 12));
  QCOMPARE(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }), 500);
  QCOMPARE(Voies[1].Resultat, 0);
}

// --- Erreurs des échanges -------------------------------------------------------------

void TstCOMDRV2::erreursLecture() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre();
  QVERIFY(port);

  essai->Panne(AppelSerie::Purge, EIO);
  PurgeVoie(1);
  QCOMPARE(boites.textes(), QStringList{"Erreur 5 de lecture sur /dev/ttyUSB0"});

  // Echec au départ : Etat ne change qu'après la boîte ; la scrutation
  // suivante finit, sans se donner pour complète.
  boites.vide();
  int etatPendantBoite = -1;
  const FonctionBoite enregistre = InstalleBoites({});
  InstalleBoites([&](TypeBoite t, const QString &s) {
    etatPendantBoite = Voies[1].Etat;
    enregistre(t, s);
  });
  Voies[1].Etat = 10;
  essai->Panne(AppelSerie::DemarreLecture, EAGAIN);
  QVERIFY(!LitVoie(1, 10, 11));
  InstalleBoites(enregistre);
  QCOMPARE(boites.textes(), QStringList{"Erreur 11 de lecture READFILE sur /dev/ttyUSB0"});
  QCOMPARE(etatPendantBoite, 10);
  QCOMPARE(Voies[1].Etat, 11);
  QVERIFY(Voies[1].Termine);
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(Voies[1].NbTransferes, 0u);

  boites.vide();
  QVERIFY(LitVoie(1, 10, 11));
  essai->Panne(AppelSerie::Resultat, EIO);
  QVERIFY(FinLecture(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(boites.textes(),
           QStringList{"Erreur 5 de lecture GETOVERLAPPEDRESULT sur /dev/ttyUSB0"});
}

void TstCOMDRV2::erreursAttente() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(100);
  QVERIFY(port);

  essai->Panne(AppelSerie::DemarreAttente, EIO);
  QVERIFY(!AttendCarFin(1, 12));
  QCOMPARE(boites.textes(), QStringList{"Erreur 5 de lecture WAITCOMMEVENT sur /dev/ttyUSB0"});
  QCOMPARE(Voies[1].Etat, 12);
  QCOMPARE(Voies[1].NbDemandes, -1);
  // La scrutation suivante finit avec 1 ; ce qui est en file attend la
  // collecte.
  port->Arrive("AB");
  QVERIFY(FinAttenteCarFin(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 1);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 2u);
  PurgeVoie(1);

  boites.vide();
  QVERIFY(AttendCarFin(1, 12));
  essai->Panne(AppelSerie::Resultat, EIO);
  QVERIFY(FinAttenteCarFin(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(boites.textes(),
           QStringList{"Erreur 5 de lecture GETOVERLAPPEDRESULT sur /dev/ttyUSB0"});

  // Lecture de la file qui ne part pas : signalée, puis redemandée.
  boites.vide();
  port->Arrive("A\r");
  QVERIFY(AttendCarFin(1, 12));
  essai->Panne(AppelSerie::DemarreLecture, EINTR);
  essai->Panne(AppelSerie::Resultat, ENXIO);
  QVERIFY(!FinAttenteCarFin(1, Voies[1].Resultat));
  QVERIFY(FinAttenteCarFin(1, Voies[1].Resultat));
  QCOMPARE(Voies[1].Resultat, 0);
  QCOMPARE(boites.textes(),
           (QStringList{"Erreur 4 de lecture READFILE sur /dev/ttyUSB0",
                        "Erreur 6 de lecture GETOVERLAPPEDRESULT sur /dev/ttyUSB0"}));
  PurgeVoie(1);

  // Annulation et événement : sans nom de port.
  boites.vide();
  QVERIFY(AttendCarFin(1, 12));
  essai->Panne(AppelSerie::Annule, EBADF);
  QVERIFY(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }) > 0);
  QCOMPARE(boites.textes().value(0), QStringLiteral("Erreur 9 dans CANCELIO"));

  boites.vide();
  EstNT = false;
  QVERIFY(AttendCarFin(1, 12));
  essai->Panne(AppelSerie::Signale, EINVAL);
  QVERIFY(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }) > 0);
  QCOMPARE(boites.textes().value(0), QStringLiteral("Erreur 22 dans SETEVENT"));
}

// --- Emission -----------------------------------------------------------------------

static void Trame(const QByteArray &octets) {
  std::copy(octets.begin(), octets.end(), Voies[1].BufEcrit.begin());
}

void TstCOMDRV2::ecriture() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(0);
  QVERIFY(port);
  Trame("HELLO");
  Voies[1].Etat = 21;
  QVERIFY(EcritVoie(1, 5));
  QCOMPARE(Voies[1].NbTransferes, 5u);
  QCOMPARE(port->Ecrits, QByteArray("HELLO"));
  QVERIFY(FinEcriture(1, 10));
  QCOMPARE(Voies[1].Etat, 10);

  // La ligne ne prend rien, pas de délai : l'écriture ne finit pas.
  port->Ecrits.clear();
  port->Acceptes = 0;
  Voies[1].Etat = 21;
  QVERIFY(!EcritVoie(1, 5));
  QCOMPARE(scrute([] { return FinEcriture(1, 10); }, 100, 10000), -1);
  QCOMPARE(Voies[1].Etat, 21);
  port->Accepte(5);
  QVERIFY(FinEcriture(1, 10));
  QCOMPARE(port->Ecrits, QByteArray("HELLO"));

  // Avec un délai, elle finit à son heure avec ce qui est parti.
  QVERIFY(boites.boites.isEmpty());
  Voies[1].TimeOut = 200;
  QVERIFY(ConfigureVoie(1));
  port->Ecrits.clear();
  port->Acceptes = 0;
  QVERIFY(!EcritVoie(1, 5));
  avance(50);
  port->Accepte(2);
  QCOMPARE(scrute([] { return FinEcriture(1, 10); }), 150);
  QCOMPARE(Voies[1].NbTransferes, 2u);
  QCOMPARE(port->Ecrits, QByteArray("HE"));

  // Jamais plus que BufEcrit.
  port->Acceptes = -1;
  QVERIFY(EcritVoie(1, 20000));
  QCOMPARE(Voies[1].NbTransferes, std::uint32_t(TailleBuffer));
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::ecritureEchoue() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(0);
  QVERIFY(port);
  Trame("HELLO");
  Voies[1].Etat = 21;
  essai->Panne(AppelSerie::DemarreEcriture, EIO);
  QVERIFY(!EcritVoie(1, 5));
  QCOMPARE(boites.textes(), QStringList{"Erreur 5 d'écriture sur /dev/ttyUSB0"});
  // Finie à l'appel suivant : la fenêtre sort de son état d'écriture.
  QVERIFY(FinEcriture(1, 10));
  QCOMPARE(Voies[1].Etat, 10);

  // Echec en cours de route : finie aussi, et dit une fois.
  boites.vide();
  port->Acceptes = 0;
  QVERIFY(!EcritVoie(1, 5));
  QVERIFY(!FinEcriture(1, 10));
  essai->Panne(AppelSerie::Envoi, EPIPE);
  port->Accepte(5);
  QVERIFY(FinEcriture(1, 10));
  QVERIFY(FinEcriture(1, 10));
  QCOMPARE(boites.textes(), QStringList{"Erreur 32 d'écriture sur /dev/ttyUSB0"});
}

// --- Fermeture, disparition --------------------------------------------------------

void TstCOMDRV2::fermeture() {
  EnregistreurBoites boites;
  // Jamais ouverte : rien à fermer, rien à dire, la voie est libre.
  Voies[3].Occupee = true;
  Voies[3].Etat = 12;
  FermeVoie(3);
  QVERIFY(boites.boites.isEmpty());
  QVERIFY(!Voies[3].Occupee);
  QCOMPARE(Voies[3].Etat, 0);

  // En pleine lecture : annulée d'abord, RTS baissé, tout est rendu.
  PortEssai *port = ouvre();
  QVERIFY(port);
  Voies[1].Occupee = true;
  QVERIFY(LitVoie(1, 10, 11));
  essai->Appels.clear();
  FermeVoie(1);
  QCOMPARE(essai->Appels, (QList<AppelSerie>{AppelSerie::Ligne, AppelSerie::Annule,
                                             AppelSerie::Ferme, AppelSerie::FermeEvenement}));
  QVERIFY(!essai->Port());
  QCOMPARE(essai->NbEvenementsOuverts(), 0);
  QCOMPARE(essai->Sonde(Chemin), EtatPort::Libre);
  QCOMPARE(Voies[1].HandleVoie, -1);
  QCOMPARE(Voies[1].HandleEvent, -1);
  QVERIFY(!Voies[1].Occupee);
  QCOMPARE(Voies[1].Etat, 0);
  QVERIFY(boites.boites.isEmpty());

  // Les fermetures qui échouent sont dites, la fiche est remise à zéro.
  QVERIFY(ouvre());
  essai->Panne(AppelSerie::Ferme, EIO);
  essai->Panne(AppelSerie::FermeEvenement, EBADF);
  FermeVoie(1);
  QCOMPARE(boites.textes(), (QStringList{"Erreur de fermeture du Handle VOIE",
                                         "Erreur de fermeture du Handle EVENT"}));
  QCOMPARE(Voies[1].HandleVoie, -1);
  QVERIFY(!essai->Port());
}

void TstCOMDRV2::disparition() {
  EnregistreurBoites boites;
  PortEssai *port = ouvre(100);
  QVERIFY(port);
  QVERIFY(LitVoie(1, 10, 11));
  port->Arrive("ABC");
  port->Disparait(EIO);
  QCOMPARE(scrute([] { return FinLecture(1, Voies[1].Resultat); }), 0);
  QCOMPARE(Voies[1].Resultat, 1);
  QCOMPARE(boites.textes(),
           QStringList{"Erreur 5 de lecture GETOVERLAPPEDRESULT sur /dev/ttyUSB0"});
  // La lecture qui échoue ne prend rien.
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), 3u);
  // Ensuite la ligne se tait : des échanges qui finissent sur leurs délais,
  // pas une boîte par scrutation.
  for (int n = 0; n < 20; ++n) {
    QVERIFY(LitVoie(1, 10, 11));
    QVERIFY(scrute([] { return FinLecture(1, Voies[1].Resultat); }) > 0);
    QVERIFY(AttendCarFin(1, 12));
    QVERIFY(scrute([] { return FinAttenteCarFin(1, Voies[1].Resultat); }) > 0);
  }
  QCOMPARE(boites.boites.size(), 1);

  // Disparu sans rien en cours : la première opération le dit, une fois.
  FermeVoie(1);
  boites.vide();
  port = ouvre(50);
  QVERIFY(port);
  port->Disparait(EIO);
  QVERIFY(!AttendCarFin(1, 12));
  QVERIFY(FinAttenteCarFin(1, Voies[1].Resultat));
  for (int n = 0; n < 5; ++n) {
    QVERIFY(LitVoie(1, 10, 11));
    QVERIFY(scrute([] { return FinLecture(1, Voies[1].Resultat); }) > 0);
  }
  QCOMPARE(boites.textes(), QStringList{"Erreur 5 de lecture WAITCOMMEVENT sur /dev/ttyUSB0"});
}

void TstCOMDRV2::lignesEtProprietes() {
  EnregistreurBoites boites;
  ProprietesPort p;
  QVERIFY(!ProprietesVoie(1, p));
  PortEssai *port = ouvre();
  QVERIFY(port);
  MonteRTS(1);
  MonteDTR(1);
  essai->Panne(AppelSerie::Ligne, ENOTTY);
  BaisseRTS(1); // l'échec est ignoré
  QCOMPARE(port->Lignes, (QList<CommandeLigne>{CommandeLigne::MonteRTS, CommandeLigne::MonteDTR}));
  QVERIFY(boites.boites.isEmpty());

  port->Props.dwMaxBaud = 0x10000000;
  port->Props.wSettableData = 0x0F;
  QVERIFY(ProprietesVoie(1, p));
  QCOMPARE(p.dwMaxBaud, 0x10000000u);
  QCOMPARE(p.wSettableData, std::uint16_t(0x0F));
  essai->Panne(AppelSerie::Proprietes, EIO);
  QVERIFY(!ProprietesVoie(1, p));

  essai->Ajoute(QStringLiteral("/dev/ttyUSB1"), EtatPort::Occupe);
  QCOMPARE(SondePort(QStringLiteral("/dev/ttyUSB1")), EtatPort::Occupe);
  QCOMPARE(SondePort(QStringLiteral("/dev/ttyUSB7")), EtatPort::Absent);
}

// --- Ligne : flux, cadence, écho, lignes de modem -----------------------------------

void TstCOMDRV2::controleFlux_data() {
  QTest::addColumn<int>("flux");
  QTest::addColumn<int>("rts");
  QTest::addColumn<int>("dtr");
  QTest::addColumn<bool>("materiel");
  QTest::addColumn<bool>("xonXoff");
  QTest::addColumn<bool>("dsr");
  const int P = int(ControleLigne::Poignee), A = int(ControleLigne::Active);
  // Aucun : les lignes en poignée, le reste tel que le port le dit (RTS/CTS
  // et XON/XOFF sur le périphérique d'essai).
  QTest::newRow("aucun") << int(ControleFlux::Aucun) << P << P << true << true << false;
  QTest::newRow("RTS/CTS") << int(ControleFlux::RtsCts) << P << A << true << false << false;
  QTest::newRow("XON/XOFF") << int(ControleFlux::XonXoff) << A << A << false << true << false;
  QTest::newRow("DTR/DSR") << int(ControleFlux::DtrDsr) << A << P << false << false << true;
}

void TstCOMDRV2::controleFlux() {
  QFETCH(int, flux);
  QFETCH(int, rts);
  QFETCH(int, dtr);
  QFETCH(bool, materiel);
  QFETCH(bool, xonXoff);
  QFETCH(bool, dsr);
  EnregistreurBoites boites;
  Voies[1].Flux = flux;
  FixeNomPort(1, Chemin);
  Voies[1].Vitesse = 9600;
  Voies[1].Longueur = 8;
  QVERIFY(OuvreVoie(1));
  PortEssai *port = essai->Port();
  QVERIFY(ConfigureVoie(1));
  const ConfigLigne &c = port->ConfigsEcrites.last();
  QCOMPARE(int(c.Rts), rts);
  QCOMPARE(int(c.Dtr), dtr);
  QCOMPARE(c.FluxMateriel, materiel);
  QCOMPARE(c.XonXoff, xonXoff);
  QCOMPARE(c.FluxDsr, dsr);

  // Revenir à Aucun enlève ce qu'un autre choix avait mis, pas plus.
  Voies[1].Flux = int(ControleFlux::Aucun);
  QVERIFY(ConfigureVoie(1));
  const ConfigLigne &d = port->ConfigsEcrites.last();
  if (flux == int(ControleFlux::Aucun)) {
    QVERIFY(d.XonXoff && d.FluxMateriel);
  } else {
    QVERIFY(!d.FluxMateriel && !d.XonXoff && !d.FluxDsr);
  }
  QCOMPARE(d.Rts, ControleLigne::Poignee);
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::cadence_data() {
  QTest::addColumn<uint>("entre");
  QTest::addColumn<uint>("ligne");
  QTest::addColumn<uint>("trame");
  QTest::addColumn<QByteArray>("trameEmise");
  // Ce qui est parti sur la ligne à chaque milliseconde lue, et quand
  // l'écriture finit.
  QTest::addColumn<QList<int>>("instants");
  QTest::addColumn<QList<QByteArray>>("partis");
  QTest::addColumn<int>("fin");
  QTest::newRow("5 ms entre caractères")
      << 5u << 0u << 0u << QByteArray("ABC") << QList<int>{0, 4, 5, 9, 10}
      << QList<QByteArray>{"A", "A", "AB", "AB", "ABC"} << 10;
  QTest::newRow("fin de ligne") << 0u << 20u << 0u << QByteArray("AB\nCD\r\nE\rF")
                                << QList<int>{0, 19, 20, 39, 40, 59, 60}
                                << QList<QByteArray>{"AB\n",          "AB\n",
                                                     "AB\nCD\r\n",    "AB\nCD\r\n",
                                                     "AB\nCD\r\nE\r", "AB\nCD\r\nE\r",
                                                     "AB\nCD\r\nE\rF"}
                                << 60;
  QTest::newRow("caractère et ligne s'ajoutent")
      << 2u << 10u << 0u << QByteArray("A\nB") << QList<int>{0, 2, 13, 14}
      << QList<QByteArray>{"A", "A\n", "A\n", "A\nB"} << 14;
  QTest::newRow("après la trame") << 0u << 0u << 30u << QByteArray("ABC") << QList<int>{0, 29, 30}
                                  << QList<QByteArray>{"ABC", "ABC", "ABC"} << 30;
}

void TstCOMDRV2::cadence() {
  QFETCH(uint, entre);
  QFETCH(uint, ligne);
  QFETCH(uint, trame);
  QFETCH(QByteArray, trameEmise);
  QFETCH(QList<int>, instants);
  QFETCH(QList<QByteArray>, partis);
  QFETCH(int, fin);
  EnregistreurBoites boites;
  PoseCadence(Voies[1], {entre, ligne, trame});
  PortEssai *port = ouvre(0);
  QVERIFY(port);
  QCOMPARE(port->Cadence, CadenceVoie(Voies[1]));
  Trame(trameEmise);
  EcritVoie(1, int(trameEmise.size()));
  int t = 0;
  int finie = -1;
  for (int i = 0; i < instants.size(); ++i) {
    for (; t < instants[i]; ++t) {
      if (finie < 0 && FinEcriture(1, 10))
        finie = t;
      avance(1);
    }
    QCOMPARE(port->Ecrits, partis[i]);
  }
  for (; finie < 0 && t <= fin + 1; ++t) {
    if (FinEcriture(1, 10))
      finie = t;
    else
      avance(1);
  }
  QCOMPARE(finie, fin);
  QCOMPARE(Voies[1].NbTransferes, uint(trameEmise.size()));
  // La fin d'écriture datée au dernier octet, pas à la fin du délai de trame.
  QCOMPARE(DatesVoie(1).FinEcriture, std::int64_t(fin - int(trame)) * 1000);
  QVERIFY(boites.boites.isEmpty());
}

void TstCOMDRV2::cadenceEtDelaiEcriture() {
  // Le délai d'écriture compte la ligne, pas la cadence : 100 octets à 5 ms
  // passent tous sous un délai de 200 ms.
  PoseCadence(Voies[1], {5, 0, 0});
  PortEssai *port = ouvre(200);
  QVERIFY(port);
  const QByteArray cent(100, 'x');
  Trame(cent);
  EcritVoie(1, 100);
  QVERIFY(scrute([] { return FinEcriture(1, 10); }, 1, 1000) >= 495);
  QCOMPARE(port->Ecrits, cent);
  QCOMPARE(Voies[1].NbTransferes, 100u);
  // La ligne qui ne prend plus rien est coupée au délai, cadence comprise.
  port->Ecrits.clear();
  port->Acceptes = 3;
  EcritVoie(1, 100);
  const int t = scrute([] { return FinEcriture(1, 10); }, 1, 1000);
  QVERIFY(t >= 210 && t <= 216);
  QCOMPARE(Voies[1].NbTransferes, 3u);
}

void TstCOMDRV2::sansEcho_data() {
  QTest::addColumn<bool>("sansEcho");
  QTest::addColumn<QList<QByteArray>>("arrivees");
  QTest::addColumn<int>("apresMs"); // l'écho arrive tant de ms après l'émission
  QTest::addColumn<QByteArray>("recu");
  QTest::newRow("écho puis réponse")
      << true << QList<QByteArray>{"HEL", "LOrep"} << 0 << QByteArray("rep");
  // Une réponse identique à la question (Modbus, fonction 6) après l'écho.
  QTest::newRow("réponse comme la trame")
      << true << QList<QByteArray>{"HELLOHELLO"} << 0 << QByteArray("HELLO");
  QTest::newRow("écho abîmé") << true << QList<QByteArray>{"HEXLOr"} << 0 << QByteArray("XLOr");
  QTest::newRow("sans l'option") << false << QList<QByteArray>{"HELLOrep"} << 0
                                 << QByteArray("HELLOrep");
  QTest::newRow("trop tard pour un écho")
      << true << QList<QByteArray>{"HELLO"} << 600 << QByteArray("HELLO");
}

void TstCOMDRV2::sansEcho() {
  QFETCH(bool, sansEcho);
  QFETCH(QList<QByteArray>, arrivees);
  QFETCH(int, apresMs);
  QFETCH(QByteArray, recu);
  PoseRs485(Voies[1], {true, 0, 0, sansEcho});
  PortEssai *port = ouvre(0);
  QVERIFY(port);
  QCOMPARE(port->Rs485Pose, Rs485Voie(Voies[1]));
  Trame("HELLO");
  QVERIFY(EcritVoie(1, 5));
  avance(apresMs);
  for (const QByteArray &a : arrivees)
    port->Arrive(a);
  QVERIFY(LitEtatVoie(1));
  QCOMPARE(NbEnAttente(1), uint(recu.size()));
  QVERIFY(LitVoie(1, int(recu.size()), 11));
  QCOMPARE(QByteArray(reinterpret_cast<const char *>(Voies[1].BufLect.data()),
                      qsizetype(Voies[1].NbTransferes)),
           recu);
}

void TstCOMDRV2::lignesModem() {
  EnregistreurBoites boites;
  LignesModem l;
  QVERIFY(!LignesVoie(1, l)); // pas de port
  PortEssai *port = ouvre();
  QVERIFY(port);
  port->Modem = {true, false, true, false, false, false};
  QVERIFY(CommandeVoie(1, CommandeLigne::MonteDTR));
  QVERIFY(LignesVoie(1, l));
  QCOMPARE(l, (LignesModem{true, false, true, false, false, true}));
  // Un pseudo-terminal n'a pas de lignes : faux, sans boîte.
  port->AvecLignes = false;
  QVERIFY(!LignesVoie(1, l));
  QCOMPARE(DerniereErreur(), ENOTTY);
  QVERIFY(boites.boites.isEmpty());

  QVERIFY(CoupureVoie(1, true));
  QVERIFY(CoupureVoie(1, false));
  QCOMPARE(port->Coupures, (QList<bool>{true, false}));
  essai->Panne(AppelSerie::Coupure, EIO);
  QVERIFY(!CoupureVoie(1, true));
  essai->Panne(AppelSerie::Ligne, EIO);
  QVERIFY(!CommandeVoie(1, CommandeLigne::BaisseRTS));
  QCOMPARE(
      boites.textes(),
      (QStringList{QStringLiteral("Erreur %1 dans SETCOMMBREAK sur /dev/ttyUSB0").arg(EIO),
                   QStringLiteral("Erreur %1 dans ESCAPECOMMFUNCTION sur /dev/ttyUSB0").arg(EIO)}));
}

QTEST_APPLESS_MAIN(TstCOMDRV2)
#include "tst_COMDRV2.moc"
