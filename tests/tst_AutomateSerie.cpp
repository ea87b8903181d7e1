// L'automate de la voie série sur le backend d'essai et son horloge
// manuelle : chaque tic est un Pas() suivi de 10 ms, sans pseudo-terminal ni
// attente réelle.
#include "AutomateSerie.h"
#include "COMDRV2.h"
#include "Enregistreur.h"
#include "LigneTrace.h"
#include "Octets.h"
#include "PortSerieTest.h"

#include <QTemporaryFile>
#include <QtTest>
// Lets voieRetrouvee_data store an EtatPort in a table column and QFETCH read it back through
// QVariant. The macro has to stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(EtatPort)

#include <cerrno>
#include <functional>
#include <memory>

using enum EtatSerie;

namespace {
const QString Chemin = QStringLiteral("/dev/ttyEssai0");
// Read by the capture-less lambda that init installs. It runs beside the platform's own clock, and
// avance moves both by the same amount.
std::int32_t maintenant = 0; // horloge du pilote : millisecondes dans l'heure

QString Texte(const EntreeTerminal &e) { return TexteEntree(e.Rendu); }

// La fenêtre, réduite à ce que l'automate lui demande.
class VueEssai : public IVueSerie {
public:
  // Filled in by init once the automaton exists, because the automaton's constructor already needs
  // the view. It must be set before the first accepted DialogueDepart, which dereferences it.
  AutomateSerie *automate = nullptr;
  // Per-test adjustments, applied at the end of an accepted start dialogue.
  std::function<void(AutomateSerie &)> reglages;
  ReponseDepart reponse = ReponseDepart::Accepte;
  int dialogues = 0;
  int fermetures = 0;
  bool libre = true;
  QList<EntreeTerminal> entrees;

  // La ligne grise du sens suit son entrée.
  QStringList Lignes() const {
    // A decoded entry yields two strings, its text and then "~ " plus its meaning. Indexes in this
    // list therefore match those of entrees only while no entry has a Sens.
    QStringList r;
    for (const EntreeTerminal &e : entrees) {
      r.append(Texte(e));
      if (!e.Sens.isEmpty())
        r.append(QStringLiteral("~ ") + e.Sens);
    }
    return r;
  }

  ReponseDepart DialogueDepart() override {
    // Counted before the answer is examined, so refused and postponed dialogues count too;
    // departRefuseOuRepris relies on this.
    ++dialogues;
    if (reponse != ReponseDepart::Accepte)
      return reponse;
    // Defaults shared by the tests: a 300 ms overall time-out, no inter-character delay, and CR
    // (13) as the stop character. Tests that run 40 tics (400 ms) to get past a time-out depend on
    // the 300.
    FixeNomPort(automate->Voie, Chemin);
    TVoie &v = Voies[automate->Voie];
    v.Vitesse = 9600;
    v.Longueur = 8;
    v.TimeOut = 300;
    v.TimeOutCar = 0;
    v.CarFin = 13;
    automate->Reglages.SiNonVide = true;
    automate->Reglages.AvecHexa = automate->Reglages.AvecChaine = true;
    // Runs last so that a test's settings win over the defaults above.
    if (reglages)
      reglages(*automate);
    return ReponseDepart::Accepte;
  }
  void FermeFenetre() override { ++fermetures; }
  void EmissionLibre(bool l) override { libre = l; }
  void AfficheEntree(const EntreeTerminal &e) override { entrees.append(e); }
};
} // namespace

// Each test gets a fresh platform, view and automaton from init. A test usually calls demarre to
// reach rest, acts on the simulated port, runs a number of tics, then compares the view's lines,
// the bytes written and the recorded boxes. Nothing happens between tics: time moves only through
// avance, so every delay in a test is an exact number of milliseconds.
class TstAutomateSerie : public QObject {
  Q_OBJECT
private slots:
  void init();
  void cleanup();
  void depart();
  void departRefuseOuRepris_data();
  void departRefuseOuRepris();
  void receptions_data();
  void receptions();
  void ecartEntreCaracteres_data();
  void ecartEntreCaracteres();
  void emissionApresReception();
  void uneTrameALaFois();
  void trameVide();
  void reconfiguration();
  void unePanneUneBoite_data();
  void unePanneUneBoite();
  void ligneperdueAuRepos();
  void voieRetrouvee_data();
  void voieRetrouvee();
  void exclusifPerimeTrace();
  void optionsDeLaTrace_data();
  void optionsDeLaTrace();
  void reponseAvantLaFinDEcriture();
  void lignesDeModem();
  void sansLignesDeModem();
  void breakTenu();
  void fichier_data();
  void fichier();
  void reponseAutomatique();

private:
  std::unique_ptr<PlateformeEssai> essai;
  // The platform that was installed before the test, put back by cleanup.
  PlateformeSerie *precedente = nullptr;
  std::unique_ptr<VueEssai> vue;
  std::unique_ptr<AutomateSerie> automate;
  std::unique_ptr<EnregistreurBoites> boites;

