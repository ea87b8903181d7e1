/*
 * Drives real TMDIChildIPClient windows against live TCP peers (a QTcpServer of the test's own, a
 * Modbus TCP server in Python, a tshark capture) and checks the trace lines, the bytes received
 * and the boxes shown. A typical test calls Ouvre, which answers the settings dialogue and waits
 * until the window runs, then takes the peer socket from Accepte and works the window's widgets.
 * The settings and builder dialogues are global objects shared by the tests, so values set in them
 * outlive a test: a test either puts them back or sets what it needs. Progress depends on the Qt
 * event loop, hence the waiting macros in place of direct checks.
 */
#include "AideTcp.h"
#include "BarreEnvois.h"
#include "CHILDWINIPCLIENT.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenRapport.h"
#include "FenReponses.h"
#include "FenSequence.h"
#include "Octets.h"
#include "Principa.h"
#include "UEthernetIP.h"
#include "UMarkemImaje.h"
#include "USelIp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <sys/socket.h>

// Les machines sont partagées : des délais larges, jamais mesurés.
constexpr int Delai = 15000;

using Prepare = std::function<void(TFenSelIp *)>;

// Qt Test runs the private slots in the order they are declared here, and a slot named with _data
// feeds the rows of the slot it is named after. init and cleanup surround each row, so every row
// gets a new listener, while initTestCase and cleanupTestCase run once for the whole class.
class TstCHILDWINIPCLIENT : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();
  // Keep this slot first: it reads the values the shared dialogue holds before another test has
  // written to it. Moved lower, it would find the port and boxes left by its predecessors.
  void premiereUtilisationEtAnnulation();
  void connexionEmissionReceptionDepart();
  void receptionOctetsBas();
  void connexionRefusee();
  void reglagesInchangesReconnectent();
  void emission_data();
  void emission();
  void emissionVideOuRefusee();
  void deuxAppuisDeuxEnvois();
  void trameRemiseAuSysteme();
  void emissionSansConnexion();
  void editionCoupeeDite_data();
  void editionCoupeeDite();
  void envoiQuiAttendLaSocket();
  void constructeurs_data();
  void constructeurs();
  void ethernetIpLuParTshark();
  void codesErreur_data();
  void codesErreur();
  void serveurModbusReel_data();
  void serveurModbusReel();
  void sequenceContreModbus_data();
  void sequenceContreModbus();
  // This slot destroys the global dialogues and builds new ones, so the slots after it start from
  // fresh dialogue values, without what the earlier slots left there.
  void menuIpClient();
  void reconnexion_data();
  void reconnexion();
  void repetitionComptee();
  void tramesEnregistrees();
  void importRefuse_data();
  void importRefuse();
  void automatismesParLaBarre();

private:
  // prepare runs in the settings dialogue before the local address and port are written, so it can
  // both read what the dialogue kept from its last use and tick options for this window.
  TMDIChildIPClient *Ouvre(quint16 port, const Prepare &prepare = {});
  QTcpSocket *Accepte();
  // Listener of the current row, created in init and deleted in cleanup. The sockets it hands out
  // are its children in Qt, so a test doesn't delete them.
  QTcpServer *Pair = nullptr;
  RepondeurDialogue *Repondeur = nullptr;
  EnregistreurBoites *Boites = nullptr;
  // Guarded pointers, because a window can free itself before cleanup: the entry then reads null
  // and deleting it does nothing.
  QList<QPointer<TMDIChildIPClient>> Fenetres;
};

namespace {
// Les lignes de la trace qui suivent un index donné.
QStringList Depuis(const TMDIChildIPClient *f, int debut) {
  return LignesTrace(f->Affiche).mid(debut);
}
} // namespace

// The three dialogues are globals that the windows use, so they must exist before the first window
// is opened. The answering object is bound to FenSelIp, which has to be built before it.
void TstCHILDWINIPCLIENT::initTestCase() {
  FenSelIp = new TFenSelIp;
  FenEthernetIP = new TFenEthernetIP;
  FenMarkem = new TFenMarkem;
  Repondeur = new RepondeurDialogue(FenSelIp);
  Boites = new EnregistreurBoites;
}

// The answering object goes before FenSelIp, the dialogue it was built on.
void TstCHILDWINIPCLIENT::cleanupTestCase() {
  delete Boites;
  delete Repondeur;
  delete FenSelIp;
  delete FenEthernetIP;
  delete FenMarkem;
}

// Port 0 lets the system choose a free port, so runs in parallel on one machine do not collide.
// The recorded boxes are cleared too, which lets a test check that the list is empty or holds
// exactly one.
void TstCHILDWINIPCLIENT::init() {
  Pair = new QTcpServer;
  QVERIFY(Pair->listen(QHostAddress::LocalHost, 0));
  Boites->vide();
}

// The windows go before the listener, so that none is left to trace a departure when the server
// and its sockets disappear. Setting Pair to null keeps a stale address from being used between
// rows.
void TstCHILDWINIPCLIENT::cleanup() {
  for (const QPointer<TMDIChildIPClient> &f : std::as_const(Fenetres))
    delete f.data();
  Fenetres.clear();
  delete Pair;
  Pair = nullptr;
}

TMDIChildIPClient *TstCHILDWINIPCLIENT::Ouvre(quint16 port, const Prepare &prepare) {
  auto *f = new TMDIChildIPClient;
  // Registered before anything can fail, so cleanup frees the window even when the opening goes
  // wrong.
  Fenetres.append(f);
  // The answer is queued before the window is shown, because the dialogue opens later from the
  // event loop. The lambda copies prepare and port, and so does not depend on the parameters of
  // this call when it runs.
  Repondeur->Ajoute(
      [=](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        if (prepare)
          prepare(s);
        ReglageLocal(s, port);
      },
      true);
  f->show();
  // On failure the QTRY macro executes a bare return, which a function returning a pointer cannot
  // contain. The void lambda takes that return: the failure is recorded, and Ouvre still hands
  // back the window.
  [&] { QTRY_COMPARE_WITH_TIMEOUT(f->Coeur.Etape, EtapeTcp::EnMarche, Delai); }();
  return f;
}

// Gives the next connection in arrival order, or null when the delay runs out, which is why
// callers put the result through QVERIFY before using it.
QTcpSocket *TstCHILDWINIPCLIENT::Accepte() {
  // La fenêtre avance par la boucle d'événements : on la fait tourner.
  QDeadlineTimer fin(Delai);
  while (!Pair->hasPendingConnections() && !fin.hasExpired())
    QTest::qWait(5);
  return Pair->nextPendingConnection();
}

void TstCHILDWINIPCLIENT::premiereUtilisationEtAnnulation() {
  // Première ouverture de l'exécution : les valeurs de conception.
  QPointer<TMDIChildIPClient> f = new TMDIChildIPClient;
  // The values are gathered into one string inside the dialogue and compared after it has closed,
  // since a QCOMPARE that fails in the lambda would leave the lambda and not the test.
  QString vu;
  Repondeur->Ajoute(
      [&](QDialog *d) {
        auto *s = static_cast<TFenSelIp *>(d);
        vu = QStringLiteral("%1.%2.%3.%4:%5 visible=%6 chaine=%7 hexa=%8 long=%9")
                 .arg(s->SelIP1->value())
                 .arg(s->SelIP2->value())
                 .arg(s->SelIP3->value())
                 .arg(s->SelIP4->value())
                 .arg(s->SelPort->value())
                 .arg(s->SelIP1->isVisibleTo(s))
                 .arg(s->SelAvecChaine->isChecked())
                 .arg(s->SelAvecHexa->isChecked())
                 .arg(s->SelSurLong->isChecked());
        vu += QStringLiteral(" trailers=%1%2%3%4%5%6 %7 %8 to=%9 cr=%10")
                  .arg(s->SelAvecDebut->isChecked())
                  .arg(s->SelAvecFin->isChecked())
                  .arg(s->SelAvecCRLF->isChecked())
                  .arg(s->SelAvecCRC16->isChecked())
                  .arg(s->SelAvecFFSomme->isChecked())
                  .arg(s->SelAvecLRC8->isChecked())
                  .arg(s->SelValDebut->value())
                  .arg(s->SelValFin->value())
                  .arg(s->SelTimeOut->value())
                  .arg(s->SelCarFin->ItemIndex());
        QCOMPARE(s->windowTitle(), QStringLiteral("Sélection des paramètres d'un client IP"));
        // Des modifications, puis Annuler : le dialogue les garde.
        ReglageLocal(s, Pair->serverPort());
        // These two values differ from the design ones (box clear, end value 3), so finding them
        // in the next window proves that they came from the cancelled dialogue.
        s->SelAvecCRLF->setChecked(true);
        s->SelValFin->setValue(9);
      },
      false);
  f->show();
  QTRY_VERIFY_WITH_TIMEOUT(f.isNull(), Delai); // la fenêtre se ferme et se libère
  QCOMPARE(vu, QStringLiteral("192.168.1.100:44818 visible=1 chaine=1 hexa=1 long=1 "
                              "trailers=000000 2 3 to=1000 cr=0"));
  QVERIFY(!Pair->hasPendingConnections()); // aucune connexion tentée
  QCOMPARE(Repondeur->Restantes(), 0);

  // La fenêtre suivante trouve les valeurs laissées avant l'annulation.
  QString port, crlf, fin;
  // The reading has to be done in prepare: right after it, Ouvre writes the address and port
  // itself, and the port check would no longer prove that the dialogue had kept anything.
  TMDIChildIPClient *g = Ouvre(Pair->serverPort(), [&](TFenSelIp *s) {
    port = QString::number(s->SelPort->value());
    crlf = QString::number(s->SelAvecCRLF->isChecked());
    fin = QString::number(s->SelValFin->value());
  });
  QCOMPARE(port, QString::number(Pair->serverPort()));
  QCOMPARE(crlf, QStringLiteral("1"));
  QCOMPARE(fin, QStringLiteral("9"));
  // The kept values must also reach the settings of the running window once the dialogue is
  // accepted, not just show in its boxes.
  QVERIFY(g->Coeur.Reglages.Ecriture.AvecCRLF);
  QCOMPARE(g->Coeur.Reglages.Ecriture.ValFin, 9);
  // Remise à l'état de conception pour les tests suivants.
  FenSelIp->SelAvecCRLF->setChecked(false);
  // The end value goes back to 3, the figure checked at the first opening, because FenSelIp is the
  // same object for the tests that follow.
  FenSelIp->SelValFin->setValue(3);
}

