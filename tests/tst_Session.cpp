/*
 * Checks that a session survives being encoded and read back, and that a bad one is refused with a
 * message naming the faulty place. SessionComplete supplies a rich session for the round trips;
 * UneFenetre and AvecReglage build small JSON documents with one thing changed. The tables feed
 * those bytes to DecodeSession, while the file cases go through EcritSession and LitSession. A
 * failed read must leave the session it was given with no windows, so the refusal cases look at
 * the result as well as the error.
 */
#include "COMDRV2.h"
#include "FichierBorne.h"
#include "Session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Une ligne de commissionnement : une fenêtre de chaque sorte, rien aux
// valeurs par défaut, des textes qui gênent (retours, accents, dièses).
Session SessionComplete() {
  // The three kinds of window share the work: each fills fields that the others leave alone, so a
  // field lost in writing or reading shows up in Egales.
  Session s;
  FenetreSession serie;
  serie.sorte = SorteFenetre::Serie;
  serie.reglages = ReglagesParDefaut(SorteFenetre::Serie);
  serie.reglages[QStringLiteral("Port")] = QStringLiteral("/dev/ttyUSB1");
  serie.reglages[QStringLiteral("IdentitePort")] =
      QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  serie.reglages[QStringLiteral("Vitesse")] = 19200;
  serie.reglages[QStringLiteral("Parite")] = 2;
  serie.reglages[QStringLiteral("Longueur")] = 7;
  serie.reglages[QStringLiteral("Stop")] = 2;
  // A negative value must come back unchanged: this setting is not limited to positive numbers,
  // and acceptes_data takes it down to INT_MIN.
  serie.reglages[QStringLiteral("TimeOut")] = -5;
  serie.reglages[QStringLiteral("CarFin")] = 27;
  serie.reglages[QStringLiteral("SurCar")] = true;
  serie.reglages[QStringLiteral("AvecCRC16")] = true;
  // The negative x stands for a window partly off the left edge, which must be kept as it is.
  serie.geometrie = QRect(-10, 20, 640, 300);
  serie.texte = QStringLiteral("#02Lecture\r\nétat#03");
  // The second frame has an empty text, which is allowed; an empty name is not.
  serie.trames = {{QStringLiteral("Lecture état"), QStringLiteral("#01#03")},
                  {QStringLiteral("Reset"), QString()}};
  // The shortest period accepted, 10 ms. The server window below takes the longest, one hour, and
  // refus_data tries the values just outside.
  serie.periodeRepetition = 10;
  FenetreSession client;
  client.sorte = SorteFenetre::ClientIp;
  client.reglages = ReglagesParDefaut(SorteFenetre::ClientIp);
  client.reglages[QStringLiteral("IP1")] = 127;
  client.reglages[QStringLiteral("IP2")] = 0;
  client.reglages[QStringLiteral("IP3")] = 0;
  client.reglages[QStringLiteral("IP4")] = 1;
  client.reglages[QStringLiteral("Port")] = 65535;
  client.reglages[QStringLiteral("Reconnexion")] = true;
  client.texte = QStringLiteral("6F00");
  // The two rules differ in each field, flags and delay included, so swapped or forgotten fields
  // cannot pass unnoticed.
  client.reponses = {{QStringLiteral("#01#03*"), QStringLiteral("#01#03#02#00#07"), true, true, 0},
                     {QStringLiteral("*"), QStringLiteral("NAK"), false, false, 250}};
  client.sequence.continueSurEchec = true;
  client.sequence.etapes = {{SorteEtape::Envoi, QStringLiteral("#01#03"), false, 0, 1},
                            {SorteEtape::Attente, QStringLiteral("#01*"), true, 200, 1}};
  FenetreSession serveur;
  serveur.sorte = SorteFenetre::ServeurIp;
  serveur.reglages = ReglagesParDefaut(SorteFenetre::ServeurIp);
  // Port 0 is a legal value and must not be mistaken for a missing setting.
  serveur.reglages[QStringLiteral("Port")] = 0;
  serveur.reglages[QStringLiteral("AvecHexa")] = false;
  serveur.periodeRepetition = 3600 * 1000;
  s.fenetres = {serie, client, serveur};
  return s;
}

