/*
 * Checks how MemoireReglages keeps settings, recent lists, histories, reply rules and frame
 * placement. Tests that touch the disk generally write through one instance, synchronise it, then
 * read through a fresh one, so that a value surviving only in memory cannot pass. init() gives
 * every test and data row an empty start, and a message handler gathers warnings in a shared list,
 * which lets a test check what was reported as well as what was returned.
 */
#include "Historique.h"
#include "MemoireReglages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Les lignes que la mémoire écrit sur la sortie d'erreur.
QStringList avertissements;
// Qt takes a plain function as message handler, with no object attached, which is why the list it
// fills lives at namespace level. Messages of other types are dropped while it is installed.
void Capte(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtWarningMsg)
    avertissements << message;
}

bool EcritFichier(const QString &chemin, const QByteArray &octets) {
  QFile f(chemin);
  // A short write counts as failure too: the number of bytes written must equal the size asked
  // for.
  return f.open(QIODevice::WriteOnly) && f.write(octets) == octets.size();
}
} // namespace

// Qt Test runs initTestCase() once, then init() and cleanup() around every test, and again around
// each row of a test that has a _data() partner.
class TstMemoireReglages : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void deuxInstances();
  void fichierAbime_data();
  void fichierAbime();
  void retientSeulementLaTable();
  void listesRecentes();
  void historiqueParSorte();
  void reglesParSorte_data();
  void reglesParSorte();
  void placeDuCadre();
  void recentsEnTete_data();
  void recentsEnTete();

private:
  // Deleted with its contents when the test object goes, so it must outlive every instance that
  // writes under it.
  QTemporaryDir config;
  QString ini;
};

void TstMemoireReglages::initTestCase() {
  // Avant le premier QSettings : son dossier de configuration se lit une fois.
  QVERIFY(config.isValid());
  // Sends the default settings location into the temporary folder, so that deuxInstances(), which
  // passes no path, leaves the user's own configuration alone.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  ini = config.filePath(QStringLiteral("essai.ini"));
}

void TstMemoireReglages::init() {
  for (const QString &c :
       {ini, ini + QStringLiteral(".refuse"), ini + QStringLiteral(".refuse-2")}) {
    // Both removals are needed: the "dossier" row puts a folder where a file is expected, and
    // QFile::remove() does not delete folders. A path that doesn't exist is no error here.
    QFile::remove(c);
    QDir(c).removeRecursively();
  }
  avertissements.clear();
  qInstallMessageHandler(Capte);
}

// Runs even when a test fails, so the capturing handler never stays installed between tests.
void TstMemoireReglages::cleanup() { qInstallMessageHandler(nullptr); }

// The one test that uses the default location. Its first check expects no saved settings, which
// holds because the other tests all work on the path in ini.
void TstMemoireReglages::deuxInstances() {
  QVariantMap serie{{"Port", "/dev/ttyUSB3"}, {"Vitesse", 115200}, {"Parite", 2},
                    {"SurCar", true},         {"TimeOut", -1},     {"CarFin", 10}};
  QVariantMap client{{"IP1", 127}, {"IP2", 0}, {"IP3", 0}, {"IP4", 1}, {"Port", 5020}};
  {
    MemoireReglages premiere;
    QVERIFY(premiere.Reglages(SorteFenetre::Serie).isEmpty());
    premiere.RetientReglages(SorteFenetre::Serie, serie);
    premiere.RetientReglages(SorteFenetre::ClientIp, client);
    premiere.RetientPort("/dev/ttyUSB3");
    premiere.RetientHistorique(SorteFenetre::Serie, {"#02A\r\nB#03", "é"});
    QVERIFY(premiere.Synchronise());
  }
  // Le fichier est là où l'organisation le veut, et sur le disque.
  const QString attendu = config.filePath(QStringLiteral("Marvesto/Marvesto.ini"));
  QVERIFY(QFile::exists(attendu));
  QFile f(attendu);
  QVERIFY(f.open(QIODevice::ReadOnly));
  // Reads the raw bytes rather than going through the class, to show that the number is stored as
  // plain text under its own name.
  QVERIFY(f.readAll().contains("Vitesse=115200"));

  MemoireReglages seconde;
  QCOMPARE(seconde.Fichier(), attendu);
  QCOMPARE(seconde.Reglages(SorteFenetre::Serie), serie);
  QCOMPARE(seconde.Reglages(SorteFenetre::ClientIp), client);
  QVERIFY(seconde.Reglages(SorteFenetre::ServeurIp).isEmpty());
  QCOMPARE(seconde.PortsRecents(), QStringList{"/dev/ttyUSB3"});
  QCOMPARE(seconde.Historique(SorteFenetre::Serie), (QStringList{"#02A\r\nB#03", "é"}));
  // An INI file holds only text, so getting an int back shows that the type is restored on
  // reading.
  QCOMPARE(seconde.Reglages(SorteFenetre::Serie).value("Vitesse").typeId(), QMetaType::Int);
  QVERIFY(avertissements.isEmpty());
}