  // Both clocks must move together. The driver's wraps at one hour, so 3599995 + 10 gives 5, while
  // the platform's is simply advanced.
  void avance(int ms) {
    essai->Avance(ms);
    maintenant = (maintenant + ms) % 3600000;
  }
  // The step runs before the time moves, so MaintenantMs() read after a tic is the time the next
  // step will see. Tests use this to programme arrivals relative to a coming step.
  void tic() {
    automate->Pas();
    avance(10);
  }
  void tics(int n) {
    for (int i = 0; i < n; ++i)
      tic();
  }
  // Tics jusqu'à l'état voulu ; faux s'il n'arrive pas.
  bool jusqua(EtatSerie e, int max = 1000) {
    // The state is tested before each tic, so no time passes if it is already reached. The check
    // after the loop covers a state reached by the very last tic.
    for (int i = 0; i < max; ++i) {
      if (automate->Etat() == e)
        return true;
      tic();
    }
    return automate->Etat() == e;
  }
  // Une voie ouverte, au repos, réglée par `regle`.
  PortEssai *demarre(const std::function<void(AutomateSerie &)> &regle = {}) {
    // Set before the first tic because the dialogue that applies it runs during start-up; it also
    // replaces any callback set earlier, even with an empty one. Rest is reached after five tics,
    // so the clock then reads 50 ms. The returned pointer must not be used once the line is lost,
    // since reopening creates another port.
    vue->reglages = regle;
    if (!jusqua(Repos))
      return nullptr;
    return essai->Port();
  }
};

void TstAutomateSerie::init() {
  maintenant = 0;
  InstalleHorloge([] { return maintenant; });
  essai = std::make_unique<PlateformeEssai>();
  essai->Ajoute(Chemin);
  precedente = InstallePlateforme(essai.get());
  InitialiseVoies();
  boites = std::make_unique<EnregistreurBoites>();
  vue = std::make_unique<VueEssai>();
  automate = std::make_unique<AutomateSerie>(1, *vue);
  vue->automate = automate.get();
  Voies[1].Occupee = true;
}

// Teardown order matters. The automaton goes before the view it refers to, the lines are closed
// while the test platform is still installed, and the platform is uninstalled before it is
// destroyed.
void TstAutomateSerie::cleanup() {
  automate.reset();
  vue.reset();
  {
    // Takes the boxes that closing the lines might raise. The inner block destroys it before
    // boites, so the two recorders end in the reverse order of their creation.
    EnregistreurBoites muet;
    for (int i = 1; i <= MaxVoies; ++i)
      FermeVoie(i);
  }
  boites.reset();
  InstallePlateforme(precedente);
  essai.reset();
  InstalleHorloge({});
  InitialiseVoies();
}

void TstAutomateSerie::exclusifPerimeTrace() {
  // La couche a levé une marque d'exclusivité sans détenteur : la trace le dit.
  essai->ExclusifPerime = true;
  // The flag above has to be set before this call, since the port is opened during start-up. The
  // notice comes ahead of the ':' mark.
  QVERIFY(demarre());
  QCOMPARE(vue->Lignes(), (QStringList{TexteTerminal::ExclusifPerime, QStringLiteral(":")}));
  QVERIFY(boites->boites.isEmpty());
}

void TstAutomateSerie::depart() {
  // 0, 1, 5, 6, 7 puis 10 : un pas chacun, le ':' du départ, lignes montées.
  QList<EtatSerie> vus;
  // The state is noted before each tic, so the six values are those each step starts from. The
  // sixth step runs from rest and must add nothing to the trace.
  for (int i = 0; i < 6; ++i) {
    vus.append(automate->Etat());
    tic();
  }
  QVERIFY(vus == (QList<EtatSerie>{NonDemarre, Demarrage, Ouverture, Configuration, DemarrageLigne,
                                   Repos}));
  QCOMPARE(vue->dialogues, 1);
  QCOMPARE(vue->Lignes(), QStringList{":"});
  QCOMPARE(vue->entrees[0].Sorte, SorteEntree::Marque);
  PortEssai *port = essai->Port();
  QVERIFY(port);
  QCOMPARE(port->NbPurges, 1);
  // The order is part of the check: RTS is raised before DTR.
  QVERIFY(port->Lignes == (QList<CommandeLigne>{CommandeLigne::MonteRTS, CommandeLigne::MonteDTR}));
  QCOMPARE(port->Config.Vitesse, 9600u);
  QVERIFY(Voies[1].Occupee);
  QVERIFY(boites->boites.isEmpty());
  QVERIFY(vue->libre);
}

// Of the six tics run, the first only moves from NonDemarre to Demarrage and the other five can
// ask for the dialogue. Hence 5 when the answer is PasPret, and 1 when a refusal ends it at once.
void TstAutomateSerie::departRefuseOuRepris_data() {
  QTest::addColumn<int>("reponse");
  QTest::addColumn<int>("dialogues");
  QTest::addColumn<int>("fermetures");
  QTest::newRow("refusé") << int(ReponseDepart::Refuse) << 1 << 1;
  QTest::newRow("dialogue pris ailleurs") << int(ReponseDepart::PasPret) << 5 << 0;
}

void TstAutomateSerie::departRefuseOuRepris() {
  QFETCH(int, reponse);
  QFETCH(int, dialogues);
  QFETCH(int, fermetures);
  vue->reponse = ReponseDepart(reponse);
  tics(6);
  // Refusé : la fenêtre se ferme une fois, rien n'est ouvert. Pris
  // ailleurs : redemandé à chaque tic, sans fermer.
  QCOMPARE(vue->dialogues, dialogues);
  QCOMPARE(vue->fermetures, fermetures);
  QVERIFY(!essai->Port());
  if (fermetures == 0)
    QCOMPARE(automate->Etat(), Demarrage);
}

