// Réglages retenus d'une exécution à l'autre, sessions enregistrées et
// rouvertes, historique d'envoi et clavier des éditions, vus par le cadre.
#include "AideTcp.h"
#include "CHILDWIN.h"
#include "CHILDWINIPCLIENT.h"
#include "CHILDWINIPSERVEUR.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "FenReponses.h"
#include "FenetreSerie.h"
#include "MemoireReglages.h"
#include "PairePty.h"
#include "Principa.h"
#include "Session.h"
#include "USelCom.h"
#include "USelIp.h"
#include "VueTrace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {
// Ceiling in milliseconds for the asynchronous waits. They end as soon as their condition holds,
// so a large value costs time only on failure.
constexpr int Delai = 10000;

// FenSelCom is dereferenced here, so DemarreApplication has to come first. The empty discovery is
// put back after a restart because the dialogs are remade; a test that wants ports sets its own
// after this call.
void Demarre() {
  DemarreApplication();
  // Les ports de la machine ne sont pas sondés.
  FenSelCom->Decouverte = [] { return QList<PortDecouvert>(); };
}

// Ferme toutes les fenêtres du cadre et attend qu'elles aient rendu leur voie.
bool FermeTout() {
  FenPrinc->Zone->closeAllSubWindows();
  // A closed subwindow may leave the list later, in the event loop, hence the wait. An empty list
  // answers true at once, and false means a window was still there after Delai.
  return QTest::qWaitFor([] { return FenPrinc->Zone->subWindowList().isEmpty(); }, Delai);
}

// Une nouvelle exécution : le cadre et ses dialogues refaits, la mémoire relue.
void Redemarre() {
  ArreteApplication();
  Demarre();
}

// Null for an index past the end, where value() gives a null entry, and also for a window of
// another class. One QVERIFY on the result therefore checks both position and type.
template <class F> F *Enfant(int i) { return qobject_cast<F *>(FenPrinc->Enfants().value(i)); }

// Searches the whole trace, so the awaited text must be one that earlier steps cannot have
// produced.
bool TraceContient(const TVueTrace *vue, const QString &texte) {
  return vue->toPlainText().contains(texte);
}

FenetreSession Fenetre(SorteFenetre sorte, const QVariantMap &reglages) {
  FenetreSession f;
  f.sorte = sorte;
  // Defaults first, then the given keys over them: {{"Port", 0}} changes the port and leaves a
  // complete set. insert also accepts an unknown key, so a misspelt one would leave the default in
  // place without any error here.
  f.reglages = ReglagesParDefaut(sorte);
  for (auto it = reglages.cbegin(); it != reglages.cend(); ++it)
    f.reglages.insert(it.key(), it.value());
  return f;
}

QVariantMap Local(quint16 port) {
  return {{"IP1", 127}, {"IP2", 0}, {"IP3", 0}, {"IP4", 1}, {"Port", int(port)}};
}

// Ouvre une fenêtre TCP par son menu, son premier dialogue préparé par regle.
template <class F>
F *OuvreTcp(RepondeurDialogue &r, QAction *menu, const std::function<void(TFenSelIp *)> &regle) {
  // Queued before the menu is triggered, so that the answer is ready when the dialog opens. The
  // lambda runs later and keeps its own copy of regle.
  r.Ajoute([regle](QDialog *) { regle(FenSelIp); }, true);
  // The count covers the whole life of r, so it is compared with its value before the click. When
  // two windows share r, the second call waits for it to pass from 1 to 2.
  const int avant = r.Repondues();
  menu->trigger();
  if (!QTest::qWaitFor([&] { return r.Repondues() > avant; }, Delai))
    return nullptr;
  // The new window is taken as the last child. A class other than F gives null, as a timeout does,
  // so callers test the result.
  return qobject_cast<F *>(FenPrinc->Enfants().last());
}
} // namespace

// QtTest runs init before and cleanup after each test, and sessionRefusee goes through that cycle
// once per row of its _data function. A test therefore starts from an empty memory and a fresh
// frame, whatever the previous one did.
class TstSessions : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void reglagesRetenus();
  void sessionRouverte();
  void sessionRefusee_data();
  void sessionRefusee();
  void portAbsentPourSaFenetreSeule();
  void historiqueEtClavier();