// Each row gives the content, the way to lay it down, the serial settings expected, the number of
// warnings and whether the file is moved aside. Two outcomes are kept apart: a file unreadable as
// a whole is set aside, while a readable one stays and loses only its bad values. With Vitesse=0,
// Parite=9, SurCar=peut-etre and Longueur=7, only Longueur comes back, with one warning for the
// three others.
void TstMemoireReglages::fichierAbime_data() {
  QTest::addColumn<QByteArray>("contenu");
  QTest::addColumn<QString>("sorte"); // absent, dossier, gros, sinon le contenu
  QTest::addColumn<QVariantMap>("serie");
  QTest::addColumn<int>("lignes");
  QTest::addColumn<bool>("deCote");
  QTest::newRow("absent") << QByteArray() << "absent" << QVariantMap() << 0 << false;
  QTest::newRow("dossier") << QByteArray() << "dossier" << QVariantMap() << 1 << true;
  QTest::newRow("énorme") << QByteArray() << "gros" << QVariantMap() << 1 << true;
  QTest::newRow("octets quelconques") << QByteArray::fromHex("00ff015b0a3d7ffe5d5d5d0a5c5c5c")
                                      << "contenu" << QVariantMap() << 1 << true;
  // Marque et clés valables ne sauvent pas un fichier qui n'est pas du texte.
  QTest::newRow("binaire avec la marque")
      << QByteArray("[Marvesto]\nFormat=1\n\n[serie]\nVitesse=300\n\x01\x02\x03=\x04\n")
      << "contenu" << QVariantMap() << 1 << true;
  // The bytes ff and fe never occur in valid UTF-8. The sound line Vitesse=300 is given up with
  // the rest, hence the empty map.
  QTest::newRow("UTF-8 invalide") << QByteArray("[serie]\nVitesse=300\nPort=/dev/\xff\xfe\n")
                                  << "contenu" << QVariantMap() << 1 << true;
  // An existing file of zero bytes is treated like an absent one: no warning, nothing set aside.
  QTest::newRow("vide") << QByteArray() << "contenu" << QVariantMap() << 0 << false;
  // Un fichier de cette version, coupé après ses premières lignes.
  QTest::newRow("tronqué") << QByteArray("[Marvesto]\nFormat=1\n\n[serie]\nVitesse=300\nPari")
                           << "contenu" << QVariantMap{{"Vitesse", 300}} << 0 << false;
  // Un texte, accents et tabulations compris : le dernier cas gardé.
  QTest::newRow("texte accentué")
      << QByteArray("[Marvesto]\r\nFormat=1\r\n[serie]\r\nPort=/dev/\xc3\xa9\t\r\nStop=2\r\n")
      << "contenu" << QVariantMap{{"Port", "/dev/\u00e9"}, {"Stop", 2}} << 0 << false;
  // Deux valeurs fausses : chacune prise par défaut, une seule ligne dite.
  QTest::newRow("valeurs hors bornes")
      << QByteArray("[serie]\nVitesse=0\nParite=9\nLongueur=7\nSurCar=peut-etre\n") << "contenu"
      << QVariantMap{{"Longueur", 7}} << 1 << false;
  // Inside the quotes, the INI escape \n becomes a real line break, so the port is refused while
  // Stop=2 is kept.
  QTest::newRow("port sur deux lignes") << QByteArray("[serie]\nPort=\"/dev/a\\n/dev/b\"\nStop=2\n")
                                        << "contenu" << QVariantMap{{"Stop", 2}} << 1 << false;
}