// Compares the windows field by field. A field added to FenetreSession must be added here too, or
// the round trips would not notice its loss. The place of the main frame is not compared;
// placeDuCadre does that.
bool Egales(const Session &a, const Session &b) {
  if (a.fenetres.size() != b.fenetres.size())
    return false;
  for (qsizetype i = 0; i < a.fenetres.size(); ++i) {
    const FenetreSession &x = a.fenetres[i], &y = b.fenetres[i];
    if (x.sorte != y.sorte || x.reglages != y.reglages || x.geometrie != y.geometrie ||
        x.texte != y.texte || x.trames != y.trames || x.periodeRepetition != y.periodeRepetition ||
        x.reponses != y.reponses || x.sequence != y.sequence)
      return false;
  }
  return true;
}

// Une session d'une fenêtre dont on change un morceau.
QByteArray UneFenetre(const QJsonObject &fenetre) {
  // The envelope is correct, so when such a document is refused the cause lies in the window
  // passed in.
  return QJsonDocument(QJsonObject{{"type", "session marvesto"},
                                   {"version", 1},
                                   {"fenetres", QJsonArray{fenetre}}})
      .toJson();
}
// Sets a single setting and leaves the others absent. Absent settings take their defaults, so only
// the given value can cause a refusal.
QByteArray AvecReglage(const char *sorte, const char *cle, const QJsonValue &v) {
  return UneFenetre(QJsonObject{{"sorte", sorte}, {"reglages", QJsonObject{{cle, v}}}});
}
} // namespace

// The _data slots fill the table for the slot of the same name, which Qt Test then runs once per
// row.
class TstSession : public QObject {
  Q_OBJECT
private slots:
  void allerRetour();
  void fichierAllerRetour();
  void refus_data();
  void refus();
  void acceptes_data();
  void acceptes();
  void clesInconnuesEtAbsentes();
  void fichiersRefuses_data();
  void fichiersRefuses();
  void ecritureRefuseeSiIllisible();
  void placeDuCadre_data();
  void placeDuCadre();
};

void TstSession::allerRetour() {
  const Session s = SessionComplete();
  Session relue;
  QString erreur;
  // The error text is shown if decoding fails, which tells at once which field the encoder and the
  // decoder disagree on.
  QVERIFY2(DecodeSession(EncodeSession(s), relue, erreur), qPrintable(erreur));
  QVERIFY(Egales(s, relue));
  // Des types exacts : un dialogue relit des int et des bool, pas des doubles.
  QCOMPARE(relue.fenetres[0].reglages.value("Vitesse").typeId(), QMetaType::Int);
  // Egales cannot replace these type checks: QVariant compares numbers by value, so 19200.0 would
  // equal 19200 there. JSON has a single number type, so the decoder must restore the int itself.
  QCOMPARE(relue.fenetres[0].reglages.value("SurCar").typeId(), QMetaType::Bool);
  // The client window was given no geometry. It must come back invalid, not as some default
  // rectangle.
  QVERIFY(!relue.fenetres[1].geometrie.isValid());
}

// Same round trip as allerRetour, but through a real file, so that the writing and reading on disk
// are covered too.
void TstSession::fichierAllerRetour() {
  QTemporaryDir dir;
  const QString chemin = dir.filePath(QStringLiteral("ligne3.mvs"));
  QString erreur;
  QVERIFY2(EcritSession(chemin, SessionComplete(), erreur), qPrintable(erreur));
  Session relue;
  QVERIFY2(LitSession(chemin, relue, erreur), qPrintable(erreur));
  QVERIFY(Egales(SessionComplete(), relue));
}