// Expected lines read "received/expected:" when capturing by length and "received:" when capturing
// up to the stop character. The expected length is 10 here, which no row changes.
void TstAutomateSerie::receptions_data() {
  QTest::addColumn<bool>("surCar");
  QTest::addColumn<bool>("siNonVide");
  QTest::addColumn<QByteArray>("envoi");
  QTest::addColumn<QStringList>("lignes");
  QTest::addColumn<bool>("parTrame"); // « Une ligne par trame »
  QTest::newRow("longueur, complète")
      << false << true << QByteArray("0123456789")
      << QStringList{"10/10: 30 31 32 33 34 35 36 37 38 39[0123456789]<OK>"} << false;
  QTest::newRow("longueur, incomplète") << false << true << QByteArray("ABCD")
                                        << QStringList{"4/10: 41 42 43 44[ABCD]<TimeOut>"} << false;
  QTest::newRow("rien, SiNonVide") << false << true << QByteArray() << QStringList{} << false;
  // With SiNonVide off, a read starts even though nothing has arrived. Two empty time-outs fit in
  // the 650 ms of the test, hence two identical lines.
  QTest::newRow("rien, sans SiNonVide")
      << false << false << QByteArray() << QStringList{"0/10:[]<TimeOut>", "0/10:[]<TimeOut>"}
      << false;
  QTest::newRow("stop, avec CR") << true << true << QByteArray("AB\r")
                                 << QStringList{"3: 41 42 0D[AB.]<OK>"} << false;
  QTest::newRow("stop, sans CR") << true << true << QByteArray("ABCDE")
                                 << QStringList{"5: 41 42 43 44 45[ABCDE]<TimeOut>"} << false;
  // Une réception de plusieurs trames : une ligne chacune, le marqueur sur
  // la dernière ; sans caractère de stop, une seule.
  QTest::newRow("stop, une ligne par trame")
      << true << true << QByteArray("AB\rC\r\r")
      << QStringList{"3: 41 42 0D[AB.]", "2: 43 0D[C.]", "1: 0D[.]<OK>"} << true;
  QTest::newRow("stop, une ligne par trame, sans CR")
      << true << true << QByteArray("ABCDE") << QStringList{"5: 41 42 43 44 45[ABCDE]<TimeOut>"}
      << true;
  // The 0D in the middle must not split the line: the per-frame option acts on stop-character
  // captures, not on captures by length.
  QTest::newRow("longueur, une ligne par trame sans effet")
      << false << true << QByteArray("0123\r56789")
      << QStringList{"10/10: 30 31 32 33 0D 35 36 37 38 39[0123.56789]<OK>"} << true;
}

void TstAutomateSerie::receptions() {
  QFETCH(bool, surCar);
  QFETCH(bool, siNonVide);
  QFETCH(QByteArray, envoi);
  QFETCH(QStringList, lignes);
  QFETCH(bool, parTrame);
  // The lambda captures the fetched values by reference, which works because demarre runs the
  // dialogue before it returns.
  PortEssai *port = demarre([&](AutomateSerie &a) {
    a.Reglages.SurCar = surCar;
    a.Reglages.SiNonVide = siNonVide;
    a.Reglages.UneLigneParTrame = parTrame;
  });
  QVERIFY(port);
  if (!envoi.isEmpty())
    port->Arrive(envoi);
  // Un peu plus de deux time-outs de 300 ms.
  tics(65);
  // mid(1) skips the ':' mark traced at start-up.
  QCOMPARE(vue->Lignes().mid(1), lignes);
  QByteArray recus;
  for (const EntreeTerminal &e : vue->entrees.mid(1)) {
    QCOMPARE(e.Sorte, SorteEntree::Reception);
    recus += e.Octets;
    // An empty suite means the entry carries no end marker. For "AB\rC\r\r" the first two entries
    // stop here and the third, "<OK>", has its colour checked.
    if (e.Rendu.suite.isEmpty())
      continue; // une trame d'une réception, pas la dernière
    QCOMPARE(e.Rendu.suite.last().couleur,
             Texte(e).endsWith("<OK>") ? Couleur::Lime : Couleur::Rouge);
  }
  // Rien de perdu, rien de doublé.
  QCOMPARE(recus, envoi);
  QVERIFY(boites->boites.isEmpty());
}

// With a 50 ms limit, AB arrives at t+5 and CD at t+55 or t+56. Both cases are seen by the same
// step at t+60, so a gap measured from step to step could not tell them apart.
void TstAutomateSerie::ecartEntreCaracteres_data() {
  QTest::addColumn<int>("ecart");
  QTest::addColumn<QStringList>("lignes");
  // Les deux morceaux sont en file quand la scrutation les juge : l'écart se
  // mesure sur leurs heures d'arrivée. Égal au délai, la lecture continue.
  QTest::newRow("égal au délai") << 50 << QStringList{"4/4:[ABCD]<OK>"};
  QTest::newRow("une ms de trop") << 51 << QStringList{"2/4:[AB]<TimeOut>", "2/4:[CD]<TimeOut>"};
}

void TstAutomateSerie::ecartEntreCaracteres() {
  QFETCH(int, ecart);
  QFETCH(QStringList, lignes);
  PortEssai *port = demarre([](AutomateSerie &a) {
    Voies[a.Voie].TimeOutCar = 50;
    // Four is the size of both pieces together, so the read completes only if the gap did not cut
    // it.
    a.Reglages.LongAttend = 4;
    // Needed for the read to start on the next tic with nothing in the queue; with SiNonVide on,
    // the automaton would stay at rest.
    a.Reglages.SiNonVide = false;
    a.Reglages.AvecHexa = false;
  });
  QVERIFY(port);
  const std::int64_t t = essai->MaintenantMs();
  tic(); // la lecture part
  QCOMPARE(automate->Etat(), CaptureLongueur);
  port->Programme(t + 5, "AB");
  port->Programme(t + 5 + ecart, "CD");
  // The last step runs at t+250, short of the 300 ms overall time-out. The <TimeOut> markers in
  // the second row therefore come from the inter-character delay, and no empty read has time to be
  // traced.
  tics(25);
  QCOMPARE(vue->Lignes().mid(1), lignes);
}