// With .refuse already taken, a file set aside now has to go to .refuse-2, which is where the
// later checks look for it.
void TstMemoireReglages::fichierAbime() {
  QFETCH(QByteArray, contenu);
  QFETCH(QString, sorte);
  QFETCH(QVariantMap, serie);
  QFETCH(int, lignes);
  QFETCH(bool, deCote);
  // Un fichier déjà mis de côté une autre fois reste tel quel.
  QVERIFY(EcritFichier(ini + ".refuse", "mis de côté avant"));
  // The "absent" row matches none of these branches, so no file is created.
  if (sorte == "dossier")
    QVERIFY(QDir().mkpath(ini));
  else if (sorte == "gros")
    QVERIFY(EcritFichier(ini, QByteArray(TailleMaxIni + 1, 'x')));
  else if (sorte == "contenu")
    QVERIFY(EcritFichier(ini, contenu));
  {
    MemoireReglages m(ini);
    QCOMPARE(m.Reglages(SorteFenetre::Serie), serie);
    QVERIFY(m.Reglages(SorteFenetre::ClientIp).isEmpty());
    m.PortsRecents();
    m.Historique(SorteFenetre::Serie);
    // Counted after reads of several groups, so a problem reported again at each read would exceed
    // the expected number.
    QCOMPARE(avertissements.size(), lignes);
    // Il retient encore ce qu'on lui donne, et dit vrai quand il l'a écrit.
    m.RetientReglages(SorteFenetre::Serie, {{"Vitesse", 600}});
    QVERIFY(m.Synchronise());
  }
  QCOMPARE(MemoireReglages(ini).Reglages(SorteFenetre::Serie).value("Vitesse"), QVariant(600));
  QFile avant(ini + ".refuse");
  QVERIFY(avant.open(QIODevice::ReadOnly));
  QCOMPARE(avant.readAll(), QByteArray("mis de côté avant"));
  const QString cote = ini + ".refuse-2";
  QCOMPARE(QFileInfo::exists(cote), deCote);
  if (deCote) {
    // Mis de côté, jamais détruit ; rien de lui n'est revenu dans le nouveau.
    if (sorte == "gros")
      QCOMPARE(QFileInfo(cote).size(), TailleMaxIni + 1);
    else if (sorte == "contenu") {
      QFile f(cote);
      QVERIFY(f.open(QIODevice::ReadOnly));
      QCOMPARE(f.readAll(), contenu);
    }
    // Forgets the warnings of the first opening, so that the check below concerns only the newly
    // written file.
    avertissements.clear();
    MemoireReglages relu(ini);
    QCOMPARE(relu.Reglages(SorteFenetre::Serie), (QVariantMap{{"Vitesse", 600}}));
    QVERIFY2(avertissements.isEmpty(), qPrintable(avertissements.join('\n')));
  }
}

// IP1 is accepted for a client in deuxInstances() but not for a server; Inconnue and ValFin=999
// are dropped as well. The same instance answers, so the filter shows without going through the
// disk.
void TstMemoireReglages::retientSeulementLaTable() {
  MemoireReglages m(ini);
  m.RetientReglages(
      SorteFenetre::ServeurIp,
      {{"Port", 502}, {"IP1", 10}, {"Inconnue", 1}, {"ValFin", 999}, {"AvecCRLF", true}});
  QCOMPARE(m.Reglages(SorteFenetre::ServeurIp), (QVariantMap{{"Port", 502}, {"AvecCRLF", true}}));
  // Chaque sorte a son groupe : le port du serveur n'est pas celui du client.
  QVERIFY(m.Reglages(SorteFenetre::ClientIp).isEmpty());
}