void TstSession::refus_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<QString>("motif"); // ce que le message doit nommer

  const QByteArray bonne = EncodeSession(SessionComplete());
  // Half of a good document, as an interrupted copy would leave it.
  QTest::newRow("tronqué") << bonne.left(bonne.size() / 2) << "JSON valide";
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end: 2 bytes, a space and 7 letters make 10.
  QTest::newRow("pas JSON") << QByteArray("\x00\xff garbage", 10) << "JSON valide";
  QTest::newRow("vide") << QByteArray() << "JSON valide";
  QTest::newRow("tableau") << QByteArray("[1,2]") << "session Marvesto";
  // Valid JSON from the same program but of another type: the type field must be checked, not only
  // the syntax.
  QTest::newRow("trames") << QByteArray(R"({"type":"trames marvesto","version":1})")
                          << "session Marvesto";
  QTest::newRow("sans version") << QByteArray(R"({"type":"session marvesto","fenetres":[]})")
                                << "version";
  QTest::newRow("version texte")
      << QByteArray(R"({"type":"session marvesto","version":"1","fenetres":[]})") << "version";
  QTest::newRow("version 0") << QByteArray(
                                    R"({"type":"session marvesto","version":0,"fenetres":[]})")
                             << "version";
  // A fractional version must be refused, not rounded down to 1.
  QTest::newRow("version 1.5") << QByteArray(
                                      R"({"type":"session marvesto","version":1.5,"fenetres":[]})")
                               << "version";
  // A version above the known one gets its own message, so the user knows that the file is not
  // damaged.
  QTest::newRow("plus récente") << QByteArray(
                                       R"({"type":"session marvesto","version":2,"fenetres":[]})")
                                << "plus récente";
  // 1e300 does not fit in an int, yet it must still be reported as newer. The comparison therefore
  // has to come before any conversion.
  QTest::newRow("très récente")
      << QByteArray(R"({"type":"session marvesto","version":1e300,"fenetres":[]})")
      << "plus récente";
  QTest::newRow("fenetres absent")
      << QByteArray(R"({"type":"session marvesto","version":1})") << "« fenetres »";
  // The message gives the index of the faulty window, counted from 0.
  QTest::newRow("fenêtre nombre")
      << QByteArray(R"({"type":"session marvesto","version":1,"fenetres":[3]})")
      << "« fenetres[0] »";
  QTest::newRow("sorte inconnue") << UneFenetre({{"sorte", "modbus"}}) << "fenetres[0].sorte";
  QTest::newRow("sans sorte") << UneFenetre({{"texte", "x"}}) << "fenetres[0].sorte";

  // One wrong setting: row name, kind of window, key and value. The expected message is built from
  // the key, so a new case takes one line.
  struct Cas {
    const char *nom, *sorte, *cle;
    QJsonValue v;
  };
  const Cas cas[] = {
      {"vitesse nulle", "serie", "Vitesse", 0},
      {"vitesse texte", "serie", "Vitesse", "9600"},
      {"parité 5", "serie", "Parite", 5},
      {"stop 3", "serie", "Stop", 3},
      {"longueur 9", "serie", "Longueur", 9},
      {"longueur 4", "serie", "Longueur", 4},
      {"flux 4", "serie", "Flux", 4},
      {"cadence négative", "serie", "EntreCaracteres", -1},
      {"cadence au-delà", "serie", "FinLigne", 60001},
      {"timeout > 32 bits", "serie", "TimeOut", 2147483648.0},
      {"timeout fraction", "serie", "TimeOutCar", 1.5},
      {"carfin 256", "serie", "CarFin", 256},
      {"longattend 0", "serie", "LongAttend", 0},
      {"longattend 256", "client", "LongAttend", 256},
      {"valdebut -1", "serveur", "ValDebut", -1},
      {"valfin null", "serie", "ValFin", QJsonValue::Null},
      {"booléen texte", "serie", "AvecHexa", "true"},
      {"booléen 1", "client", "AvecCRLF", 1},
      {"port trop long", "serie", "Port", QString(LongNomPort + 1, 'a')},
      {"port avec retour", "serie", "Port", "/dev/ttyS1\n/etc"},
      {"port nombre", "serie", "Port", 3},
      {"ip1 256", "client", "IP1", 256},
      {"port ip 65536", "client", "Port", 65536},
      {"port ip texte", "serveur", "Port", "502"},
      {"port serveur -1", "serveur", "Port", -1},
  };
  // The error must give the full path: for "vitesse nulle" it is fenetres[0].reglages.Vitesse.
  for (const Cas &c : cas)
    QTest::newRow(c.nom) << AvecReglage(c.sorte, c.cle, c.v)
                         << QStringLiteral("fenetres[0].reglages.%1").arg(c.cle);

  QTest::newRow("réglages tableau")
      << UneFenetre({{"sorte", "serie"}, {"reglages", QJsonArray{}}}) << "fenetres[0].reglages";
  // The height, 9, is valid, so only the width can be the cause. The rows that follow also spoil
  // one field at a time.
  QTest::newRow("largeur 0")
      << UneFenetre(
             {{"sorte", "serie"},
              {"geometrie", QJsonObject{{"x", 0}, {"y", 0}, {"largeur", 0}, {"hauteur", 9}}}})
      << "geometrie.largeur";
  QTest::newRow("sans hauteur") << UneFenetre({{"sorte", "client"},
                                               {"geometrie",
                                                QJsonObject{{"x", 0}, {"y", 0}, {"largeur", 9}}}})
                                << "geometrie.hauteur";
  QTest::newRow("x lointain")
      << UneFenetre(
             {{"sorte", "serie"},
              {"geometrie", QJsonObject{{"x", 40000}, {"y", 0}, {"largeur", 9}, {"hauteur", 9}}}})
      << "geometrie.x";
  // One below the minimum of 10 ms.
  QTest::newRow("période 9 ms") << UneFenetre({{"sorte", "serie"}, {"periodeRepetition", 9}})
                                << "periodeRepetition";
  // One above the maximum of 3600000 ms, that is one hour.
  QTest::newRow("période > 1 h") << UneFenetre({{"sorte", "serie"}, {"periodeRepetition", 3600001}})
                                 << "periodeRepetition";
  // One character above the limit.
  QTest::newRow("texte trop long")
      << UneFenetre({{"sorte", "serie"}, {"texte", QString(LongTexteTrame + 1, 'A')}})
      << "fenetres[0].texte";
  QTest::newRow("texte nombre") << UneFenetre({{"sorte", "serie"}, {"texte", 5}})
                                << "fenetres[0].texte";
  QTest::newRow("trames objet") << UneFenetre({{"sorte", "serie"}, {"trames", QJsonObject{}}})
                                << "fenetres[0].trames";
  QTest::newRow("trame sans nom")
      << UneFenetre({{"sorte", "serie"}, {"trames", QJsonArray{QJsonObject{{"texte", "A"}}}}})
      << "fenetres[0].trames[0].nom";
  // Names are trimmed on reading, so a name made of spaces counts as empty.
  QTest::newRow("nom blanc") << UneFenetre({{"sorte", "serie"},
                                            {"trames", QJsonArray{QJsonObject{{"nom", "  "},
                                                                              {"texte", "A"}}}}})
                             << "trames[0].nom";
  QTest::newRow("nom sur deux lignes")
      << UneFenetre({{"sorte", "serie"},
                     {"trames", QJsonArray{QJsonObject{{"nom", "a\nb"}, {"texte", "A"}}}}})
      << "trames[0].nom";
  QTest::newRow("trame sans texte")
      << UneFenetre(
             {{"sorte", "serie"}, {"trames", QJsonArray{QJsonObject{{"nom", "a"}, {"texte", 1}}}}})
      << "trames[0].texte";
  // The loop runs from 0 to MaxTrames inclusive, which gives one frame too many. The frames are
  // valid in themselves, so only their number can be refused.
  QJsonArray trop;
  for (int i = 0; i <= MaxTrames; ++i)
    trop.append(QJsonObject{{"nom", "a"}, {"texte", "A"}});
  QTest::newRow("101 trames") << UneFenetre({{"sorte", "serie"}, {"trames", trop}})
                              << "fenetres[0].trames";
  // Règles et séquence refusées comme les trames, avec leur chemin.
  QTest::newRow("règles objet") << UneFenetre({{"sorte", "client"},
                                               {"reponsesAutomatiques", QJsonObject{}}})
                                << "fenetres[0].reponsesAutomatiques";
  // The answer is valid: it is the pattern, where ZZ is not a code, that must cause the refusal.
  QTest::newRow("règle au motif faux")
      << UneFenetre({{"sorte", "client"},
                     {"reponsesAutomatiques",
                      QJsonArray{QJsonObject{{"motif", "#ZZ"}, {"reponse", "A"}}}}})
      << "fenetres[0].reponsesAutomatiques[0]";
  QTest::newRow("séquence tableau")
      << UneFenetre({{"sorte", "serveur"}, {"sequence", QJsonArray{}}}) << "fenetres[0].sequence";
  QTest::newRow("étape inconnue")
      << UneFenetre(
             {{"sorte", "serveur"},
              {"sequence", QJsonObject{{"etapes", QJsonArray{QJsonObject{{"sorte", "x"}}}}}}})
      << "fenetres[0].sequence.etapes[0]";
  // Again one more than the limit, with windows that are valid taken singly.
  QJsonArray fenetres;
  for (int i = 0; i <= MaxFenetresSession; ++i)
    fenetres.append(QJsonObject{{"sorte", "client"}});
  QTest::newRow("65 fenêtres") << QJsonDocument(QJsonObject{{"type", "session marvesto"},
                                                            {"version", 1},
                                                            {"fenetres", fenetres}})
                                      .toJson()
                               << "« fenetres »";
  // Une bonne fenêtre puis une mauvaise : rien n'est rendu de la première.
  QTest::newRow("seconde fenêtre")
      << QJsonDocument(QJsonObject{{"type", "session marvesto"},
                                   {"version", 1},
                                   {"fenetres", QJsonArray{QJsonObject{{"sorte", "client"}},
                                                           QJsonObject{{"sorte", "x"}}}}})
             .toJson()
      << "fenetres[1].sorte";
}