// Follows one connection from opening to departure and checks the trace as it grows: three lines
// for the connection, a fourth for the send, two for the replies and a seventh for the departure.
void TstCHILDWINIPCLIENT::connexionEmissionReceptionDepart() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QCOMPARE(f->Adresse(), QStringLiteral("127.0.0.1"));
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(
      f->windowTitle(),
      QStringLiteral("Client TCP/IP ouvert sur 127.0.0.1: %1").arg(Pair->serverPort()), Delai);
  // "Ecriture :0" is the third line of a successful opening. Waiting for it before sending keeps
  // the line indexes below fixed.
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche),
                            (QStringList{"Connexion en cours...", "Connexion OK", "Ecriture :0"}),
                            Delai);
  for (int i = 0; i < 3; ++i)
    QCOMPARE(MorceauxLigne(f->Affiche, i).first().couleur, Couleur::Vert);

  // CR et LF du texte partent tels quels, avec la trace d'émission.
  f->eEcritText->setText(QStringLiteral("A\r\nB#41"));
  // The edit must give back CR and LF unchanged, otherwise the bytes checked below could not
  // include 0D 0A.
  QCOMPARE(f->eEcritText->text(), QStringLiteral("A\r\nB#41"));
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), 5, Delai);
  QCOMPARE(pair->readAll(), Hex("41 0D 0A 42 41"));
  // The text gives five bytes: A is 41, CR and LF are 0D 0A, B is 42, and #41 stands for the
  // single byte 41, shown as A. The two control bytes appear as dots between the brackets, hence
  // "A..BA".
  QCOMPARE(MorceauxLigne(f->Affiche, 3), (QList<MorceauTrace>{{"5:", Couleur::Bleu},
                                                              {" 41 0D 0A 42 41", Couleur::Noir},
                                                              {"[", Couleur::Bleu},
                                                              {"A..BA", Couleur::Violet},
                                                              {"]", Couleur::Bleu},
                                                              {"<EMMISSION>", Couleur::Gris}}));

  // Une réponse en deux morceaux fait deux entrées.
  pair->write("HEL");
  pair->flush();
  // Waiting for the first piece to be traced before writing the second matters: TCP keeps no
  // message boundaries, and two quick writes could arrive as one reception and give one line.
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 5, Delai);
  pair->write("LO");
  pair->flush();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 6, Delai);
  QCOMPARE(Depuis(f, 4), (QStringList{"3: 48 45 4C[HEL]<OK>", "2: 4C 4F[LO]<OK>"}));
  QCOMPARE(MorceauxLigne(f->Affiche, 5).last(), (MorceauTrace{"<OK>", Couleur::Lime}));

  // Le pair ferme : une ligne de départ, aucune erreur.
  pair->disconnectFromHost();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 7, Delai);
  QCOMPARE(LignesTrace(f->Affiche).last(), QStringLiteral("Deconnxion"));
  QCOMPARE(MorceauxLigne(f->Affiche, 6).first().couleur, Couleur::Vert);
  // Something that must not happen can't be awaited, so the loop runs for a while and the line
  // count is checked again. A new attempt would have added lines.
  QTest::qWait(100);
  QCOMPARE(LignesTrace(f->Affiche).size(), 7); // pas de nouvel essai
  QVERIFY(Boites->boites.isEmpty());
}

// 00, 01 and 1F are below the printable range and become dots, while 20 is the first printable
// character and stays a space, so the violet piece is three dots and a space.
void TstCHILDWINIPCLIENT::receptionOctetsBas() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  pair->write(Hex("00 01 1F 20"));
  pair->flush();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 4, Delai);
  QCOMPARE(MorceauxLigne(f->Affiche, 3), (QList<MorceauTrace>{{"4:", Couleur::Bleu},
                                                              {" 00 01 1F 20", Couleur::Noir},
                                                              {"[", Couleur::Bleu},
                                                              {"... ", Couleur::Violet},
                                                              {"]", Couleur::Bleu},
                                                              {"<OK>", Couleur::Lime}}));
}

// The port comes from PortLibre and the test relies on nobody listening there. The expected line
// is built from ECONNREFUSED, so it follows the system's own number.
void TstCHILDWINIPCLIENT::connexionRefusee() {
  const quint16 ferme = PortLibre();
  TMDIChildIPClient *f = Ouvre(ferme);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 2, Delai);
  QCOMPARE(LignesTrace(f->Affiche),
           (QStringList{"Connexion en cours...", QStringLiteral("Erreur : %1").arg(ECONNREFUSED)}));
  QCOMPARE(MorceauxLigne(f->Affiche, 1),
           (QList<MorceauTrace>{{"Erreur : ", Couleur::Vert},
                                {QString::number(ECONNREFUSED), Couleur::Rouge}}));
  QTest::qWait(200);
  QCOMPARE(LignesTrace(f->Affiche).size(), 2); // ni départ ni nouvel essai
  // A refused connection leaves the window in the running state, which is also what lets Ouvre
  // return in this test.
  QCOMPARE(f->Coeur.Etape, EtapeTcp::EnMarche);
  QVERIFY(Boites->boites.isEmpty());
}

// Accepting the settings dialogue again, even with nothing changed, closes the connection and
// opens another. Cancelling it must leave the port, the connection and the trace as they were.
void TstCHILDWINIPCLIENT::reglagesInchangesReconnectent() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QVERIFY(Accepte());
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  QString vuPort;
  // This answer changes nothing and just notes the port shown. It has run by the time click
  // returns, so vuPort can be compared straight after.
  Repondeur->Ajoute(
      [&](QDialog *d) { vuPort = QString::number(static_cast<TFenSelIp *>(d)->SelPort->value()); },
      true);
  f->btnReglage->click();
  QCOMPARE(vuPort, QString::number(Pair->serverPort())); // chargé depuis la fenêtre
  QVERIFY(Accepte());                                    // une seconde connexion
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 3),
      (QStringList{"Deconnxion", "Connexion en cours...", "Connexion OK", "Ecriture :0"}), Delai);

  // Annuler ne change rien.
  Repondeur->Ajoute([](QDialog *d) { static_cast<TFenSelIp *>(d)->SelPort->setValue(1); }, false);
  f->btnReglage->click();
  QTest::qWait(100);
  QCOMPARE(f->Coeur.Port, int(Pair->serverPort()));
  // Three lines from the opening and four from the reconnection make seven. An eighth would mean
  // that the cancelled dialogue had touched the connection.
  QCOMPARE(LignesTrace(f->Affiche).size(), 7);
  // A cancelled dialogue keeps what was typed, here port 1, so the design port is put back by
  // hand.
  FenSelIp->SelPort->setValue(44818);
}