// A frame submitted during a reception waits for it to end. XY is 2 bytes out of 10, so the
// reception ends by time-out after 300 ms: after the first 5 tics nothing has been written, and
// after 40 more both lines are there, reception first.
void TstAutomateSerie::emissionApresReception() {
  PortEssai *port = demarre();
  QVERIFY(port);
  port->Arrive("XY");
  tic();
  QCOMPARE(automate->Etat(), CaptureLongueur);
  QVERIFY(automate->Emet(QStringLiteral("hello")));
  tics(5);
  QCOMPARE(port->Ecrits, QByteArray()); // rien ne part pendant la réception
  // EmissionLibre(false) has been signalled while the frame waits; it must turn true again once
  // the frame has gone.
  QVERIFY(!vue->libre);
  tics(40);
  QCOMPARE(vue->Lignes().mid(1),
           (QStringList{"2/10: 58 59[XY]<TimeOut>", "5: 68 65 6C 6C 6F[hello]<EMISSION>"}));
  QCOMPARE(vue->entrees.last().Sorte, SorteEntree::Emission);
  QCOMPARE(vue->entrees.last().Rendu.suite.last().couleur, Couleur::Gris);
  QCOMPARE(port->Ecrits, QByteArray("hello"));
  QCOMPARE(automate->Etat(), Repos);
  QCOMPARE(automate->LongEmission, 0);
  QVERIFY(vue->libre);
}

void TstAutomateSerie::uneTrameALaFois() {
  PortEssai *port = demarre();
  QVERIFY(port);
  QVERIFY(automate->Emet(QStringLiteral("UN")));
  QVERIFY(!automate->Emet(QStringLiteral("DEUX"))); // une trame attend
  // Still the length of "UN": the refused frame neither replaced nor extended the waiting one.
  QCOMPARE(automate->LongEmission, 2);
  tics(5);
  QCOMPARE(port->Ecrits, QByteArray("UN"));
  QCOMPARE(vue->Lignes().mid(1), QStringList{"2: 55 4E[UN]<EMISSION>"});
}

void TstAutomateSerie::trameVide() {
  // Rien à envoyer : rien n'attend, rien n'est tracé, aucune boîte.
  PortEssai *port = demarre();
  QVERIFY(port);
  // Emet also returns false for an empty frame, so false does not always mean that another one is
  // waiting.
  QVERIFY(!automate->Emet(QString()));
  tics(5);
  QCOMPARE(automate->LongEmission, 0);
  QCOMPARE(vue->Lignes(), QStringList{":"});
  QVERIFY(port->Ecrits.isEmpty());
  QVERIFY(boites->boites.isEmpty());
}

void TstAutomateSerie::reconfiguration() {
  // Demandée pendant une réception : faite au repos suivant, une fois.
  PortEssai *port = demarre([](AutomateSerie &a) { a.Reglages.SiNonVide = false; });
  QVERIFY(port);
  QCOMPARE(automate->Etat(), Repos);
  tic();
  QCOMPARE(automate->Etat(), CaptureLongueur);
  Voies[1].Vitesse = 115200;
  automate->Reconfigurer = true;
  tics(5);
  // The one configuration written at start-up; the request must not touch the port while the read
  // is running.
  QCOMPARE(port->ConfigsEcrites.size(), 1);
  QVERIFY(jusqua(Repos));
  // Reaching rest is not enough: the step that runs from rest applies the new settings and clears
  // the flag.
  tic();
  QVERIFY(!automate->Reconfigurer);
  QCOMPARE(port->ConfigsEcrites.size(), 2);
  QCOMPARE(port->Config.Vitesse, 115200u);
  // 500 ms covers another 300 ms read and a return to rest, which would show a reconfiguration
  // done twice.
  tics(50);
  QCOMPARE(port->ConfigsEcrites.size(), 2);
}

// The flags bring the automaton to the call that fails: waiting for the stop character needs
// surCar, and writing needs something to send. The emission flag also turns SiNonVide on, which
// keeps idle reads from running. The message column is only a fragment looked for in the box.
void TstAutomateSerie::unePanneUneBoite_data() {
  QTest::addColumn<int>("appel");
  QTest::addColumn<bool>("surCar");
  QTest::addColumn<bool>("emission");
  QTest::addColumn<QString>("message");
  QTest::newRow("configuration") << int(AppelSerie::LitConfig) << false << false
                                 << "Erreur dans GetCommConfig :";
  QTest::newRow("purge") << int(AppelSerie::Purge) << false << false << "de lecture sur";
  QTest::newRow("départ de lecture")
      << int(AppelSerie::DemarreLecture) << false << false << "READFILE";
  QTest::newRow("fin de lecture") << int(AppelSerie::Resultat) << false << false
                                  << "GETOVERLAPPEDRESULT";
  QTest::newRow("attente du stop")
      << int(AppelSerie::DemarreAttente) << true << false << "WAITCOMMEVENT";
  QTest::newRow("écriture") << int(AppelSerie::DemarreEcriture) << false << true << "d'écriture";
  // Same call as the first row, but its second occurrence is made to fail, so start-up succeeds
  // and the later reconfiguration does not. Emission is true here just to stay at rest.
  QTest::newRow("reconfiguration")
      << int(AppelSerie::LitConfig) << false << true << "Erreur dans GetCommConfig :";
}