private:
  // Outlives the restarts made inside a test, so a session saved by one run can be reopened by the
  // next. It is shared by the tests, which is why their session files have different names.
  QTemporaryDir dossier;
};

void TstSessions::init() {
  // Chaque essai part d'une mémoire vide (le dossier de configuration est
  // celui, temporaire, de cet exécutable).
  QFile::remove(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Marvesto"),
                          QStringLiteral("Marvesto"))
                    .fileName());
  // Comes after the removal: starting reads the memory, and the other order would load what the
  // previous test left.
  Demarre();
}

void TstSessions::cleanup() {
  // A test may already have closed its windows; the list is then empty and this passes at once.
  QVERIFY(FermeTout());
  ArreteApplication();
}

// The first run opens one window of each kind with values away from the defaults, the second looks
// at what the dialogs propose. The checks sit in callbacks that run while a dialog is open.
void TstSessions::reglagesRetenus() {
  PairePty ancien, recent;
  QVERIFY(ancien.ok() && recent.ok());
  // Les deux ports trouvés dans l'ordre des noms ; le récent doit passer devant.
  const QStringList ports = QStringList{ancien.esclave(), recent.esclave()};
  // FenSelCom keeps this function after the test returns, until cleanup, so it holds a copy of
  // ports rather than a reference to a local.
  auto trouves = [ports] {
    QList<PortDecouvert> l;
    for (const QString &p : ports)
      l.append({p, {}, {}, false, 0, 0});
    return l;
  };
  const quint16 portClient = PortLibre();
  // Two different ports, so that a mix-up between client and server would show. 40000 gives 40001,
  // but 65535 + 1 would wrap to 0 in a quint16, hence 65534.
  const quint16 portServeur = quint16(portClient == 65535 ? 65534 : portClient + 1);
  {
    EnregistreurBoites boites;
    // Tied to the FenSelIp of this run. The block ends its life before Redemarre remakes the
    // dialog, and a second one is built afterwards.
    RepondeurDialogue ip(FenSelIp);
    QPointer<TMDIChild> s = OuvreFenetreSerie(recent.esclave(), [](TFenSelCom &d) {
      d.SelVitesse->FixeItemIndex(8); // 19200
      d.SelLongAttend->setValue(33);
      d.SelAvecCRC16->setChecked(true);
    });
    QVERIFY(s);
    QVERIFY(OuvreTcp<TMDIChildIPClient>(ip, FenPrinc->NouvelleIPClient1, [&](TFenSelIp *d) {
      ReglageLocal(d, portClient);
      d->SelAvecLRC8->setChecked(true);
    }));
    QVERIFY(OuvreTcp<TMDIChildIPServeur>(ip, FenPrinc->NouvelleIPServeur1, [&](TFenSelIp *d) {
      d->SelPort->setValue(portServeur);
      // The opposite of the client's choice. If both kinds shared one memory, the client dialog
      // would show this value, the last one given.
      d->SelAvecLRC8->setChecked(false);
      d->SelAvecHexa->setChecked(false);
    }));
    QVERIFY(FermeTout());
  }
  Redemarre();
  EnregistreurBoites boites;
  // Set after Redemarre, which puts the empty discovery back, and before the dialog fills its
  // list.
  FenSelCom->Decouverte = trouves;
  // The comparisons are in a callback: if the dialog never opened, none would run and the test
  // would pass without checking anything. vus plays the same part for the TCP dialogs.
  bool vuSerie = false;
  OuvreFenetreSerie(recent.esclave(), {}, false, [&](TFenSelCom &d) {
    vuSerie = true;
    QCOMPARE(d.SelVitesse->TexteChoisi(), QStringLiteral("19200"));
    QCOMPARE(d.SelLongAttend->value(), 33);
    QVERIFY(d.SelAvecCRC16->isChecked());
    QCOMPARE(d.SelPort->currentText(), recent.esclave());
    // The recent port is known both from the memory and from the discovery, yet it is listed once.
    QCOMPARE(d.SelPort->count(), 2);
    QCOMPARE(d.SelPort->itemText(0), recent.esclave());
    QCOMPARE(d.SelPort->itemText(1), ancien.esclave());
  });
  QVERIFY(vuSerie);
  // Chaque sorte TCP retrouve les siens, pas ceux de l'autre.
  RepondeurDialogue ip(FenSelIp);
  int vus = 0;
  // Answers are used in the order they are queued, the client's then the server's, so the menus
  // below must be triggered in that order. The false refuses the dialog once it has been read.
  ip.Ajoute(
      [&](QDialog *) {
        ++vus;
        QCOMPARE(FenSelIp->SelIP1->value(), 127);
        QCOMPARE(FenSelIp->SelIP4->value(), 1);
        QCOMPARE(FenSelIp->SelPort->value(), int(portClient));
        QVERIFY(FenSelIp->SelAvecLRC8->isChecked());
        QVERIFY(FenSelIp->SelAvecHexa->isChecked());
      },
      false);
  ip.Ajoute(
      [&](QDialog *) {
        ++vus;
        QCOMPARE(FenSelIp->SelPort->value(), int(portServeur));
        QVERIFY(!FenSelIp->SelAvecLRC8->isChecked());
        QVERIFY(!FenSelIp->SelAvecHexa->isChecked());
      },
      false);
  FenPrinc->NouvelleIPClient1->trigger();
  // Waits for the first dialog to be answered before the second menu, so the two answers cannot be
  // exchanged. The count is cumulative: 1 here, 2 for the server.
  QTRY_COMPARE_WITH_TIMEOUT(ip.Repondues(), 1, Delai);
  FenPrinc->NouvelleIPServeur1->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(ip.Repondues(), 2, Delai);
  QCOMPARE(vus, 2);
  QVERIFY(boites.boites.isEmpty());
}