void TstSession::refus() {
  QFETCH(QByteArray, octets);
  QFETCH(QString, motif);
  // Starts from a full session on purpose: the last check can then prove that a failed read
  // emptied it and left no window from before.
  Session s = SessionComplete();
  QString erreur;
  QVERIFY(!DecodeSession(octets, s, erreur));
  QVERIFY2(erreur.contains(motif), qPrintable(erreur));
  QVERIFY(s.fenetres.isEmpty());
}

void TstSession::acceptes_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<QString>("cle");
  QTest::addColumn<QVariant>("attendu");
  // Les bornes mêmes des dialogues, et les champs qui n'en ont pas.
  QTest::newRow("110") << AvecReglage("serie", "Vitesse", 110) << "Vitesse" << QVariant(110);
  // 110 and 256000 are speeds that must be accepted as they stand.
  QTest::newRow("256000") << AvecReglage("serie", "Vitesse", 256000) << "Vitesse"
                          << QVariant(256000);
  // The smallest 32-bit integer, written as a double. Its counterpart in refus_data is 2147483648,
  // one above the largest.
  QTest::newRow("timeout min") << AvecReglage("serie", "TimeOut", -2147483648.0) << "TimeOut"
                               << QVariant(int(INT_MIN));
  // A double without a fractional part is taken as an int, whereas 1.5 is refused.
  QTest::newRow("timeout 1e3") << AvecReglage("serie", "TimeOut", 1e3) << "TimeOut"
                               << QVariant(1000);
  QTest::newRow("longattend 255") << AvecReglage("serveur", "LongAttend", 255) << "LongAttend"
                                  << QVariant(255);
  // Exactly LongNomPort characters are accepted; refus_data shows that one more is refused.
  QTest::newRow("port le plus long") << AvecReglage("serie", "Port", QString(LongNomPort, 'p'))
                                     << "Port" << QVariant(QString(LongNomPort, 'p'));
  // A serial window may have no port chosen yet, so an empty name is not an error.
  QTest::newRow("port vide") << AvecReglage("serie", "Port", "") << "Port" << QVariant(QString());
  QTest::newRow("ip 0") << AvecReglage("client", "IP4", 0) << "IP4" << QVariant(0);
  QTest::newRow("port ip 0") << AvecReglage("serveur", "Port", 0) << "Port" << QVariant(0);
}