void TstAutomateSerie::unePanneUneBoite() {
  QFETCH(int, appel);
  QFETCH(bool, surCar);
  QFETCH(bool, emission);
  QFETCH(QString, message);
  // Recognised by its row name, so renaming that row in the table would silently turn this case
  // into an ordinary emission.
  const bool reconfiguration = QByteArray(QTest::currentDataTag()) == "reconfiguration";
  // Armed before start-up because the configuration and purge calls happen during it. Rest must be
  // reached even so: demarre is still required to return a port.
  essai->Panne(AppelSerie(appel), EIO, reconfiguration ? 2 : 1);
  QVERIFY(demarre([&](AutomateSerie &a) {
    a.Reglages.SurCar = surCar;
    a.Reglages.SiNonVide = emission;
  }));
  if (reconfiguration)
    automate->Reconfigurer = true;
  else if (emission)
    QVERIFY(automate->Emet(QStringLiteral("AB")));
  // One second, long enough for a fault reported again at each attempt to show up as a second box.
  tics(100);
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(boites->boites[0].type, TypeBoite::ErreurVoie);
  QVERIFY2(boites->boites[0].texte.contains(message), qPrintable(boites->boites[0].texte));
  QVERIFY(boites->boites[0].texte.endsWith(Chemin));
  QCOMPARE(vue->fermetures, 0);
}

void TstAutomateSerie::ligneperdueAuRepos() {
  // SiNonVide : au repos rien n'est lancé. Une ligne qui s'en va alors se dit
  // quand même, une fois, sans attendre le prochain envoi.
  PortEssai *port = demarre();
  QVERIFY(port);
  tics(10);
  port->Disparait(EIO);
  // A single tic has to be enough to notice the loss, even though no read is running.
  tic();
  QCOMPARE(boites->textes(),
           QStringList{QStringLiteral("Erreur 5 de lecture CLEARCOMMERROR sur ") + Chemin});
  tics(100);
  QCOMPARE(boites->boites.size(), 1);
  QCOMPARE(automate->Etat(), Perdue);
}

void TstAutomateSerie::voieRetrouvee_data() {
  // Ce que le port est pendant l'absence : parti, puis revenu pris par un
  // autre programme ; la réouverture qui échoue se réessaie sans boîte.
  QTest::addColumn<EtatPort>("pendant");
  QTest::newRow("absent") << EtatPort::Absent;
  QTest::newRow("revenu occupé") << EtatPort::Occupe;
}

void TstAutomateSerie::voieRetrouvee() {
  QFETCH(EtatPort, pendant);
  // Ties the retry interval to the simulated clock, so that it elapses with the tics.
  automate->Chrono = [this] { return essai->MaintenantMs(); };
  PortEssai *port = demarre([](AutomateSerie &) { Voies[1].Vitesse = 19200; });
  QVERIFY(port);
  QCOMPARE(port->Config.Vitesse, 19200u);
  // Kept as a number, since the port itself is gone after the loss; it is compared later with the
  // descriptor of the reopened port.
  const int ancien = port->Descripteur();
  port->Disparait(EIO);
  QVERIFY(jusqua(Perdue, 5));
  essai->Ajoute(Chemin, pendant);
  QCOMPARE(boites->boites.size(), 1);
  QVERIFY(!essai->Port());
  // The line stays reserved while the port is away.
  QVERIFY(Voies[1].Occupee);
  // Pas d'essai avant l'intervalle, ni de boîte pendant l'absence.
  const auto ouvertures = [this] { return essai->Appels.count(AppelSerie::Ouvre); };
  const qsizetype avant = ouvertures();
  // Three simulated seconds, in which a port that is present but busy is tried five or six times.
  // The margin of one allows for where the first interval falls relative to the count.
  tics(300);
  QCOMPARE(automate->Etat(), Perdue);
  QCOMPARE(boites->boites.size(), 1);
  const qsizetype essais = ouvertures() - avant;
  // Un essai par intervalle quand le port est là, aucun quand il n'y est pas.
  if (pendant == EtatPort::Occupe)
    QVERIFY2(essais >= 5 && essais <= 6, qPrintable(QString::number(essais)));
  else
    QCOMPARE(essais, 0);
  essai->Ajoute(Chemin, EtatPort::Libre);
  // The interval converted to 10 ms tics, plus ten tics for the steps from opening back to rest.
  QVERIFY(jusqua(Repos, VeillePort::IntervalleMs / 10 + 10));
  QVERIFY(essai->Port());
  QVERIFY(essai->Port()->Descripteur() != ancien); // un nouveau port
  QCOMPARE(essai->Port()->Config.Vitesse, 19200u);
  QCOMPARE(vue->Lignes().filter(QStringLiteral("Voie perdue")).size(), 1);
  QCOMPARE(vue->Lignes().filter(QStringLiteral("Voie retrouvée")).size(), 1);
  QCOMPARE(boites->boites.size(), 1);
  // Perdue de nouveau : dite de nouveau, une fois.
  essai->Port()->Disparait(EIO);
  QVERIFY(jusqua(Perdue, 5));
  QCOMPARE(vue->Lignes().filter(QStringLiteral("Voie perdue")).size(), 2);
}