// The first run opens a server, a client and a serial window, fills them and saves the session.
// The second reopens it without dialogs, compares what came back, then makes the windows exchange
// data to show that they work and do not merely look right.
void TstSessions::sessionRouverte() {
  PairePty pty;
  QVERIFY(pty.ok());
  const quint16 port = PortLibre();
  const QString chemin = dossier.filePath(QStringLiteral("ligne3.mvs"));
  const QRect place(10, 20, 420, 260);
  {
    EnregistreurBoites boites;
    RepondeurDialogue ip(FenSelIp);
    // Opened before the client, which needs someone listening to connect. The order also fixes the
    // positions expected after reopening: server 0, client 1, serial 2.
    auto *serveur = OuvreTcp<TMDIChildIPServeur>(ip, FenPrinc->NouvelleIPServeur1,
                                                 [&](TFenSelIp *d) { d->SelPort->setValue(port); });
    QVERIFY(serveur);
    auto *client = OuvreTcp<TMDIChildIPClient>(ip, FenPrinc->NouvelleIPClient1,
                                               [&](TFenSelIp *d) { ReglageLocal(d, port); });
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(TraceContient(client->Affiche, QStringLiteral("Connexion OK")), Delai);
    QPointer<TMDIChild> serie =
        OuvreFenetreSerie(pty.esclave(), [](TFenSelCom &d) { d.SelLongAttend->setValue(4); });
    QVERIFY(serie);
    client->eEcritText->setText(QStringLiteral("C1"));
    serveur->eEcritText->setText(QStringLiteral("S1"));
    serie->eEcritText->setPlainText(QStringLiteral("#02AB\n#03"));
    // Importées par le dialogue : en place, et retenues pour la sorte.
    const QList<RegleReponse> regles{{"C1", "R1", true, false, 0}};
    QString erreur;
    const QString fichier = dossier.filePath(QStringLiteral("regles.json"));
    QVERIFY2(EcritFichierRegles(fichier, regles, erreur), qPrintable(erreur));
    QVERIFY(serveur->OuvreReponses()->Importe(fichier));
    QCOMPARE(serveur->Coeur.Auto.Reponses.Regles(), regles);
    QCOMPARE(MemoireCourante()->Regles(SorteFenetre::ServeurIp), regles);
    Sequence s;
    s.etapes = {{SorteEtape::Envoi, QStringLiteral("#05"), true, 0, 1}};
    QVERIFY(serie->Coeur->Auto.Deroulement.Charge(s));
    // The position in the frame belongs to the subwindow around the client, hence parentWidget().
    client->parentWidget()->setGeometry(place);
    // Saved while the windows are still open, since the session describes them. Closing comes next
    // and frees the TCP port and the pseudo-terminal, which the reopened windows need again.
    QVERIFY(FenPrinc->EnregistreSession(chemin));
    QVERIFY(FermeTout());
    QVERIFY(boites.boites.isEmpty());
  }
  Redemarre();
  EnregistreurBoites boites;
  // Aucun dialogue de départ ne doit s'ouvrir : il serait refusé et compté.
  RepondeurDialogue ip(FenSelIp);
  ip.Ajoute({}, false);
  int dialoguesSerie = 0;
  QTimer garde;
  // ip watches the TCP dialog, this timer the serial one. A dialog running its own event loop
  // would block OuvreSession, but timers still fire there, so it is counted and clicked away
  // instead of hanging the test. dialoguesSerie is declared before garde and thus outlives the
  // timer that writes to it.
  connect(&garde, &QTimer::timeout, [&] {
    if (FenSelCom->isVisible()) {
      ++dialoguesSerie;
      FenSelCom->BitBtn2->click();
    }
  });
  garde.start(5);
  QVERIFY(FenPrinc->OuvreSession(chemin));
  // Saved in the previous run and opened in this one, the path still appears once.
  QCOMPARE(MemoireCourante()->SessionsRecentes(), QStringList{chemin});
  QCOMPARE(FenPrinc->Enfants().size(), 3);
  auto *serveur = Enfant<TMDIChildIPServeur>(0);
  auto *client = Enfant<TMDIChildIPClient>(1);
  QPointer<TMDIChild> serie = Enfant<TMDIChild>(2);
  QVERIFY(serveur && client && serie);
  // The windows exist as soon as OuvreSession returns, but listening, connecting and opening the
  // serial port finish in the event loop, so these three states are awaited.
  QTRY_VERIFY_WITH_TIMEOUT(TraceContient(serveur->Affiche, QStringLiteral("Serveur en écoute")),
                           Delai);
  QTRY_VERIFY_WITH_TIMEOUT(TraceContient(client->Affiche, QStringLiteral("Connexion OK")), Delai);
  QTRY_COMPARE_WITH_TIMEOUT(Voies[serie->Voie].Etat, int(EtatSerie::Repos), Delai);
  QCOMPARE(serveur->windowTitle(), QStringLiteral("Serveur TCP/IP ouvert sur port : %1").arg(port));
  QCOMPARE(client->windowTitle(),
           QStringLiteral("Client TCP/IP ouvert sur 127.0.0.1: %1").arg(port));
  QCOMPARE(serie->windowTitle(),
           QStringLiteral("Suivi de la voie %1 port : %2").arg(serie->Voie).arg(pty.esclave()));
  QCOMPARE(client->parentWidget()->geometry(), place);
  QCOMPARE(serie->Coeur->Reglages.LongAttend, 4);
  QCOMPARE(client->eEcritText->text(), QStringLiteral("C1"));
  QCOMPARE(serveur->eEcritText->text(), QStringLiteral("S1"));
  QCOMPARE(serie->eEcritText->toPlainText(), QStringLiteral("#02AB\n#03"));
  // Règles et séquence reviennent, rien n'est en marche.
  QCOMPARE(serveur->Coeur.Auto.Reponses.Regles(),
           (QList<RegleReponse>{{"C1", "R1", true, false, 0}}));
  QVERIFY(!serveur->Coeur.Auto.Reponses.EnMarche());
  QCOMPARE(serie->Coeur->Auto.Deroulement.Chargee().etapes.size(), 1);
  QCOMPARE(serie->Coeur->Auto.Deroulement.Etat(), EtatSequence::Arretee);
  // The rules were imported for the server; none may reach the client.
  QVERIFY(client->Coeur.Auto.Reponses.Regles().isEmpty());

  // Chaque fenêtre trace comme avant : le client envoie au serveur, la voie
  // série envoie et reçoit sur son pseudo-terminal.
  QTRY_COMPARE_WITH_TIMEOUT(serveur->Connexions.size(), 1, Delai);
  client->btnEcrireClick();
  QTRY_VERIFY_WITH_TIMEOUT(TraceContient(serveur->Affiche, QStringLiteral("[C1]")), Delai);
  serie->btnEcrireClick();
  QByteArray lu;
  // The macro evaluates its expression at each attempt, so the bytes read are added to lu and an
  // answer arriving in pieces is still complete. The line break of the edit is not sent: #02AB,
  // then #03, gives 02 41 42 03. The literal is split because \x02AB would be read as one hex
  // escape.
  QTRY_COMPARE_WITH_TIMEOUT(lu += pty.lit(),
                            QByteArray("\x02"
                                       "AB\x03"),
                            Delai);
  // Four characters, the LongAttend value brought back by the session.
  QVERIFY(pty.ecritTout("WXYZ"));
  QTRY_VERIFY_WITH_TIMEOUT(TraceContient(serie->Affiche, QStringLiteral("[WXYZ]<OK>")), Delai);
  QCOMPARE(ip.Repondues(), 0);
  QCOMPARE(dialoguesSerie, 0);
  QVERIFY(boites.boites.isEmpty());
}