void TstMemoireReglages::listesRecentes() {
  MemoireReglages m(ini);
  for (int i = 0; i < 14; ++i)
    m.RetientPort(QStringLiteral("/dev/ttyUSB%1").arg(i));
  // Using a port again moves it to the front: 5, 13, 12, then 11 down to 6, then 4. Port 3 would
  // come eleventh, so its absence below requires a limit of ten or less.
  m.RetientPort("/dev/ttyUSB5");
  // Neither the empty name nor the one with a line break may enter the list; otherwise ttyUSB5
  // would no longer be first.
  m.RetientPort("");
  m.RetientPort("/dev/a\n/dev/b");
  const QStringList ports = m.PortsRecents();
  QCOMPARE(ports.size(), MaxPortsRecents);
  QCOMPARE(ports.mid(0, 3), (QStringList{"/dev/ttyUSB5", "/dev/ttyUSB13", "/dev/ttyUSB12"}));
  QVERIFY(!ports.contains("/dev/ttyUSB3"));
  for (int i = 0; i < 7; ++i)
    m.RetientSession(QStringLiteral("/srv/ligne%1.mvs").arg(i));
  QCOMPARE(m.SessionsRecentes(),
           (QStringList{"/srv/ligne6.mvs", "/srv/ligne5.mvs", "/srv/ligne4.mvs", "/srv/ligne3.mvs",
                        "/srv/ligne2.mvs"}));
  QVERIFY(m.Synchronise());
  QCOMPARE(MemoireReglages(ini).PortsRecents(), ports);
}

// When the list is too long its beginning is kept, so callers must put the texts that matter most
// first.
void TstMemoireReglages::historiqueParSorte() {
  QStringList beaucoup;
  for (int i = 0; i < 150; ++i)
    beaucoup << QString::number(i);
  {
    MemoireReglages m(ini);
    m.RetientHistorique(SorteFenetre::ClientIp, beaucoup);
    m.RetientHistorique(SorteFenetre::ServeurIp, {"seul"});
    QVERIFY(m.Synchronise());
  }
  MemoireReglages m(ini);
  QCOMPARE(m.Historique(SorteFenetre::ClientIp), beaucoup.mid(0, MaxHistorique));
  // Une liste d'un seul texte se relit comme une liste.
  QCOMPARE(m.Historique(SorteFenetre::ServeurIp), QStringList{"seul"});
  QVERIFY(m.Historique(SorteFenetre::Serie).isEmpty());
}

// An empty stocke leaves the file as the class wrote it. The three others fail at different
// depths: an array never closed, valid JSON that is not an array, and a well-formed rule whose
// motif is not valid.
void TstMemoireReglages::reglesParSorte_data() {
  // Ce que le fichier tient sous la clé : relu tel quel, ou refusé (vide et dit).
  QTest::addColumn<QString>("stocke");
  QTest::addColumn<bool>("refuse");
  QTest::newRow("retenues") << QString() << false;
  QTest::newRow("JSON tronqué") << R"([{"motif":"#01")" << true;
  QTest::newRow("objet") << R"({"motif":"#01"})" << true;
  QTest::newRow("motif faux") << R"([{"motif":"#ZZ","reponse":"A"}])" << true;
}