// The trailers column is a list of words that emission looks for with contains, so one row can ask
// for several trailers. envoye is the full frame expected at the peer, trailers included.
void TstCHILDWINIPCLIENT::emission_data() {
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QString>("trailers");
  QTest::addColumn<QByteArray>("envoye");
  // Octet de somme propre au client : 256 moins la somme, ESC laissés de côté.
  QTest::newRow("somme 01 02 03") << "#01#02#03"
                                  << "somme" << Hex("01 02 03 FA");
  // The byte 1B is sent but left out of the sum: only 05 counts, and 256 - 5 = 251, which is FB.
  // In the row above, 01 + 02 + 03 = 6 gives 250, or FA.
  QTest::newRow("somme 1B 05") << "#1B#05"
                               << "somme" << Hex("1B 05 FB");
  QTest::newRow("début seul sur vide") << ""
                                       << "debut" << Hex("02");
  // This row fixes the order of the trailers: CR LF first, then the two CRC bytes 75 4F, then the
  // sum byte, which covers everything before it. 01+03+0D+0A+75+4F is DF, or 223, and 256 - 223 =
  // 33, which is 21.
  QTest::newRow("crlf crc16 somme") << "#01#03"
                                    << "crlf crc16 somme" << Hex("01 03 0D 0A 75 4F 21");
  // The digits after the colon are read as bytes: 11 + FE = 10F, of which 0F is kept, and 100 - 0F
  // = F1 in hexadecimal. The result is added as the two characters F and 1, not as one byte.
  QTest::newRow("lrc8") << ":11FE"
                        << "lrc" << QByteArray(":11FEF1");
  // One byte per character is expected: é is E9 and the euro sign is 80 in Windows-1252, where
  // UTF-8 would give two and three bytes.
  QTest::newRow("texte Windows-1252") << QStringLiteral("é€") << "" << Hex("E9 80");
}

void TstCHILDWINIPCLIENT::emission() {
  QFETCH(QString, texte);
  QFETCH(QString, trailers);
  QFETCH(QByteArray, envoye);
  // Each of the five boxes is set to true or false from the row, so a row does not inherit the
  // trailers of the previous one.
  TMDIChildIPClient *f = Ouvre(Pair->serverPort(), [&](TFenSelIp *s) {
    s->SelAvecDebut->setChecked(trailers.contains("debut"));
    s->SelAvecCRLF->setChecked(trailers.contains("crlf"));
    s->SelAvecCRC16->setChecked(trailers.contains("crc16"));
    s->SelAvecFFSomme->setChecked(trailers.contains("somme"));
    s->SelAvecLRC8->setChecked(trailers.contains("lrc"));
  });
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  f->eEcritText->setText(texte);
  f->btnEcrireClick();
  QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), envoye.size(), Delai);
  QCOMPARE(pair->readAll(), envoye);
  // The length that starts the trace line counts the trailers as well: the row with an empty text
  // and a start byte must be traced as "1:".
  QVERIFY(LignesTrace(f->Affiche).last().startsWith(QString::number(envoye.size()) + ':'));
  QVERIFY(LignesTrace(f->Affiche).last().endsWith("<EMMISSION>"));
  // The boxes belong to the shared dialogue. Left ticked, they would add trailers to the frames of
  // the tests that follow.
  for (QCheckBox *c : {FenSelIp->SelAvecDebut, FenSelIp->SelAvecCRLF, FenSelIp->SelAvecCRC16,
                       FenSelIp->SelAvecFFSomme, FenSelIp->SelAvecLRC8})
    c->setChecked(false);
}

void TstCHILDWINIPCLIENT::emissionVideOuRefusee() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  // An empty text with no trailer gives neither a frame nor a trace line. It differs from the row
  // of emission where a start byte alone makes an empty text go out.
  f->btnEcrireClick(); // vide, sans trailer : rien
  // LRC8 sur un texte qui n'est pas hexadécimal : la boîte, rien d'envoyé.
  f->Coeur.Reglages.Ecriture.AvecLRC8 = true;
  // The option was set straight in the window's own settings, so the shared dialogue stays as it
  // was. After the colon the text is read two digits at a time, and the first pair, 1G, is the one
  // named in the box.
  f->eEcritText->setText(QStringLiteral(":1G2"));
  f->btnEcrireClick();
  QTest::qWait(100);
  // The trace still holds just the three opening lines, and the single box comes from the second
  // send: the empty one was silent.
  QCOMPARE(LignesTrace(f->Affiche).size(), 3);
  QCOMPARE(pair->bytesAvailable(), 0);
  QCOMPARE(Boites->boites.size(), 1);
  QCOMPARE(Boites->boites[0].type, TypeBoite::ErreurApplication);
  QCOMPARE(Boites->boites[0].texte, QStringLiteral("'$1G' n'est pas une valeur entière correcte"));
}

// The event loop is not run between the two clicks. Both sends must still go out whole and have
// their own trace line, even though the peer may receive the four bytes together.
void TstCHILDWINIPCLIENT::deuxAppuisDeuxEnvois() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  f->eEcritText->setText(QStringLiteral("XY"));
  f->btnEcrire->click();
  f->btnEcrire->click();
  QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), 4, Delai);
  QCOMPARE(pair->readAll(), QByteArray("XYXY"));
  QCOMPARE(Depuis(f, 3), (QStringList{"2: 58 59[XY]<EMMISSION>", "2: 58 59[XY]<EMMISSION>"}));
}

void TstCHILDWINIPCLIENT::trameRemiseAuSysteme() {
  // Le temps de réponse part de la remise des octets au système : au retour
  // de l'envoi, sans un tour de boucle, ils attendent déjà chez le pair.
  TMDIChildIPClient *f =
      Ouvre(Pair->serverPort(), [](TFenSelIp *s) { s->SelTempsReponse->setChecked(true); });
  // The peer socket must be accepted before the send, because its descriptor is read directly
  // afterwards without giving Qt a chance to run.
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  f->eEcritText->setText(QStringLiteral("XY"));
  f->btnEcrireClick();
  char vu[4] = {};
  // The descriptor is read below Qt, since bytesAvailable would need a turn of the loop to see the
  // bytes. MSG_PEEK leaves them in place, and MSG_DONTWAIT makes the call fail at once instead of
  // blocking if nothing has come.
  QCOMPARE(::recv(int(pair->socketDescriptor()), vu, sizeof vu, MSG_PEEK | MSG_DONTWAIT), 2);
  QCOMPARE(QByteArray(vu, 2), QByteArray("XY"));
  // Nothing may be left in Qt's own write buffer: bytes still held there would leave after the
  // moment from which the response time is counted.
  QCOMPARE(f->Client->bytesToWrite(), 0);
  pair->write("OK");
  pair->flush();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 5, Delai);
  QVERIFY2(LignesTrace(f->Affiche).last().contains(" ms"),
           qPrintable(LignesTrace(f->Affiche).last()));
}

// Two windows reach the unconnected state by different roads, f by a refusal and g by the peer
// closing, and both must treat a send in the same way.
void TstCHILDWINIPCLIENT::emissionSansConnexion() {
  // Refusée, puis coupée : la trame qui ne part pas reste dans la trace,
  // dite non envoyée, et le titre dit que le lien n'est pas connecté.
  const QString nonEnvoye = QStringLiteral(" non envoyé : pas de connexion");
  const quint16 ferme = PortLibre();
  TMDIChildIPClient *f = Ouvre(ferme);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 2, Delai);
  QCOMPARE(f->windowTitle(),
           QStringLiteral("Client TCP/IP non connecté à 127.0.0.1: %1").arg(ferme));
  f->eEcritText->setText(QStringLiteral("Z"));
  f->btnEcrireClick();
  QCOMPARE(LignesTrace(f->Affiche).last(), "1: 5A[Z]<EMMISSION>" + nonEnvoye);
  QCOMPARE(MorceauxLigne(f->Affiche, 2).last(), (MorceauTrace{nonEnvoye, Couleur::Rouge}));
  // The screenshot is saved only when this environment variable names a directory, so an ordinary
  // run writes no image.
  const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
  if (!captures.isEmpty())
    QVERIFY(f->grab().save(captures + QStringLiteral("/client-tcp-refuse.png")));

  TMDIChildIPClient *g = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(g->Affiche).size(), 3, Delai);
  QCOMPARE(g->windowTitle(),
           QStringLiteral("Client TCP/IP ouvert sur 127.0.0.1: %1").arg(Pair->serverPort()));
  g->eEcritText->setText(QStringLiteral("Z"));
  g->btnEcrireClick();
  // While the link is up the same frame is traced without the red suffix, so the suffix seen later
  // does come from the loss of the connection.
  QCOMPARE(LignesTrace(g->Affiche).last(), QStringLiteral("1: 5A[Z]<EMMISSION>"));
  pair->disconnectFromHost();
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(g->Affiche).last(), QStringLiteral("Deconnxion"), Delai);
  QCOMPARE(g->windowTitle(),
           QStringLiteral("Client TCP/IP non connecté à 127.0.0.1: %1").arg(Pair->serverPort()));
  // The edit still holds Z from the earlier send, so the same frame goes through the same path,
  // this time with no link.
  g->btnEcrireClick();
  QCOMPARE(LignesTrace(g->Affiche).last(), "1: 5A[Z]<EMMISSION>" + nonEnvoye);
  QVERIFY(Boites->boites.isEmpty());
}