void TstAutomateSerie::lignesDeModem() {
  automate->Chrono = [this] { return essai->MaintenantMs(); };
  PortEssai *port = demarre();
  QVERIFY(port);
  tic();
  QVERIFY(automate->Modem.Lues());
  QVERIFY(automate->Modem.Disponibles());
  // Lues à chaque tic ; tracées à chaque changement quand on le demande.
  automate->Modem.Tracer = true;
  port->Modem.Cts = true;
  tics(3);
  port->Modem.Dcd = true;
  // DCD and CTS change between the same two tics and must give one line, showing both new values.
  port->Modem.Cts = false;
  tics(3);
  QCOMPARE(automate->Modem.Lignes(), port->Modem);
  automate->Modem.Tracer = false;
  // With tracing off, the change must still reach Modem.Lignes() without adding a line.
  port->Modem.Ri = true;
  tics(3);
  QCOMPARE(automate->Modem.Lignes(), port->Modem);
  QCOMPARE(vue->Lignes(), (QStringList{":", "Lignes de modem : CTS=1 DSR=0 DCD=0 RI=0 RTS=1 DTR=1",
                                       "Lignes de modem : CTS=0 DSR=0 DCD=1 RI=0 RTS=1 DTR=1"}));
  QVERIFY(boites->boites.isEmpty());
}

void TstAutomateSerie::sansLignesDeModem() {
  // Un pseudo-terminal : dit une fois, sans boîte, et plus relu.
  vue->reglages = [](AutomateSerie &a) { a.Modem.Tracer = true; };
  // Start-up is stopped halfway, when the port exists but its modem lines have not been read yet,
  // so that they can be made unavailable. demarre would run straight to rest and would also
  // replace the callback set above.
  QVERIFY(jusqua(Configuration));
  essai->Port()->AvecLignes = false;
  QVERIFY(jusqua(Repos));
  tics(20);
  QVERIFY(automate->Modem.Lues());
  QVERIFY(!automate->Modem.Disponibles());
  // One attempt in all, despite the 20 tics spent at rest.
  QCOMPARE(essai->Appels.count(AppelSerie::LitLignes), 1);
  QCOMPARE(vue->Lignes(), QStringList{":"});
  QVERIFY(boites->boites.isEmpty());
}

void TstAutomateSerie::breakTenu() {
  automate->Chrono = [this] { return essai->MaintenantMs(); };
  QVERIFY(!automate->Break()); // pas de port
  PortEssai *port = demarre();
  QVERIFY(port);
  automate->Modem.DureeBreakMs = 100;
  QVERIFY(automate->Break());
  QVERIFY(!automate->Break()); // un à la fois
  // The ninth step runs 80 ms after the start, so the line is still held. The next two run at 90
  // and 100 ms, and the second of them releases it.
  tics(9);
  QCOMPARE(port->Coupures, QList<bool>{true});
  tics(2);
  QCOMPARE(port->Coupures, (QList<bool>{true, false}));
  QVERIFY(!automate->Modem.BreakEnCours());
  QCOMPARE(vue->Lignes().last(), QStringLiteral("BREAK 100 ms"));
  // Un BREAK qui échoue a sa boîte et ne dure pas.
  essai->Panne(AppelSerie::Coupure, EIO);
  QVERIFY(!automate->Break());
  QVERIFY(!automate->Modem.BreakEnCours());
  QCOMPARE(boites->textes(),
           QStringList{QStringLiteral("Erreur %1 dans SETCOMMBREAK sur ").arg(EIO) + Chemin});
}

// Blocks are 16384 bytes, so 40000 splits into 16384 + 16384 + 7232. The %1 is replaced by the
// file name in the test, as the temporary name is not known here.
void TstAutomateSerie::fichier_data() {
  QTest::addColumn<int>("taille");
  QTest::addColumn<bool>("parMorceau");
  QTest::addColumn<bool>("arret"); // arrêté après le premier morceau
  QTest::addColumn<QStringList>("lignes");
  QTest::newRow("par fichier") << 40000 << false << false
                               << QStringList{"Fichier %1 envoyé : 40000 octets"};
  QTest::newRow("par morceau") << 40000 << true << false
                               << QStringList{"Fichier %1 : 16384 octets (16384 / 40000)",
                                              "Fichier %1 : 16384 octets (32768 / 40000)",
                                              "Fichier %1 : 7232 octets (40000 / 40000)",
                                              "Fichier %1 envoyé : 40000 octets"};
  // A size that is an exact multiple of the block must finish normally, with no empty block
  // written after it.
  QTest::newRow("un morceau juste")
      << 16384 << false << false << QStringList{"Fichier %1 envoyé : 16384 octets"};
  QTest::newRow("vide") << 0 << false << false << QStringList{"Fichier %1 envoyé : 0 octets"};
  QTest::newRow("arrêté") << 40000 << false << true
                          << QStringList{"Envoi du fichier %1 arrêté : 16384 / 40000 octets"};
}

void TstAutomateSerie::fichier() {
  QFETCH(int, taille);
  QFETCH(bool, parMorceau);
  QFETCH(bool, arret);
  QFETCH(QStringList, lignes);
  PortEssai *port = demarre();
  QVERIFY(port);
  QTemporaryFile f;
  QVERIFY(f.open());
  QByteArray contenu(taille, 0);
  for (int i = 0; i < taille; ++i)
    contenu[i] = char((i * 7 + i / 256) & 0xFF);
  f.write(contenu);
  // The automaton opens the file by name, so the buffered bytes must have left QTemporaryFile
  // first.
  f.flush();
  const QString nom = QFileInfo(f.fileName()).fileName();
  automate->Fichier.ParMorceau = parMorceau;
  QString erreur;
  QVERIFY(automate->EnvoieFichier(f.fileName(), erreur));
  QVERIFY(!automate->EnvoieFichier(f.fileName(), erreur)); // un à la fois
  QVERIFY(!automate->Libre());
  // Bounded so that a send that never ends fails the check below instead of hanging the test.
  for (int i = 0; i < 100 && automate->Fichier.Actif(); ++i) {
    tic();
    if (arret && automate->Etat() == EcritureEnCours) // le premier morceau part
      automate->Fichier.Arreter();
  }
  QVERIFY(!automate->Fichier.Actif());
  // Stopping does not cut the block being written: all of its 16384 bytes go out, and nothing
  // after them.
  QCOMPARE(port->Ecrits, arret ? contenu.left(16384) : contenu);
  QStringList attendues{":"};
  for (const QString &l : lignes)
    attendues.append(l.arg(nom));
  QCOMPARE(vue->Lignes(), attendues);
  QVERIFY(automate->Libre());
  // Un fichier qui ne s'ouvre pas : le texte du système.
  QVERIFY(!automate->EnvoieFichier(QStringLiteral("/nonexistent/marvesto"), erreur));
  QVERIFY(!erreur.isEmpty());
  QVERIFY(boites->boites.isEmpty());
}