void TstSession::acceptes() {
  QFETCH(QByteArray, octets);
  QFETCH(QString, cle);
  QFETCH(QVariant, attendu);
  Session s;
  QString erreur;
  QVERIFY2(DecodeSession(octets, s, erreur), qPrintable(erreur));
  QCOMPARE(s.fenetres.size(), 1);
  // The comparison is made on the stored value, so a decoder that accepted the document but put
  // the default back would fail here.
  QCOMPARE(s.fenetres[0].reglages.value(cle), attendu);
}

void TstSession::clesInconnuesEtAbsentes() {
  // Unknown keys are placed at each level: the document, a window, its settings and a frame. They
  // must be ignored, so that a file with extra fields can still be opened.
  const QByteArray octets = R"({
    "type": "session marvesto", "version": 1, "auteur": "x", "futur": {"a": [1]},
    "fenetres": [
      {"sorte": "serie", "couleur": "rouge",
       "reglages": {"Vitesse": 115200, "Inconnue": "rm -rf /", "Vitesse2": 1},
       "trames": [{"nom": " Lecture ", "texte": "#01", "touche": 3}]},
      {"sorte": "serveur"}
    ]})";
  Session s;
  QString erreur;
  QVERIFY2(DecodeSession(octets, s, erreur), qPrintable(erreur));
  QCOMPARE(s.fenetres.size(), 2);
  // The whole map is compared, not just Vitesse: an unknown key copied into the settings would
  // make it differ.
  QVariantMap attendu = ReglagesParDefaut(SorteFenetre::Serie);
  attendu["Vitesse"] = 115200;
  QCOMPARE(s.fenetres[0].reglages, attendu);
  // The spaces around the name are removed, and the unknown key "touche" does not prevent the
  // frame from being read.
  QCOMPARE(s.fenetres[0].trames, (QList<TrameEnregistree>{{"Lecture", "#01"}}));
  QCOMPARE(s.fenetres[1].reglages, ReglagesParDefaut(SorteFenetre::ServeurIp));
  // A window without a repetition period gets 500 ms.
  QCOMPARE(s.fenetres[1].periodeRepetition, 500);
}