void TstMemoireReglages::reglesParSorte() {
  QFETCH(QString, stocke);
  QFETCH(bool, refuse);
  // Every field differs between the two rules, so one that always came back with the same value
  // would be noticed.
  const QList<RegleReponse> regles{{"#01#03*", "#01#03#02#00#07", true, true, 0},
                                   {"*", "NAK", false, false, 250}};
  {
    MemoireReglages m(ini);
    m.RetientRegles(SorteFenetre::ClientIp, regles);
    QVERIFY(m.Synchronise());
  }
  if (!stocke.isEmpty()) {
    // Replaces the stored rules behind the class's back. The block matters: destroying QSettings
    // writes the change out before the next instance opens the file.
    QSettings s(ini, QSettings::IniFormat);
    s.setValue(QStringLiteral("client/ReponsesAutomatiques"), stocke);
  }
  MemoireReglages m(ini);
  QCOMPARE(m.Regles(SorteFenetre::ClientIp), refuse ? QList<RegleReponse>() : regles);
  QCOMPARE(avertissements.isEmpty(), !refuse);
  QVERIFY(m.Regles(SorteFenetre::Serie).isEmpty());
}

// A negative x is legitimate and must survive, whereas a zero width is ignored and leaves the
// earlier placement intact.
void TstMemoireReglages::placeDuCadre() {
  {
    MemoireReglages m(ini);
    QCOMPARE(m.Cadre(), PlaceCadre());
    QVERIFY(m.DemandeSessionEnQuittant());
    m.RetientCadre({QRect(-40, 30, 1024, 700), true});
    // Une place hors bornes n'efface pas la bonne.
    m.RetientCadre({QRect(0, 0, 0, 700), false});
    m.RetientDemandeSessionEnQuittant(false);
    QVERIFY(m.Synchronise());
  }
  {
    MemoireReglages m(ini);
    QCOMPARE(m.Cadre(), (PlaceCadre{QRect(-40, 30, 1024, 700), true}));
    QVERIFY(!m.DemandeSessionEnQuittant());
  }
  // Écrite par une autre main, hors bornes ou pas un rectangle : rien.
  const QList<std::pair<QVariant, bool>> valeurs = {{QRect(0, 0, 32768, 600), false},
                                                    {QRect(0, 0, 32767, 32767), true},
                                                    {QRect(0, -32768, 800, 600), false},
                                                    {QStringLiteral("grande"), false}};
  // Each pass overwrites the same key. The cases sit on the limits: a width of 32767 passes and
  // 32768 does not, and a y of -32768 is refused.
  for (const auto &[valeur, valable] : valeurs) {
    {
      QSettings s(ini, QSettings::IniFormat);
      s.setValue("cadre/Geometrie", valeur);
    }
    MemoireReglages m(ini);
    // A refused value must yield an invalid rectangle, which for QRect means a width or height
    // below one.
    QCOMPARE(m.Cadre().geometrie.isValid(), valable);
  }
}

// Recent ports come first in their own order, then the remaining found ports in theirs. A recent
// port that was not found is never added, so an empty search gives an empty list.
void TstMemoireReglages::recentsEnTete_data() {
  QTest::addColumn<QStringList>("trouves");
  QTest::addColumn<QStringList>("recents");
  QTest::addColumn<QStringList>("liste");
  const QStringList trouves{"/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1"};
  QTest::newRow("sans récent") << trouves << QStringList() << trouves;
  QTest::newRow("récents d'abord, du plus récent")
      << trouves << QStringList{"/dev/ttyUSB1", "/dev/ttyS1"}
      << QStringList{"/dev/ttyUSB1", "/dev/ttyS1", "/dev/ttyUSB0"};
  QTest::newRow("récent débranché absent")
      << trouves << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0"}
      << QStringList{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyUSB1"};
  QTest::newRow("aucun port") << QStringList() << QStringList{"/dev/ttyUSB0"} << QStringList();
}

void TstMemoireReglages::recentsEnTete() {
  QFETCH(QStringList, trouves);
  QFETCH(QStringList, recents);
  QFETCH(QStringList, liste);
  QCOMPARE(PortsRecentsEnTete(trouves, recents), liste);
}

// No application object is created, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(TstMemoireReglages)
#include "tst_MemoireReglages.moc"