// Creates the main function without a GUI application. The moc include is required because the
// Q_OBJECT class is declared in this .cpp. The methods defined further down still belong to that
// class.
QTEST_GUILESS_MAIN(TstAutomateSerie)
#include "tst_AutomateSerie.moc"

namespace {
// One bit each, so a row can combine several options in a single int column.
enum Option { Heure = 1, Delai = 2, Verifier = 4, Decoder = 8 };
} // namespace

void TstAutomateSerie::optionsDeLaTrace_data() {
  QTest::addColumn<int>("options");
  QTest::addColumn<bool>("surCar");
  QTest::addColumn<QString>("envoi");
  QTest::addColumn<QByteArray>("reponse");
  QTest::addColumn<int>("delai"); // ms entre la fin de l'écriture et l'arrivée de la réponse
  QTest::addColumn<QStringList>("lignes");
  // Lecture de 3 registres, CRC16 ajouté à l'envoi ; la réponse et son CRC.
  const QString lecture = QStringLiteral("#01#03#00#00#00#03");
  const QByteArray bonne = Hex("01 03 06 0A 0F 0A 12 0A 15 11 6C");
  QByteArray abimee = bonne;
  // Changes 0F to 1F but leaves the CRC 11 6C in place, so the check has to fail and announce D0
  // AF as the expected value.
  abimee[4] = char(0x1F);
  const QString emission = QStringLiteral("8: 01 03 00 00 00 03 05 CB<EMISSION>");
  const QString recue = QStringLiteral("11/11: 01 03 06 0A 0F 0A 12 0A 15 11 6C<OK>");
  QTest::newRow("options éteintes")
      << 0 << false << lecture << bonne << 3 << QStringList{emission, recue};
  // Mesuré sur les dates du port, pas sur le tic de 10 ms qui trace.
  QTest::newRow("temps, 3 ms") << int(Delai) << false << lecture << bonne << 3
                               << QStringList{emission, recue + " +3.0 ms"};
  QTest::newRow("temps, 12 ms") << int(Delai) << false << lecture << bonne << 12
                                << QStringList{emission, recue + " +12 ms"};
  QTest::newRow("temps, réponse immédiate")
      << int(Delai) << false << lecture << bonne << 0 << QStringList{emission, recue + " +0.0 ms"};
  QTest::newRow("temps, caractère de stop")
      << int(Delai) << true << QStringLiteral("hello") << QByteArray("AB\r") << 7
      << QStringList{"7: 68 65 6C 6C 6F F6 34<EMISSION>", "3: 41 42 0D<OK> +7.0 ms"};
  QTest::newRow("CRC bon") << int(Verifier) << false << lecture << bonne << 3
                           << QStringList{emission, recue + " <CRC OK>"};
  QTest::newRow("CRC faux") << int(Verifier) << false << lecture << abimee << 3
                            << QStringList{emission, "11/11: 01 03 06 0A 1F 0A 12 0A 15 11 6C<OK>"
                                                     " <CRC faux : attendu D0 AF>"};
  QTest::newRow("trop court") << int(Verifier) << false << lecture << Hex("01") << 3
                              << QStringList{emission, "1/11: 01<TimeOut> <trop court>"};
  QTest::newRow("décodé")
      << int(Decoder) << false << lecture << bonne << 3
      << QStringList{emission, "~ Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK",
                     recue, "~ Modbus 01 lecture de 3 registres : 0A0F 0A12 0A15, CRC OK"};
  const QString demande =
      QStringLiteral("~ Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK");
  QTest::newRow("décodé, CRC faux")
      << int(Decoder) << false << lecture << abimee << 3
      << QStringList{
             emission, demande, "11/11: 01 03 06 0A 1F 0A 12 0A 15 11 6C<OK>",
             "~ Modbus 01 lecture de 3 registres : 0A1F 0A12 0A15, CRC faux : attendu D0 AF"};
  // Une réponse qui ne se lit pas : pas de ligne grise.
  QTest::newRow("décodé, rien à lire") << int(Decoder) << false << lecture << Hex("01") << 3
                                       << QStringList{emission, demande, "1/11: 01<TimeOut>"};
  // L'émission est datée quand elle est tracée, la réception à l'arrivée de
  // son dernier octet.
  QTest::newRow("heure") << int(Heure) << false << lecture << bonne << 3
                         << QStringList{"10:00:00.060 " + emission, "10:00:00.063 " + recue};
  QTest::newRow("tout") << int(Heure | Delai | Verifier | Decoder) << false << lecture << bonne << 3
                        << QStringList{
                               "10:00:00.060 " + emission,
                               "~ Modbus 01 lecture de 3 registres à partir de 0000 (0), CRC OK",
                               "10:00:00.063 " + recue + " +3.0 ms <CRC OK>",
                               "~ Modbus 01 lecture de 3 registres : 0A0F 0A12 0A15, CRC OK"};
}