// The first three rows start from one valid session and spoil a single thing, so the expected
// reason can come from nothing else.
void TstSessions::sessionRefusee_data() {
  QTest::addColumn<QByteArray>("contenu");
  QTest::addColumn<QString>("raison");
  Session valable;
  valable.fenetres.append(Fenetre(SorteFenetre::ServeurIp, {{"Port", 0}}));
  const QByteArray bon = EncodeSession(valable);
  QTest::newRow("JSON tronqué") << bon.left(bon.size() / 2)
                                << QStringLiteral("n'est pas un JSON valide");
  QByteArray futur = bon;
  // Depends on the exact text written by EncodeSession, down to the space. If that changed,
  // nothing would be replaced and the row would hold a valid session, which the test would report
  // as wrongly accepted.
  futur.replace("\"version\": 1", "\"version\": 2");
  QTest::newRow("version plus récente") << futur << QStringLiteral("version plus récente");
  QByteArray hors = bon;
  // Also relies on 10 being the default of LongAttend. The reason expected is the path of the
  // faulty value, with the window's index.
  hors.replace("\"LongAttend\": 10", "\"LongAttend\": 256");
  QTest::newRow("valeur hors bornes") << hors << QStringLiteral("fenetres[0].reglages.LongAttend");
  // Blanks alone are not valid JSON either, so expecting the size as the reason shows that it is
  // checked before the parsing.
  QTest::newRow("10 Mo") << QByteArray(10 * 1000 * 1000, ' ') << QStringLiteral("trop gros");
  // Plus de fenêtres série que le pilote n'a de voies : aucune ne s'ouvre.
  Session trop;
  // The <= makes one window more than MaxVoies. The 21 written in the expected text goes with
  // MaxVoies at 20 and must follow it.
  for (int i = 0; i <= MaxVoies; ++i)
    trop.fenetres.append(Fenetre(SorteFenetre::Serie, {{"Port", "/dev/null"}}));
  QTest::newRow("21 voies série") << EncodeSession(trop) << QStringLiteral("21 voies série");
}