void TstSession::fichiersRefuses_data() {
  // Here sorte names what is put at the path (big file, directory or nothing), not a kind of
  // window.
  QTest::addColumn<QString>("sorte");
  QTest::addColumn<QString>("motif");
  QTest::newRow("10 Mo") << "gros"
                         << "trop gros";
  QTest::newRow("dossier") << "dossier"
                           << "pas un fichier ordinaire";
  QTest::newRow("absent") << "absent"
                          << "n'existe pas";
}

void TstSession::fichiersRefuses() {
  QFETCH(QString, sorte);
  QFETCH(QString, motif);
  QTemporaryDir dir;
  const QString chemin = dir.filePath(QStringLiteral("ligne.mvs"));
  if (sorte == QLatin1String("gros")) {
    // Une session valable au début : seule la taille la fait refuser.
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray octets = EncodeSession(SessionComplete());
    // Spaces after the last brace are valid JSON, so the parser would not object. The file comes
    // to exactly 10,000,000 bytes.
    octets.append(QByteArray(10 * 1000 * 1000 - octets.size(), ' '));
    QCOMPARE(f.write(octets), octets.size());
  } else if (sorte == QLatin1String("dossier")) {
    // A directory bearing the name of the session file: it exists, but it cannot be read as a
    // file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ligne.mvs")));
  }
  Session s;
  QString erreur;
  QVERIFY(!LitSession(chemin, s, erreur));
  QVERIFY2(erreur.contains(motif), qPrintable(erreur));
  // Nothing may be returned, even from the oversized file, whose beginning is a complete session.
  QVERIFY(s.fenetres.isEmpty());
}

void TstSession::ecritureRefuseeSiIllisible() {
  QTemporaryDir dir;
  const QString chemin = dir.filePath(QStringLiteral("ligne.mvs"));
  Session s = SessionComplete();
  // One character too many, in the second window, so that the message must also give the right
  // index.
  s.fenetres[1].texte = QString(LongTexteTrame + 1, 'A');
  QString erreur;
  QVERIFY(!EcritSession(chemin, s, erreur));
  QVERIFY2(erreur.contains("fenetres[1].texte"), qPrintable(erreur));
  // The check has to come before the file is created: a refused write leaves nothing on disk.
  QVERIFY(!QFile::exists(chemin));
  // Un réglage faux côté appelant ne part pas dans le fichier.
  s = SessionComplete();
  // Unlike the text above, a wrong setting does not stop the write. Speed 0 would be refused on
  // reading, so it must not reach the file; reading back gives the default, 9600.
  s.fenetres[0].reglages["Vitesse"] = 0;
  QVERIFY2(EcritSession(chemin, s, erreur), qPrintable(erreur));
  Session relue;
  QVERIFY(LitSession(chemin, relue, erreur));
  QCOMPARE(relue.fenetres[0].reglages.value("Vitesse"), QVariant(9600));
}