void TstAutomateSerie::optionsDeLaTrace() {
  QFETCH(int, options);
  QFETCH(bool, surCar);
  QFETCH(QString, envoi);
  QFETCH(QByteArray, reponse);
  QFETCH(int, delai);
  QFETCH(QStringList, lignes);
  // Ten o'clock in local time, so the expected hours hold in any time zone.
  const std::int64_t base = QDateTime(QDate(2026, 12, 23), QTime(10, 0)).toMSecsSinceEpoch();
  automate->Trace.Horloge = [&] { return base + essai->MaintenantMs(); };
  PortEssai *port = demarre([&](AutomateSerie &a) {
    ReglagesTerminal &r = a.Reglages;
    r.AvecChaine = false;
    r.SurCar = surCar;
    r.LongAttend = 11;
    r.Ecriture.AvecCRC16 = true;
    r.Horodatage = options & Heure;
    r.TempsReponse = options & Delai;
    r.VerifierReponses = options & Verifier;
    r.Decoder = options & Decoder;
  });
  QVERIFY(port);
  QVERIFY(automate->Emet(envoi));
  tic(); // repos : l'émission est prise
  // Read after the tic, so this is the time at which the next step traces and writes the frame.
  // The reply is programmed from it, which makes delai the exact response time expected.
  const std::int64_t ecrite = essai->MaintenantMs();
  tic(); // tracée et écrite, d'un coup
  QVERIFY(!port->Ecrits.isEmpty());
  port->Programme(ecrite + delai, reponse);
  // 400 ms gets past the 300 ms time-out, which the one-byte reply needs in order to be traced.
  tics(40);
  // Ce qui arrive ensuite, sans nouvelle émission, ne clôt aucun échange.
  port->Arrive("Z");
  tics(40);
  // The stray byte Z gets no response time, since the reply already closed the exchange. It is
  // still checked, hence the "<trop court>" added below when that option is on.
  lignes.append(surCar ? QStringLiteral("1: 5A<TimeOut>") : QStringLiteral("1/11: 5A<TimeOut>"));
  QStringList vues = vue->Lignes().mid(1);
  // Drops the 13 characters of a prefix such as "10:00:00.060 ", because the arrival time of Z is
  // not part of the table.
  if (options & Heure)
    vues.last().remove(0, 13);
  if (options & Verifier)
    lignes.last() += " <trop court>";
  QCOMPARE(vues, lignes);
  QVERIFY(boites->boites.isEmpty());
}

void TstAutomateSerie::reponseAvantLaFinDEcriture() {
  // Des octets arrivés pendant que la trame partait encore ne sont pas sa
  // réponse : pas de temps pour eux ; la réponse qui suit le porte, comptée
  // depuis le dernier octet pris par la ligne.
  PortEssai *port = demarre([](AutomateSerie &a) {
    a.Reglages.AvecChaine = false;
    a.Reglages.AvecHexa = false;
    // Two bytes make a complete reception, so xy and uv are traced separately, each with <OK>.
    a.Reglages.LongAttend = 2;
    a.Reglages.TempsReponse = true;
  });
  QVERIFY(port);
  port->Acceptes = 0; // la ligne ne prend rien pour l'instant
  QVERIFY(automate->Emet(QStringLiteral("AB")));
  tics(3);
  QCOMPARE(automate->Etat(), EcritureEnCours);
  port->Arrive("xy");
  tics(2);
  // The moment the line finally takes both bytes. uv arrives 25 ms after it and must show +25 ms,
  // however long the write had been blocked.
  const std::int64_t fin = essai->MaintenantMs();
  port->Accepte(2);
  port->Programme(fin + 25, "uv");
  tics(10);
  QCOMPARE(vue->Lignes().mid(1), (QStringList{"2:<EMISSION>", "2/2:<OK>", "2/2:<OK> +25 ms"}));
}

void TstAutomateSerie::reponseAutomatique() {
  // Voie fermée : la réponse est dite non envoyée.
  QString raison;
  QVERIFY(!automate->EcritTexte("A", false, 0, true, raison));
  QCOMPARE(raison, TexteTerminal::PasDeConnexion);
  // Removes what the refused reply left in the trace, so that the ':' mark is again the first line
  // and mid(1) skips it.
  vue->entrees.clear();
  // Ouverte : la réponse attend le repos, puis part par l'émission, marquée.
  PortEssai *port = demarre();
  QVERIFY(port);
  QVERIFY(automate->Auto.Reponses.Remplace({{"XY", "OK", true, false, 0}}));
  automate->Auto.Reponses.MetEnMarche(true);
  port->Arrive("XY");
  // XY is 2 bytes out of 10, so the 300 ms time-out has to end the reception before the reply can
  // leave.
  tics(40);
  QCOMPARE(port->Ecrits, QByteArray("OK"));
  QCOMPARE(vue->Lignes().mid(1),
           (QStringList{"2/10: 58 59[XY]<TimeOut>", "2: 4F 4B[OK]<EMISSION> <AUTO>"}));
  // La file est bornée : la dernière place prise, la suivante refusée.
  for (int i = 0; i < MaxReponsesEnAttente; ++i)
    QVERIFY(automate->EcritTexte("B", false, 0, true, raison));
  QVERIFY(!automate->EcritTexte("C", false, 0, true, raison));
  QVERIFY(raison.contains(QString::number(MaxReponsesEnAttente)));
  QVERIFY(Texte(vue->entrees.last()).endsWith(QStringLiteral("<AUTO> non envoyé : ") + raison));
}