void TstSessions::sessionRefusee() {
  QFETCH(QByteArray, contenu);
  QFETCH(QString, raison);
  const QString chemin = dossier.filePath(QStringLiteral("refusee.mvs"));
  QFile f(chemin);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(contenu), contenu.size());
  // Closed before the session is opened, so that buffered bytes are on disk.
  f.close();
  EnregistreurBoites boites;
  QVERIFY(!FenPrinc->OuvreSession(chemin));
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurApplication);
  QVERIFY2(boites.boites[0].texte.startsWith(
               QStringLiteral("La session « refusee.mvs » ne s'ouvre pas : ")),
           qPrintable(boites.boites[0].texte));
  QVERIFY2(boites.boites[0].texte.contains(raison), qPrintable(boites.boites[0].texte));
  // A refusal leaves nothing behind: no window, channel 1 still the first free one, and no entry
  // among the recent sessions.
  QVERIFY(FenPrinc->Enfants().isEmpty());
  QCOMPARE(VoieLibre(), 1);
  QVERIFY(MemoireCourante()->SessionsRecentes().isEmpty());
}

// One missing port closes its own window and leaves the others working. The last check looks at
// the channels: if the absent port had taken 1 and the pseudo-terminal 2, VoieLibre must give 1
// again; if the remaining window has 1, it gives 2.
void TstSessions::portAbsentPourSaFenetreSeule() {
  PairePty pty;
  QVERIFY(pty.ok());
  const quint16 port = PortLibre();
  Session s;
  // Placed first, so the windows after it show that the opening went on past the failure.
  s.fenetres.append(Fenetre(SorteFenetre::Serie, {{"Port", "/dev/marvesto-absent"}}));
  s.fenetres.append(Fenetre(SorteFenetre::Serie, {{"Port", pty.esclave()}}));
  s.fenetres.append(Fenetre(SorteFenetre::ServeurIp, {{"Port", int(port)}}));
  const QString chemin = dossier.filePath(QStringLiteral("absent.mvs"));
  QString erreur;
  QVERIFY2(EcritSession(chemin, s, erreur), qPrintable(erreur));
  EnregistreurBoites boites;
  // True despite the missing port, unlike a refused file: the session itself is valid.
  QVERIFY(FenPrinc->OuvreSession(chemin));
  QTRY_COMPARE_WITH_TIMEOUT(FenPrinc->Enfants().size(), 2, Delai);
  QCOMPARE(boites.boites.size(), 1);
  QCOMPARE(boites.boites[0].type, TypeBoite::ErreurVoie);
  QVERIFY(boites.boites[0].texte.contains(QStringLiteral("/dev/marvesto-absent")));
  // Positions have moved up: the second window of the session is now 0 and the server 1.
  QPointer<TMDIChild> serie = Enfant<TMDIChild>(0);
  QVERIFY(serie);
  QTRY_COMPARE_WITH_TIMEOUT(Voies[serie->Voie].Etat, int(EtatSerie::Repos), Delai);
  auto *serveur = Enfant<TMDIChildIPServeur>(1);
  QVERIFY(serveur);
  QTRY_VERIFY_WITH_TIMEOUT(TraceContient(serveur->Affiche, QStringLiteral("Serveur en écoute")),
                           Delai);
  // La voie de la fenêtre fermée est rendue.
  QCOMPARE(VoieLibre(), serie->Voie == 1 ? 2 : 1);
}