// The three ways in are setText, paste and key presses. The coupe column says whether text was
// lost, and so whether a message is expected.
void TstCHILDWINIPCLIENT::editionCoupeeDite_data() {
  // Le texte de l'édition, le curseur, comment le nouveau texte entre, ce
  // qu'elle tient après.
  QTest::addColumn<QString>("avant");
  QTest::addColumn<int>("curseur");
  QTest::addColumn<QString>("comment");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<QString>("apres");
  QTest::addColumn<bool>("coupe");
  constexpr int L = 32767;
  const QString plein(L, QLatin1Char('x'));
  QTest::newRow("posé, à la limite") << "" << 0 << "pose" << plein << plein << false;
  QTest::newRow("posé, trop long") << "" << 0 << "pose" << QString(40000, 'x') << plein << true;
  // The edit already holds three characters, which leaves room for 32767 - 3 = 32764. The pasted
  // x's are cut to that number and go in after A, and BC is kept behind them. The existing text is
  // not what gets shortened.
  QTest::newRow("collé au milieu")
      << "ABC" << 1 << "colle" << plein << "A" + QString(L - 3, 'x') + "BC" << true;
  QTest::newRow("frappé, plein") << plein << L << "frappe"
                                 << "Z" << plein << true;
  QTest::newRow("frappé, place") << "AB" << 1 << "frappe"
                                 << "Z"
                                 << "AZB" << false;
}

void TstCHILDWINIPCLIENT::editionCoupeeDite() {
  QFETCH(QString, avant);
  QFETCH(int, curseur);
  QFETCH(QString, comment);
  QFETCH(QString, texte);
  QFETCH(QString, apres);
  QFETCH(bool, coupe);
  // The window is built on the stack and not shown. Timer1 is stopped just after, so its handler
  // does not run when events are processed further down.
  TMDIChildIPClient f;
  f.Timer1->stop();
  f.eEcritText->setText(avant);
  f.eEcritText->setCursorPosition(curseur);
  if (comment == "pose") {
    f.eEcritText->setText(texte);
  } else if (comment == "colle") {
    QApplication::clipboard()->setText(texte);
    f.eEcritText->paste();
  } else {
    QTest::keyClicks(f.eEcritText, texte);
  }
  QCOMPARE(f.eEcritText->text(), apres);
  // The box is shown from the event loop and not during the change itself. Without this turn of
  // the loop the list of boxes would still be empty.
  QCoreApplication::processEvents(); // le message suit la modification
  if (coupe) {
    // Comparing the whole list also checks that a single cut gives a single message.
    QCOMPARE(Boites->textes(),
             QStringList{"Texte trop long : l'édition tient au plus 32767 caractères, la fin du "
                         "texte n'a pas été prise."});
    QCOMPARE(Boites->boites[0].type, TypeBoite::Message);
  } else {
    QVERIFY(Boites->boites.isEmpty());
  }
}

void TstCHILDWINIPCLIENT::constructeurs_data() {
  QTest::addColumn<QString>("bouton");
  QTest::addColumn<QString>("libelle");
  QTest::newRow("Ethernet/IP") << "Button2"
                               << "Ethernet/IP";
  // Le bouton "Markem" ouvre le constructeur Markem, pas celui d'EtherNet/IP.
  QTest::newRow("Markem") << "Button1"
                          << "Markem";
}

// Checks for both builder buttons that a frame reaches the send edit only through the builder's
// own validation, and that composing a frame sends nothing.
void TstCHILDWINIPCLIENT::constructeurs() {
  QFETCH(QString, bouton);
  QFETCH(QString, libelle);
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  // The button is looked up by its object name, so renaming Button1 or Button2 in the window
  // breaks this test at run time, not at compile time.
  auto *b = f->findChild<QPushButton *>(bouton);
  QVERIFY(b && b->isVisibleTo(f));
  QCOMPARE(b->text(), libelle);
  const bool enip = bouton == QLatin1String("Button2");
  QDialog *d = enip ? static_cast<QDialog *>(FenEthernetIP) : FenMarkem;
  // The shared answering object looks after FenSelIp alone. The builder dialogue needs one of its
  // own, alive until the last click on the button has returned.
  RepondeurDialogue r(d);
  f->eEcritText->setText(QStringLiteral("avant"));
  // Fermé autrement que par OK : l'édition d'envoi ne change pas.
  r.Ajoute({}, false);
  b->click();
  QCOMPARE(r.Repondues(), 1);
  QCOMPARE(f->eEcritText->text(), QStringLiteral("avant"));
  // Composé puis fermé par son bouton de validation.
  r.Ajoute(
      [enip](QDialog *) {
        if (enip) {
          FenEthernetIP->BitBtn3->click();
          FenEthernetIP->BitBtn4->click();
        } else {
          FenMarkem->BitBtn2->click();
        }
      },
      false);
  b->click();
  // The expected text is read from the builder's two fields, joined in the order header then data.
  // The test thus checks the transfer to the edit and not the content of the frame.
  const QString attendu =
      enip ? FenEthernetIP->eTrameEntete->text() + FenEthernetIP->eTrameData->text()
           : FenMarkem->eTrame->text() + FenMarkem->eTrame2->text();
  // Guards against two empty fields comparing equal. For EtherNet/IP the text starts with command
  // 0065 and length 0004, low byte first: 65 00 then 04 00.
  QVERIFY(attendu.startsWith(enip ? "#65#00#04#00" : "#"));
  QCOMPARE(f->eEcritText->text(), attendu);
  // Rien n'est envoyé : c'est btnEcrire qui envoie.
  QTest::qWait(50);
  QCOMPARE(pair->bytesAvailable(), 0);
  QCOMPARE(LignesTrace(f->Affiche).size(), 3);
}

// The window's frames are judged here by an independent decoder. The capture must be running
// before the connection is opened, and must be seen to hold the five messages before it is
// stopped.
void TstCHILDWINIPCLIENT::ethernetIpLuParTshark() {
  // Les cinq messages du constructeur, envoyés par la fenêtre à un écouteur
  // sur 127.0.0.1, capturés et décodés par Wireshark. Un port libre plutôt
  // que 44818, qui peut être pris : le dissecteur y est attaché par -d.
  QTcpServer ecouteur;
  QVERIFY(ecouteur.listen(QHostAddress::LocalHost, 0));
  const QString port = QString::number(ecouteur.serverPort());
  QTemporaryDir dossier;
  QVERIFY(dossier.isValid());
  const QString capture = dossier.filePath(QStringLiteral("enip.pcapng"));
  QProcess tshark;
  // -l : chaque paquet écrit aussitôt, la capture se relit pendant qu'elle court
  tshark.start(QStringLiteral("tshark"),
               {"-l", "-i", "lo", "-f", "tcp port " + port, "-w", capture});
  QVERIFY2(tshark.waitForStarted(Delai), "tshark introuvable");
  // The standard error output is collected piece by piece, because the phrase awaited can be split
  // over several reads. The wait also ends if tshark dies, and the check after it then shows what
  // it wrote.
  QByteArray journal;
  QTRY_VERIFY_WITH_TIMEOUT((journal += tshark.readAllStandardError()).contains("Capturing on") ||
                               tshark.state() != QProcess::Running,
                           Delai);
  QVERIFY2(tshark.state() == QProcess::Running, journal.constData());

  TMDIChildIPClient *f = Ouvre(ecouteur.serverPort());
  QTRY_VERIFY_WITH_TIMEOUT(ecouteur.hasPendingConnections(), Delai);
  QTcpSocket *pair = ecouteur.nextPendingConnection();
  RepondeurDialogue r(FenEthernetIP);
  const QList<QPushButton *> boutons{FenEthernetIP->BitBtn3, FenEthernetIP->BitBtn5,
                                     FenEthernetIP->BitBtn6, FenEthernetIP->BitBtn1,
                                     FenEthernetIP->BitBtn2};
  // A running total: the peer's bytes are not read here, so bytesAvailable grows with each
  // message, and the length to wait for is the sum so far.
  qint64 attendu = 0;
  for (QPushButton *b : boutons) {
    r.Ajoute([b](QDialog *) { b->click(); }, true);
    f->Button2->click();
    // The edit holds the text with its #xx codes, longer than the frame itself. Decoding it gives
    // the number of bytes that will really travel.
    attendu += DecodeTrame(VersAnsi(f->eEcritText->text())).size();
    f->btnEcrire->click();
    // Un message par segment : le suivant part quand celui-ci est arrivé.
    QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), attendu, Delai);
  }
  // Starts a second tshark on the capture file with the extra arguments given and returns its
  // trimmed output. It can be called again and again while the first one is still writing, which
  // is how the wait below counts the messages.
  auto lit = [&](const QStringList &arguments) {
    QProcess p;
    p.start(QStringLiteral("tshark"),
            QStringList{"-r", capture, "-d", "tcp.port==" + port + ",enip"} + arguments);
    p.waitForFinished(Delai);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  // Les cinq messages dans la capture avant de l'arrêter : sous charge, la
  // capture peut lire le dernier paquet bien après son arrivée.
  QTRY_COMPARE_WITH_TIMEOUT(lit({"-Y", "enip", "-T", "fields", "-e", "enip.command"})
                                .split('\n', Qt::SkipEmptyParts)
                                .size(),
                            qsizetype(5), Delai);
  // Stopped gently and waited for, so that the file is finished before the final readings.
  tshark.terminate();
  QVERIFY(tshark.waitForFinished(Delai));
  // Commande, services CIP, longueur, symbole du tag et commande PCCC.
  const QStringList lignes =
      lit({"-Y", "enip", "-T", "fields", "-E", "separator=;", "-e", "enip.command", "-e",
           "cip.service", "-e", "enip.length", "-e", "cip.symbol", "-e", "cip.pccc.cmd.code"})
          .split('\n');
  // One line per message, fields split by semicolons and empty when absent. The third line reads
  // command 0x006f, services 0x52 and 0x4c, length 42, symbol TEST and no PCCC command. The fifth
  // has a PCCC command but no symbol.
  QCOMPARE(lignes, (QStringList{"0x0065;;4;;", "0x0000;;0;;", "0x006f;0x52,0x4c;42;TEST;",
                                "0x006f;0x52,0x4d;46;TEST;", "0x006f;0x4b;39;;0x0f"}));
  // Ni paquet mal formé ni avertissement de l'analyse experte.
  QCOMPARE(lit({"-Y", "_ws.malformed || _ws.expert.severity >= 6291456"}), QString());
  QVERIFY(Boites->boites.isEmpty());
}