void TstSession::placeDuCadre_data() {
  QTest::addColumn<QByteArray>("octets");
  QTest::addColumn<bool>("accepte");
  QTest::addColumn<QRect>("geometrie");
  QTest::addColumn<bool>("agrandi");
  // Builds a session with no window, which is valid, and leaves the "cadre" key out when the value
  // is undefined.
  auto avec = [](const QJsonValue &cadre) {
    QJsonObject o{{"type", "session marvesto"}, {"version", 1}, {"fenetres", QJsonArray{}}};
    if (!cadre.isUndefined())
      o.insert("cadre", cadre);
    return QJsonDocument(o).toJson();
  };
  auto rect = [](int x, int y, int l, int h) {
    return QJsonObject{{"x", x}, {"y", y}, {"largeur", l}, {"hauteur", h}};
  };
  // Un fichier d'avant n'a pas de cadre : rien ne bouge.
  QTest::newRow("fichier d'avant") << avec(QJsonValue::Undefined) << true << QRect() << false;
  QJsonObject agrandi = rect(10, 20, 1200, 800);
  agrandi.insert("agrandi", true);
  // Position, size and the maximised state are kept separately, so the normal rectangle is not
  // lost while the frame is maximised.
  QTest::newRow("agrandi") << avec(agrandi) << true << QRect(10, 20, 1200, 800) << true;
  // Without the "agrandi" key the frame is not maximised. A size of 1 x 1 is the smallest
  // accepted, and x may be negative.
  QTest::newRow("sans agrandi") << avec(rect(-5, 0, 1, 1)) << true << QRect(-5, 0, 1, 1) << false;
  QTest::newRow("bornes hautes") << avec(rect(32767, -32767, 32767, 32767)) << true
                                 << QRect(32767, -32767, 32767, 32767) << false;
  QTest::newRow("largeur 0") << avec(rect(0, 0, 0, 600)) << false << QRect() << false;
  // One above 32767, the highest value accepted by the row "bornes hautes".
  QTest::newRow("hauteur 32768") << avec(rect(0, 0, 800, 32768)) << false << QRect() << false;
  QTest::newRow("x 32768") << avec(rect(32768, 0, 800, 600)) << false << QRect() << false;
  QJsonObject texte = rect(0, 0, 800, 600);
  // The flag must be a real boolean: a text is refused, not read as true.
  texte.insert("agrandi", "oui");
  QTest::newRow("agrandi texte") << avec(texte) << false << QRect() << false;
  QTest::newRow("cadre nombre") << avec(3) << false << QRect() << false;
}

void TstSession::placeDuCadre() {
  QFETCH(QByteArray, octets);
  QFETCH(bool, accepte);
  QFETCH(QRect, geometrie);
  QFETCH(bool, agrandi);
  Session s;
  QString erreur;
  // The same call serves both kinds of row; accepte says which result is expected.
  QCOMPARE(DecodeSession(octets, s, erreur), accepte);
  // A refused row stops here, once the message has named the frame: its geometrie and agrandi
  // columns are only fillers.
  if (!accepte) {
    QVERIFY2(erreur.contains(QStringLiteral("cadre")), qPrintable(erreur));
    return;
  }
  QCOMPARE(s.cadre.geometrie, geometrie);
  QCOMPARE(s.cadre.agrandi, agrandi);
  // Écrit puis relu, la place reste la même ; une place nulle ne s'écrit pas.
  Session relue;
  QVERIFY2(DecodeSession(EncodeSession(s), relue, erreur), qPrintable(erreur));
  QCOMPARE(relue.cadre, s.cadre);
  // The key is searched with its quotes. It must be present exactly when the rectangle is valid,
  // so a file without a frame is written back without one.
  QCOMPARE(EncodeSession(s).contains("\"cadre\""), geometrie.isValid());
}

// No application object is created: these tests need neither an event loop nor a window.
QTEST_APPLESS_MAIN(TstSession)
#include "tst_Session.moc"