// Opens four windows from a session, which avoids the dialogs, then tries the keys in the one-line
// edits, in the serial edit, and reads the histories again after a restart.
void TstSessions::historiqueEtClavier() {
  PairePty pty;
  QVERIFY(pty.ok());
  // Deux clients vers un port où rien n'écoute : l'envoi est tracé quand
  // même, et c'est lui qui entre dans l'historique.
  const quint16 port = PortLibre();
  Session s;
  s.fenetres.append(Fenetre(SorteFenetre::ClientIp, Local(port)));
  s.fenetres.append(Fenetre(SorteFenetre::ClientIp, Local(port)));
  s.fenetres.append(Fenetre(SorteFenetre::ServeurIp, {{"Port", 0}}));
  s.fenetres.append(Fenetre(SorteFenetre::Serie, {{"Port", pty.esclave()}}));
  const QString chemin = dossier.filePath(QStringLiteral("historique.mvs"));
  QString erreur;
  QVERIFY2(EcritSession(chemin, s, erreur), qPrintable(erreur));
  EnregistreurBoites boites;
  QVERIFY(FenPrinc->OuvreSession(chemin));
  auto *a = Enfant<TMDIChildIPClient>(0);
  auto *b = Enfant<TMDIChildIPClient>(1);
  auto *serveur = Enfant<TMDIChildIPServeur>(2);
  QPointer<TMDIChild> serie = Enfant<TMDIChild>(3);
  QVERIFY(a && b && serveur && serie);
  QTRY_COMPARE_WITH_TIMEOUT(Voies[serie->Voie].Etat, int(EtatSerie::Repos), Delai);

  // Entrée envoie depuis l'édition d'une ligne ; un texte renvoyé remonte.
  for (const char *t : {"#01", "#02", "#01"}) {
    a->eEcritText->setText(QLatin1String(t));
    QTest::keyClick(a->eEcritText, Qt::Key_Return);
  }
  // Three sends are traced but two texts are kept, newest first: #01, then #02 #01, then #01 #02.
  // There is no wait, so the trace must be written during the key press itself.
  QCOMPARE(a->Affiche->toPlainText().count(QStringLiteral("<EMMISSION>")), 3);
  QCOMPARE(HistoriqueSorte(SorteFenetre::ClientIp), (QStringList{"#01", "#02"}));

  // Une autre fenêtre de la même sorte marche dans cet historique, et
  // retrouve au bout le texte qu'elle avait.
  QLineEdit *e = b->eEcritText;
  e->setText(QStringLiteral("brouillon"));
  // Up goes from newest to oldest and stays on the last, #02. Down comes back and, past the
  // newest, gives the draft again, where it stays too.
  const QList<std::pair<Qt::Key, QString>> pas = {
      {Qt::Key_Up, "#01"},   {Qt::Key_Up, "#02"},         {Qt::Key_Up, "#02"},
      {Qt::Key_Down, "#01"}, {Qt::Key_Down, "brouillon"}, {Qt::Key_Down, "brouillon"}};
  for (const auto &[touche, attendu] : pas) {
    QTest::keyClick(e, touche);
    QCOMPARE(e->text(), attendu);
  }
  // Le serveur a son propre historique, vide.
  serveur->eEcritText->setText(QStringLiteral("x"));
  QTest::keyClick(serveur->eEcritText, Qt::Key_Up);
  QCOMPARE(serveur->eEcritText->text(), QStringLiteral("x"));

  // Édition série : Entrée fait une ligne, Ctrl+Entrée envoie.
  QPlainTextEdit *t = serie->eEcritText;
  t->setPlainText(QStringLiteral("AB"));
  // setPlainText leaves the cursor at the start; without this move the new line would go before
  // AB.
  t->moveCursor(QTextCursor::End);
  QTest::keyClick(t, Qt::Key_Return);
  QCOMPARE(t->toPlainText(), QStringLiteral("AB\n"));
  QTest::keyClick(t, Qt::Key_C);
  QTest::keyClick(t, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(t->toPlainText(), QStringLiteral("AB\nc"));
  QByteArray lu;
  // The line break separates lines in the edit and is not sent, whereas the history below keeps
  // it.
  QTRY_COMPARE_WITH_TIMEOUT(lu += pty.lit(), QByteArray("ABc"), Delai);
  QCOMPARE(HistoriqueSorte(SorteFenetre::Serie), QStringList{"AB\nc"});
  // Haut ne prend l'historique qu'en première ligne.
  t->setPlainText(QStringLiteral("L1\nL2"));
  t->moveCursor(QTextCursor::End);
  // From L2 this Up just moves the cursor to block 0. The next one, already on the first line,
  // replaces the text with the history.
  QTest::keyClick(t, Qt::Key_Up);
  QCOMPARE(t->toPlainText(), QStringLiteral("L1\nL2"));
  QCOMPARE(t->textCursor().blockNumber(), 0);
  QTest::keyClick(t, Qt::Key_Up);
  QCOMPARE(t->toPlainText(), QStringLiteral("AB\nc"));

  // Gardé d'une exécution à l'autre.
  QVERIFY(FermeTout());
  Redemarre();
  QCOMPARE(HistoriqueSorte(SorteFenetre::ClientIp), (QStringList{"#01", "#02"}));
  QCOMPARE(HistoriqueSorte(SorteFenetre::Serie), QStringList{"AB\nc"});
  // The x typed in the server was never sent, so it left no entry.
  QVERIFY(HistoriqueSorte(SorteFenetre::ServeurIp).isEmpty());
}

QTEST_MAIN(TstSessions)
#include "tst_Sessions.moc"