// Checks that a frame too big for the socket buffers is traced once, arrives whole, and is
// followed by exactly one new "Ecriture :0".
void TstCHILDWINIPCLIENT::envoiQuiAttendLaSocket() {
  // Des tampons du système réduits : une trame de 30 000 octets ne part pas
  // d'un coup. Elle part pourtant entière, et la socket redit qu'elle est
  // prête une fois tout parti.
  const int petit = 4096;
  // Set on the listening socket before the window connects, because on Linux an accepted socket
  // takes its receive buffer size from the listener.
  QCOMPARE(::setsockopt(int(Pair->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit),
           0);
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  f->Client->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, petit);
  // With both forms of the content turned off, the trace line is reduced to its length and tag,
  // "30000:<EMMISSION>", instead of carrying 30,000 bytes in hexadecimal.
  f->Coeur.Reglages.AvecHexa = f->Coeur.Reglages.AvecChaine = false;
  f->eEcritText->setText(QString(30000, 'x'));
  f->btnEcrireClick();
  QCOMPARE(LignesTrace(f->Affiche).last(), QStringLiteral("30000:<EMMISSION>"));
  QTRY_VERIFY_WITH_TIMEOUT(f->Client->bytesToWrite() > 0 || pair->bytesAvailable() > 0, Delai);
  QByteArray recu;
  // The macro evaluates its expression several times, so the pieces are added up in recu.
  // Evaluating it once more when nothing new has come adds nothing.
  QTRY_COMPARE_WITH_TIMEOUT((recu += pair->readAll()).size(), 30000, Delai);
  QCOMPARE(recu, QByteArray(30000, 'x'));
  // Five lines: three for the opening, one for the send and one for the socket being ready again.
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 5, Delai);
  QCOMPARE(LignesTrace(f->Affiche).last(), QStringLiteral("Ecriture :0"));
  QTest::qWait(50);
  QCOMPARE(LignesTrace(f->Affiche).size(), 5);
}

// Qt reports several system errors under the same NetworkError value, so those three rows are told
// apart by the message text alone. The rows with an empty text must be settled by the Qt value.
void TstCHILDWINIPCLIENT::codesErreur_data() {
  QTest::addColumn<int>("erreur");
  QTest::addColumn<QString>("texte");
  QTest::addColumn<int>("code");
  QTest::newRow("refus") << int(QAbstractSocket::ConnectionRefusedError) << "Connection refused"
                         << ECONNREFUSED;
  QTest::newRow("hôte injoignable")
      << int(QAbstractSocket::NetworkError) << "Host unreachable" << EHOSTUNREACH;
  QTest::newRow("réseau injoignable")
      << int(QAbstractSocket::NetworkError) << "Network unreachable" << ENETUNREACH;
  QTest::newRow("délai") << int(QAbstractSocket::NetworkError) << "Connection timed out"
                         << ETIMEDOUT;
  QTest::newRow("port pris") << int(QAbstractSocket::AddressInUseError) << "" << EADDRINUSE;
  QTest::newRow("accès") << int(QAbstractSocket::SocketAccessError) << "" << EACCES;
  // An error that says nothing of its cause falls back on EIO, so the trace still has a number to
  // show.
  QTest::newRow("inconnue") << int(QAbstractSocket::UnknownSocketError) << "" << EIO;
}

void TstCHILDWINIPCLIENT::codesErreur() {
  QFETCH(int, erreur);
  QFETCH(QString, texte);
  QFETCH(int, code);
  QCOMPARE(CodeErreurSocket(QAbstractSocket::SocketError(erreur), texte), code);
  // Jamais 0, quelle que soit l'erreur.
  for (int e = QAbstractSocket::ConnectionRefusedError; e <= QAbstractSocket::OperationError; ++e)
    QVERIFY(CodeErreurSocket(QAbstractSocket::SocketError(e), QString()) != 0);
  // UnknownSocketError is -1 in Qt, outside the range the loop walks through, and so needs its own
  // check.
  QVERIFY(CodeErreurSocket(QAbstractSocket::UnknownSocketError, QString()) != 0);
}

void TstCHILDWINIPCLIENT::serveurModbusReel_data() {
  QTest::addColumn<bool>("options");
  QTest::newRow("options éteintes") << false;
  QTest::newRow("toutes les options") << true;
}

// The two rows share the same five-step sequence. The second one kills the server after two
// replies, so that the third send finds no connection.
void TstCHILDWINIPCLIENT::sequenceContreModbus_data() {
  QTest::addColumn<bool>("arret");
  QTest::newRow("cinq échanges") << false;
  QTest::newRow("serveur arrêté après le deuxième") << true;
}

void TstCHILDWINIPCLIENT::sequenceContreModbus() {
  // Cinq lectures de registres contre un vrai serveur Modbus TCP : toutes
  // passent ; le serveur arrêté en route, la troisième échoue à son envoi.
  QFETCH(bool, arret);
  QProcess peer;
  // The server's errors go to the test's own output, which leaves its standard output for the port
  // line read below.
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/modbus_tcp_serveur.py")});
  QVERIFY2(peer.waitForStarted(Delai), "python3 introuvable");
  // The server announces itself with a line "PORT n" once it has a port. The wait also ends if the
  // process dies, and the check on the prefix then fails with whatever was read.
  QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine() || peer.state() != QProcess::Running, Delai);
  const QByteArray ligne = peer.readLine().trimmed();
  QVERIFY2(ligne.startsWith("PORT "), ligne.constData());
  // Le dialogue garde ses cases d'un essai à l'autre : la trace sans options.
  TMDIChildIPClient *f = Ouvre(quint16(ligne.mid(5).toUInt()), [](TFenSelIp *d) {
    for (QCheckBox *c :
         {d->SelHorodatage, d->SelTempsReponse, d->SelVerifierReponses, d->SelDecoder})
      c->setChecked(false);
  });
  QTRY_VERIFY_WITH_TIMEOUT(LignesTrace(f->Affiche).contains("Connexion OK"), Delai);
  Sequence s;
  // The loop is a pair of steps around a send, a wait and a pause. The reply awaited repeats
  // transaction 00 01, and its length 00 07 counts the seven bytes 01 03 04 12 34 56 78. The pause
  // leaves time to kill the server between the second reply and the third send.
  s.etapes = {{SorteEtape::Repete, {}, true, 0, 5},
              {SorteEtape::Envoi, "#00#01#00#00#00#06#01#03#00#00#00#02", false, 0, 1},
              {SorteEtape::Attente, "#00#01#00#00#00#07#01#03#04#12#34#56#78", true, 2000, 1},
              {SorteEtape::Pause, {}, true, 500, 1},
              {SorteEtape::FinRepete, {}, true, 0, 1}};
  QString erreur;
  QVERIFY2(f->Coeur.Auto.Deroulement.Charge(s, &erreur), qPrintable(erreur));
  QList<RapportSequence> rapports;
  // The callback has to be in place before the sequence starts, since the report is delivered
  // through it and is what the test waits for.
  f->Coeur.QuandSequenceFinie = [&](const RapportSequence &r) { rapports.append(r); };
  f->Coeur.Auto.DemarreSequence(f->Coeur.Trace.MaintenantUs());
  // The twelve request bytes are unprintable, hence twelve dots. In the reply below, 34, 56 and 78
  // are printable and read 4Vx after ten dots.
  const QString emission =
      QStringLiteral("12: 00 01 00 00 00 06 01 03 00 00 00 02[............]<EMMISSION> <AUTO>");
  const QString reponse =
      QStringLiteral("13: 00 01 00 00 00 07 01 03 04 12 34 56 78[..........4Vx]<OK>");
  if (arret) {
    // The count is awaited before the kill, so the first two exchanges are complete whatever the
    // speed of the machine.
    QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).count(reponse), 2, Delai);
    peer.kill();
    QVERIFY(peer.waitForFinished(Delai));
  }
  // A longer limit than elsewhere, as it covers the whole sequence with its five pauses.
  QTRY_COMPARE_WITH_TIMEOUT(rapports.size(), 1, 30000);
  const RapportSequence &r = rapports[0];
  const QStringList l = LignesTrace(f->Affiche);
  QCOMPARE(l.count(reponse), arret ? 2 : 5);
  QCOMPARE(r.tempsUs.size(), std::size_t(arret ? 2 : 5));
  // The times are in microseconds: the limit of 2000000 is the wait step's 2000 ms.
  for (std::int64_t t : r.tempsUs)
    QVERIFY(t > 0 && t < 2000000);
  QVERIFY(!r.interrompue);
  QCOMPARE(l.last(), r.Resume());
  if (!arret) {
    QCOMPARE(r.echouees, 0);
    QVERIFY(!r.premierEchec);
    QCOMPARE(l.count(emission), 5);
  } else {
    QCOMPARE(r.echouees, 1);
    QVERIFY(r.arreteeSurEchec);
    QVERIFY(r.premierEchec);
    // Steps and passes are counted from 1 here: the loop's opening is step 1, so the send is step
    // 2, and two complete exchanges put the failure in pass 3.
    QCOMPARE(r.premierEchec->etape, 2);
    QCOMPARE(r.premierEchec->passage, 3);
    QCOMPARE(r.premierEchec->sorte, SorteEtape::Envoi);
    QCOMPARE(r.premierEchec->raison, TexteTerminal::PasDeConnexion);
    // The count takes whole lines, so the unsent frame, which carries a suffix, is not among the
    // two and is counted separately.
    QCOMPARE(l.count(emission), 2);
    QCOMPARE(l.count(emission + " non envoyé : pas de connexion"), 1);
    const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
    if (!captures.isEmpty())
      QVERIFY(f->grab().save(captures + QStringLiteral("/fenetre-client-sequence.png")));
  }
  QVERIFY(Boites->boites.isEmpty());
  // In the other row the server has already been killed and waited for. Here the end of its input
  // tells it to stop.
  if (!arret) {
    peer.closeWriteChannel();
    QVERIFY(peer.waitForFinished(Delai));
  }
}

// Runs one register read with the four display options off, then on, and checks that they add to
// the trace without changing the reply line itself.
void TstCHILDWINIPCLIENT::serveurModbusReel() {
  // Un vrai serveur Modbus TCP (pymodbus) sur 127.0.0.1, port choisi par lui.
  QFETCH(bool, options);
  QProcess peer;
  peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  peer.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(MARVESTO_SOURCE_DIR "/tests/peers/modbus_tcp_serveur.py")});
  QVERIFY2(peer.waitForStarted(Delai), "python3 introuvable");
  QTRY_VERIFY_WITH_TIMEOUT(peer.canReadLine() || peer.state() != QProcess::Running, Delai);
  const QByteArray ligne = peer.readLine().trimmed();
  QVERIFY2(ligne.startsWith("PORT "), ligne.constData());
  const quint16 port = quint16(ligne.mid(5).toUInt());

  // Le dialogue garde ses cases d'un usage à l'autre : chaque ligne les pose.
  TMDIChildIPClient *f = Ouvre(port, [&](TFenSelIp *s) {
    for (QCheckBox *c :
         {s->SelHorodatage, s->SelTempsReponse, s->SelVerifierReponses, s->SelDecoder})
      c->setChecked(options);
  });
  // Avec l'heure, chaque ligne d'entrée commence par elle ; les lignes du
  // sens, non.
  const QRegularExpression heure(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
  // Returns the trace with the leading time removed, so the same expected texts serve both rows.
  // With the options off nothing is removed, and an unexpected time would make the comparisons
  // fail.
  auto lignes = [&] {
    QStringList r = LignesTrace(f->Affiche);
    for (QString &l : r)
      if (options && l.contains(heure))
        l.remove(heure);
    return r;
  };
  QTRY_COMPARE_WITH_TIMEOUT(lignes().size(), 3, Delai);
  QCOMPARE(lignes()[1], QStringLiteral("Connexion OK"));
  if (options)
    QVERIFY(LignesTrace(f->Affiche)[1].contains(heure));
  // Lecture de deux registres de maintien à partir de 0, unité 1.
  f->eEcritText->setText(QStringLiteral("#00#07#00#00#00#06#01#03#00#00#00#02"));
  f->btnEcrireClick();
  const QString recue =
      QStringLiteral("13: 00 07 00 00 00 07 01 03 04 12 34 56 78[..........4Vx]<OK>");
  if (!options) {
    // Three opening lines, the send and the reply make five. With decoding on, the request and the
    // reply each get one more line, which makes seven.
    QTRY_COMPARE_WITH_TIMEOUT(lignes().size(), 5, Delai);
    QCOMPARE(lignes()[4], recue);
  } else {
    QTRY_COMPARE_WITH_TIMEOUT(lignes().size(), 7, Delai);
    const QStringList l = lignes();
    QCOMPARE(l[4], QStringLiteral("Modbus TCP transaction 0007 unité 01 lecture de 2 registres à "
                                  "partir de 0000 (0)"));
    // With the response time on, the reply line is the plain one followed by " +" and a duration
    // in ms. The duration varies from run to run, so only its two ends are checked.
    QVERIFY2(l[5].startsWith(recue + " +") && l[5].endsWith(" ms"), qPrintable(l[5]));
    QCOMPARE(l[6], QStringLiteral(
                       "Modbus TCP transaction 0007 unité 01 lecture de 2 registres : 1234 5678"));
    const QString captures = qEnvironmentVariable("MARVESTO_CAPTURES");
    if (!captures.isEmpty())
      QVERIFY(f->grab().save(captures + QStringLiteral("/fenetre-tcp-options.png")));
  }
  peer.closeWriteChannel(); // le pair s'arrête quand son entrée se ferme
  QVERIFY(peer.waitForFinished(Delai));
  // An exit code of 0 shows that the server ended by itself and did not crash during the exchange.
  QCOMPARE(peer.exitCode(), 0);
}

// Exercises the menu entry in the complete application. DemarreApplication supplies its own global
// dialogues, so the ones made by initTestCase are deleted first and rebuilt at the end for the
// tests that follow.
void TstCHILDWINIPCLIENT::menuIpClient() {
  delete Repondeur;
  delete FenSelIp;
  delete FenEthernetIP;
  delete FenMarkem;
  DemarreApplication();
  EnregistreurBoites boites;
  QVERIFY(FenSelIp);
  QVERIFY(FenSelIp->isHidden());
  Repondeur = new RepondeurDialogue(FenSelIp);
  // Two cancelling answers are queued, one for each window about to be created.
  Repondeur->Ajoute({}, false);
  Repondeur->Ajoute({}, false);
  FenPrinc->NouvelleIPClient1->trigger();
  FenPrinc->NouvelleIPClient1->trigger();
  // Both windows already exist before a dialogue has been answered: the menu action creates the
  // window and returns, and the dialogue comes later from the event loop.
  QCOMPARE(FenPrinc->Enfants().size(), 2);
  for (QWidget *w : FenPrinc->Enfants()) {
    QVERIFY(qobject_cast<TMDIChildIPClient *>(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Fenêtre de suivi TCP-IP"));
  }
  QCOMPARE(VoieLibre(), 1); // aucune voie série prise
  // Les deux fenêtres ont leur dialogue, l'une après l'autre ; l'annuler
  // ferme chaque fenêtre avec sa sous-fenêtre.
  QTRY_COMPARE_WITH_TIMEOUT(FenPrinc->Enfants().size(), 0, Delai);
  QCOMPARE(Repondeur->Repondues(), 2);
  QTRY_COMPARE_WITH_TIMEOUT(FenPrinc->Zone->subWindowList().size(), 0, Delai);
  ArreteApplication();
  delete Repondeur;
  QVERIFY(!FenSelIp);
  // ArreteApplication left FenSelIp null. The dialogues are made again here because the next
  // tests, and cleanupTestCase, work through these same globals.
  FenSelIp = new TFenSelIp;
  FenEthernetIP = new TFenEthernetIP;
  FenMarkem = new TFenMarkem;
  Repondeur = new RepondeurDialogue(FenSelIp);
}

void TstCHILDWINIPCLIENT::reconnexion_data() {
  QTest::addColumn<bool>("option");
  QTest::newRow("reconnexion automatique") << true;
  QTest::newRow("sans l'option") << false;
}

// Without the option a closed connection stays closed. With it, the attempts are spaced 1, 2 then
// 4 s apart, and a successful connection brings the delay back to 1 s.
void TstCHILDWINIPCLIENT::reconnexion() {
  EnregistreurBoites boites; // un essai précédent a pu installer les vraies
  // Le serveur s'arrête puis redémarre sur le même port. L'horloge des
  // reprises est tenue par l'essai : les délais de 1, 2, 4 s passent d'un coup.
  QFETCH(bool, option);
  const quint16 port = Pair->serverPort();
  TMDIChildIPClient *f = Ouvre(port, [&](TFenSelIp *s) { s->SelReconnexion->setChecked(option); });
  FenSelIp->SelReconnexion->setChecked(false); // pour les essais suivants
  QCOMPARE(f->Coeur.Reconnexion, option);
  // The option is also looked for in the saved session state, since a window restored without it
  // would silently stop reconnecting.
  FenetreSession etat;
  QVERIFY(f->EtatSession(etat));
  QCOMPARE(etat.reglages.value(QStringLiteral("Reconnexion")).toBool(), option); // gardée
  qint64 horloge = 0;
  // The window's clock is replaced by a variable in milliseconds, captured by reference: adding to
  // horloge is what makes a delay expire, while the event loop goes on in real time.
  f->Coeur.Chrono = [&] { return horloge; };
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);

  // Both must be closed. Closing the listener makes the attempts fail, but an accepted socket
  // lives on without it, and closing that one is what the window sees as a departure. The listener
  // goes first so that no attempt can get through.
  Pair->close();
  pair->close();
  const QString refus = QStringLiteral("Erreur : %1").arg(ECONNREFUSED);
  if (!option) {
    QTRY_COMPARE_WITH_TIMEOUT(Depuis(f, 3), QStringList{"Deconnxion"}, Delai);
    // A minute is well beyond the delays used in the other row, so an attempt wrongly scheduled
    // would have shown itself.
    horloge += 60000;
    QTest::qWait(300);
    QCOMPARE(Depuis(f, 3), QStringList{"Deconnxion"});
    return;
  }
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 3), (QStringList{"Deconnxion", "Reconnexion automatique dans 1 s (essai 1)"}),
      Delai);
  // Avant l'échéance, rien ne part.
  horloge += 990;
  QTest::qWait(100);
  // 990 ms have passed out of 1000, so the trace stays at three opening lines plus the departure
  // and the announcement. The next 10 ms reach the limit exactly, and the attempt must start then.
  QCOMPARE(LignesTrace(f->Affiche).size(), 5);
  horloge += 10;
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 5),
      (QStringList{"Connexion en cours...", refus, "Reconnexion automatique dans 2 s (essai 2)"}),
      Delai);
  horloge += 2000;
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 8),
      (QStringList{"Connexion en cours...", refus, "Reconnexion automatique dans 4 s (essai 3)"}),
      Delai);
  // Le serveur revient : la tentative suivante le trouve.
  QVERIFY(Pair->listen(QHostAddress::LocalHost, port));
  horloge += 4000;
  pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 11), (QStringList{"Connexion en cours...", "Connexion OK", "Ecriture :0"}), Delai);
  pair->write("OK");
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 15, Delai);
  QVERIFY(LignesTrace(f->Affiche).last().startsWith("2:"));
  // Une nouvelle coupure repart de 1 s.
  pair->close();
  // The counter starts again at attempt 1 after the success, where simply carrying on would have
  // announced attempt 4.
  QTRY_COMPARE_WITH_TIMEOUT(
      Depuis(f, 15), (QStringList{"Deconnxion", "Reconnexion automatique dans 1 s (essai 1)"}),
      Delai);
  QVERIFY(boites.boites.isEmpty());
}

// The exact number of sends depends on the load of the machine, so the test reads the window's own
// counter and requires the bytes, the trace and the label to agree with it.
void TstCHILDWINIPCLIENT::repetitionComptee() {
  EnregistreurBoites boites; // un essai précédent a pu installer les vraies
  // Chaque envoi répété part par le chemin du bouton : tracé, compté, reçu.
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  QTRY_COMPARE_WITH_TIMEOUT(LignesTrace(f->Affiche).size(), 3, Delai);
  f->eEcritText->setText(QStringLiteral("#01#02#03"));
  f->Envois->SelPeriode->setValue(10);
  f->Envois->SelRepeter->setChecked(true);
  QTest::qWait(300);
  f->Envois->SelRepeter->click();
  QVERIFY(!f->Coeur.Repetition.Actif());
  // Read after the repetition has been switched off, so that the number can no longer change
  // during the comparisons.
  const auto n = qsizetype(f->Coeur.Repetition.Envoyes());
  QVERIFY2(n >= 5, qPrintable(QString::number(n)));
  QByteArray recu;
  QTRY_COMPARE_WITH_TIMEOUT(recu += pair->readAll(), QByteArray("\x01\x02\x03").repeated(n), Delai);
  // This pause and second reading catch a frame that would leave after the stop.
  QTest::qWait(100);
  QCOMPARE(recu += pair->readAll(), QByteArray("\x01\x02\x03").repeated(n));
  QCOMPARE(LignesTrace(f->Affiche).filter(QStringLiteral("<EMMISSION>")).size(), n);
  QCOMPARE(f->Envois->lEnvoyes->text(), QStringLiteral("%1 envoyée(s)").arg(n));
  QVERIFY(boites.boites.isEmpty());
}

// Takes the saved frames through their whole life: adding, renaming, moving, deleting, sending by
// click or function key, then passing to another window by file and by session state.
void TstCHILDWINIPCLIENT::tramesEnregistrees() {
  EnregistreurBoites boites; // un essai précédent a pu installer les vraies
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  TBarreEnvois &b = *f->Envois;
  // Reads the labels from the tool bar and not from the stored list, so it also checks that the
  // buttons follow the changes.
  const auto textes = [&] {
    QStringList t;
    for (QAction *a : b.BarreTrames->actions())
      t.append(a->text());
    return t;
  };
  // Enregistrées depuis l'édition ; les noms sont nettoyés, le texte gardé.
  f->eEcritText->setText(QStringLiteral("#41"));
  QVERIFY(b.AjouteTrame(QStringLiteral("  A  ")));
  f->eEcritText->setText(QStringLiteral("<b>gras</b>"));
  QVERIFY(b.AjouteTrame(QStringLiteral("R & D")));
  f->eEcritText->setText(QStringLiteral("#43"));
  QVERIFY(b.AjouteTrame(QStringLiteral("C")));
  QVERIFY(!b.AjouteTrame(QStringLiteral("   "))); // nom vide : refusé, dit
  QCOMPARE(boites.boites.size(), 1);
  // The key number comes from the position in the list. The ampersand is doubled because Qt takes
  // a single one in an action's text as the mark of a shortcut letter.
  QCOMPARE(textes(), (QStringList{"F1 A", "F2 R && D", "F3 C"}));
  // Le texte d'une trame n'est jamais lu comme du HTML.
  QCOMPARE(b.BarreTrames->actions()[1]->toolTip(),
           QStringLiteral("<qt>&lt;b&gt;gras&lt;/b&gt;</qt>"));

  // Indexes start at 0 and apply to the list as it stands at that moment. A, R & D, C becomes A, R
  // & D, Trois; moving 2 to 0 gives Trois, A, R & D; so deleting 2 removes R & D and leaves Trois,
  // A.
  QVERIFY(b.Renomme(2, QStringLiteral("Trois")));
  QVERIFY(b.Deplace(2, 0));
  QVERIFY(b.Supprime(2)); // "R & D"
  QCOMPARE(textes(), (QStringList{"F1 Trois", "F2 A"}));

  // Un clic, puis F2 : la trame passe dans l'édition et part.
  f->eEcritText->setText(QStringLiteral("brouillon"));
  // Triggering the button replaces the draft with #43 and sends it: the C received first. F2 then
  // sends #41, the A, which gives "CA" in that order.
  b.BarreTrames->actions()[0]->trigger();
  QCOMPARE(f->eEcritText->text(), QStringLiteral("#43"));
  f->activateWindow();
  // The function keys reach the window's actions only when it is active, so the test waits for
  // that before pressing them.
  QVERIFY(QTest::qWaitForWindowActive(f));
  f->eEcritText->setFocus();
  QTest::keyClick(f->eEcritText, Qt::Key_F2);
  QTest::keyClick(f->eEcritText, Qt::Key_F5); // sans trame : rien
  QByteArray recu;
  QTRY_COMPARE_WITH_TIMEOUT(recu += pair->readAll(), QByteArray("CA"), Delai);

  // Exportées, importées dans une autre fenêtre, puis dans la session.
  QTemporaryDir dossier;
  const QString fichier = dossier.filePath(QStringLiteral("trames.json"));
  QVERIFY(b.Exporte(fichier));
  TMDIChildIPClient *g = Ouvre(Pair->serverPort());
  QVERIFY(g->Envois->Importe(fichier));
  QVERIFY(g->Envois->Importe(fichier)); // ajoutées à la suite
  QCOMPARE(g->Envois->Trames.Nombre(), 4);
  // Importing adds to the list: two frames imported twice make four, and the first two must equal
  // the originals in content and order.
  QCOMPARE(g->Envois->Trames.Trames().mid(0, 2), b.Trames.Trames());
  FenetreSession etat;
  f->EtatBarreTrames(etat);
  g->PoseBarreTrames(etat);
  // Restoring a session state replaces the list where an import extends it: the four frames of g
  // give way to the two of f, in the buttons as well.
  QCOMPARE(g->Envois->Trames.Trames(), b.Trames.Trames());
  QCOMPARE(g->Envois->BarreTrames->actions().size(), 2);
  // Still the one box from the blank name, so none of the later steps has complained.
  QCOMPARE(boites.boites.size(), 1);
}

void TstCHILDWINIPCLIENT::importRefuse_data() {
  // Un fichier refusé ne change rien : ni une ligne prise, ni un bouton.
  QTest::addColumn<QByteArray>("contenu");
  QTest::addColumn<QString>("raison");
  QTest::newRow("pas du JSON") << QByteArray("{\"type\": ") << "n'est pas un JSON valide";
  // This is valid JSON of another type, so it must be refused for its type and not for its syntax.
  QTest::newRow("une session") << QByteArray(R"({"type": "session marvesto", "version": 1})")
                               << "trames";
  // The first frame of this file is good and the second has a blank name. The file must be refused
  // as a whole, without the first one slipping in.
  QTest::newRow("un nom vide parmi d'autres")
      << QByteArray(R"({"type": "trames marvesto", "version": 1, "trames": [)"
                    R"({"nom": "bon", "texte": "#01"}, {"nom": " ", "texte": "#02"}]})")
      << "nom";
  // The file holds exactly 100 frames, which would fit an empty list. With the one already saved
  // the total is 101, so the check has to count both.
  QByteArray trop(R"({"type": "trames marvesto", "version": 1, "trames": [)");
  for (int i = 0; i < 100; ++i)
    trop += QByteArray(i ? "," : "") + R"({"nom": "t", "texte": ""})";
  QTest::newRow("au-delà de 100 avec celles déjà là") << (trop + "]}") << "100";
}

// Each row starts with one saved frame, so a refusal that emptied the list would be noticed as
// much as one that added to it.
void TstCHILDWINIPCLIENT::importRefuse() {
  EnregistreurBoites boites; // un essai précédent a pu installer les vraies
  QFETCH(QByteArray, contenu);
  QFETCH(QString, raison);
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  f->eEcritText->setText(QStringLiteral("#01"));
  QVERIFY(f->Envois->AjouteTrame(QStringLiteral("déjà là")));
  QTemporaryDir dossier;
  QFile fichier(dossier.filePath(QStringLiteral("trames.json")));
  QVERIFY(fichier.open(QIODevice::WriteOnly));
  fichier.write(contenu);
  fichier.close();
  QVERIFY(!f->Envois->Importe(fichier.fileName()));
  QCOMPARE(f->Envois->Trames.Nombre(), 1);
  QCOMPARE(f->Envois->BarreTrames->actions().size(), 1);
  QCOMPARE(boites.boites.size(), 1);
  // Only a fragment of the message is required, enough to show that the refusal was made for the
  // reason the row is about.
  QVERIFY2(boites.boites[0].texte.contains(raison), qPrintable(boites.boites[0].texte));
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurApplication);
}

// Les deux dialogues, ouverts par la barre de la fenêtre, la laissent vivre :
// une règle écrite dans l'un répond à une réception pendant qu'il est
// ouvert, une séquence démarrée dans l'autre avance au tic jusqu'à son
// rapport, montré dans sa fenêtre.
void TstCHILDWINIPCLIENT::automatismesParLaBarre() {
  TMDIChildIPClient *f = Ouvre(Pair->serverPort());
  QTcpSocket *pair = Accepte();
  QVERIFY(pair);
  f->Envois->actReponses->trigger();
  // Triggered twice on purpose: the second time must bring back the dialogue already open and not
  // create another.
  f->Envois->actReponses->trigger();
  QCOMPARE(f->findChildren<TFenReponses *>().size(), 1);
  TFenReponses *r = f->findChild<TFenReponses *>();
  QVERIFY(r->isVisible());
  r->btnAjouter->click();
  // PING* is a pattern in which the star stands for the rest, so PING1 and PING2 both match. The
  // trailers are switched off for this rule, so that the reply is exactly the four bytes of PONG.
  r->Table->item(0, TFenReponses::ColMotif)->setData(Qt::EditRole, QStringLiteral("PING*"));
  r->Table->item(0, TFenReponses::ColReponse)->setData(Qt::EditRole, QStringLiteral("PONG"));
  r->Table->item(0, TFenReponses::ColTrailers)->setCheckState(Qt::Unchecked);
  r->SelMarche->setChecked(true);
  pair->write("PING1");
  pair->flush();
  QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), 4, Delai);
  QCOMPARE(pair->readAll(), QByteArray("PONG"));
  QTRY_COMPARE_WITH_TIMEOUT(r->Table->item(0, TFenReponses::ColCoups)->text(), QStringLiteral("1"),
                            Delai);
  QVERIFY(r->isVisible());
  // Derrière la boîte modale du fichier à importer, la fenêtre répond encore :
  // sa boucle tourne, la réception et la réponse passent.
  QByteArray recuSousBoite;
  // click on the import button does not return while the modal box is open, so the checks have to
  // run from inside. The timer, served by the box's own loop, reads the reply and then closes the
  // box.
  bool boiteVue = false;
  QElapsedTimer montre;
  montre.start();
  QTimer veille;
  connect(&veille, &QTimer::timeout, this, [&] {
    auto *boite = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // The timer may fire before the box is up or after it has gone, and must then do nothing.
    if (!boite)
      return;
    boiteVue = true;
    recuSousBoite += pair->readAll();
    // The box is rejected once the four bytes are in, or when the time runs out. Without that
    // second condition a missing reply would leave the test stuck in the box.
    if (recuSousBoite.size() >= 4 || montre.elapsed() > Delai)
      boite->reject();
  });
  pair->write("PING2");
  pair->flush();
  veille.start(10);
  r->btnImporter->click();
  veille.stop();
  // Confirms that a modal box was really open. Otherwise the reply could have come with nothing in
  // the way and proved nothing.
  QVERIFY(boiteVue);
  QCOMPARE(recuSousBoite, QByteArray("PONG"));
  QVERIFY(Boites->boites.isEmpty());

  f->Envois->actSequences->trigger();
  TFenSequence *s = f->findChild<TFenSequence *>();
  QVERIFY(s && s->isVisible());
  // The actions of the add menu are indexed by the value of SorteEtape, so the order of the menu
  // and of the enumeration must stay the same.
  s->MenuAjout->actions().at(int(SorteEtape::Envoi))->trigger();
  s->eTexte->setText(QStringLiteral("REQ"));
  // setText does not emit textEdited, which Qt reserves for changes made by the user, so the
  // signal is emitted by hand for the dialogue to take the text into the step.
  emit s->eTexte->textEdited(s->eTexte->text());
  s->SelTrailers->setChecked(false);
  s->MenuAjout->actions().at(int(SorteEtape::Attente))->trigger();
  s->eTexte->setText(QStringLiteral("ANS*"));
  emit s->eTexte->textEdited(s->eTexte->text());
  s->SelDuree->setValue(Delai);
  QVERIFY(s->btnDemarrer->isEnabled());
  s->btnDemarrer->click();
  QTRY_COMPARE_WITH_TIMEOUT(pair->bytesAvailable(), 3, Delai);
  QCOMPARE(pair->readAll(), QByteArray("REQ"));
  // REQ has gone out but the wait step has had no reply yet, so the sequence is not over and there
  // must be no report.
  QVERIFY(!f->findChild<TFenRapport *>());
  pair->write("ANSWER");
  pair->flush();
  QTRY_VERIFY_WITH_TIMEOUT(f->findChild<TFenRapport *>(), Delai);
  TFenRapport *rapport = f->findChild<TFenRapport *>();
  QVERIFY(rapport->isVisible());
  // Two successes: the send, and the wait met by ANSWER, which matches ANS*.
  QCOMPARE(rapport->Rapport().reussies, 2);
  QCOMPARE(rapport->Rapport().echouees, 0);
  QCOMPARE(rapport->lIssue->text(), QStringLiteral("Séquence terminée"));
  QVERIFY(Boites->boites.isEmpty());

  // La fenêtre fermée emporte ses dialogues.
  QPointer<TFenReponses> dr(r);
  QPointer<TFenSequence> ds(s);
  QPointer<TFenRapport> dp(rapport);
  // The guarded pointers are checked right after close, with no turn of the loop, so the window
  // and its dialogues must be destroyed before close returns.
  f->close();
  QVERIFY(!dr && !ds && !dp);
}

// The generated main creates a QApplication, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TstCHILDWINIPCLIENT)
#include "tst_CHILDWINIPCLIENT.moc"
