// Les dialogues des réponses automatiques et des séquences, et la fenêtre du
// rapport, sur des automatismes sans fenêtre terminal : une sortie qui note
// ce qu'on lui fait écrire, une horloge fictive.
#include "Automatismes.h"
#include "Composants.h"
#include "Enregistreur.h"
#include "FenRapport.h"
#include "FenReponses.h"
#include "FenSequence.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// Each slot builds its own rules or sequence engine, then the dialog on top of it, and checks both
// sides: what the widgets show and what the engine holds. Nothing is shared between slots, so they
// can run in any order. The dialogs' widgets are driven directly through clicks, cell edits and
// row changes.
class TstFenAutomatismes : public QObject {
  Q_OBJECT
private slots:
  void regleEditeeSeulementValable();
  void delaiBorne_data();
  void delaiBorne();
  void coupsAllumageEtOrdre();
  void marcheEtPause();
  void reglesFichiers();
  void etapesEditees();
  void demarrePauseArrete();
  void sequenceFichiers();
  void rapport();
  void captures();
};

namespace {
// Passed to Automatismes by reference and read back after the calls, so it is declared before the
// engine that writes to it and outlives it.
struct Sortie : SortieAutomatismes {
  QStringList ecrits;
  QStringList traces;
  QList<RapportSequence> rapports;
  bool accepte = true;
  bool EcritTexte(const QString &texte, bool, std::uint64_t, bool, QString &raison) override {
    if (!accepte) {
      raison = QStringLiteral("port fermé");
      return false;
    }
    ecrits << texte;
    return true;
  }
  void TraceLigne(const QString &texte, bool) override { traces << texte; }
  void SequenceFinie(const RapportSequence &r) override { rapports << r; }
};

// Recu, Tic and the clock given to TFenSequence count in microseconds, while step durations are in
// milliseconds: a 200 ms wait runs out after 200 * Ms = 200000.
constexpr std::int64_t Ms = 1000; // µs

// Setting the edit role makes the table emit its change signals as a typed value would, which is
// what drives the dialog. The cell must already have an item: there is no null check.
void Ecrit(QTableWidget *t, int ligne, int colonne, const QVariant &v) {
  t->item(ligne, colonne)->setData(Qt::EditRole, v);
}

void Coche(QTableWidget *t, int ligne, int colonne, bool oui) {
  t->item(ligne, colonne)->setCheckState(oui ? Qt::Checked : Qt::Unchecked);
}

// Indexes the menu by the enum value, so the menu's actions must stay in the order of SorteEtape.
QAction *Ajout(TFenSequence &f, SorteEtape s) { return f.MenuAjout->actions().at(int(s)); }

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test.
QByteArray Lit(const QString &chemin) {
  QFile f(chemin);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Une séquence qui passe un échange puis manque le second : la réponse
// attendue ne vient pas, une autre à sa place.
RapportSequence RapportEchoue() {
  // The 12 ms frame 01 03 02 00 2A B8 5B fits "#01#03#02*", so the first exchange passes and the
  // second request goes out. The 20 ms frame begins 01 83 and does not fit; at 300 ms more than
  // 200 ms have passed since 12 ms, so the second wait fails and the report is issued.
  Sortie s;
  Automatismes a(s);
  Sequence q;
  // A step lists its kind, its text or pattern, a flag, a duration in milliseconds and a repeat
  // count. "#01" writes one byte in hexadecimal and a final "*" accepts whatever follows.
  q.etapes = {{SorteEtape::Envoi, QStringLiteral("#01#03#00#00#00#01"), true, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#01#03#02*"), true, 200, 1},
              {SorteEtape::Envoi, QStringLiteral("#01#03#00#01#00#01"), true, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#01#03#02*"), true, 200, 1}};
  a.Deroulement.Charge(q);
  a.DemarreSequence(0);
  a.Recu(QByteArray::fromHex("010302002AB85B"), 0, 12 * Ms);
  a.Recu(QByteArray::fromHex("018302C0F1"), 0, 20 * Ms);
  a.Tic(300 * Ms);
  // value(0) gives a default report if the sequence never finished, so the callers' checks fail
  // rather than an index going out of range.
  return s.rapports.value(0);
}
} // namespace

// The table can hold a rule that is being typed and not yet valid; the engine receives the table's
// rules only once they pass RegleValide. Until then it keeps the last valid list.
void TstFenAutomatismes::regleEditeeSeulementValable() {
  ReponsesAutomatiques r;
  TFenReponses f(r, nullptr);
  QSignalSpy change(&f, &TFenReponses::Change);
  f.btnAjouter->click();
  // Sans motif, la règle reste dans la table, pas dans la fenêtre ; la
  // raison est celle de la logique.
  QCOMPARE(f.Table->rowCount(), 1);
  QVERIFY(r.Regles().isEmpty());
  QString pourquoi;
  // The reason is asked of RegleValide instead of being written out here, so the test checks that
  // the dialog passes it on, with a rule number counted from 1.
  QVERIFY(!RegleValide(f.ReglesTable()[0], &pourquoi));
  QCOMPARE(f.lErreur->text(), QStringLiteral("Règle 1, ") + pourquoi);
  // The dialog has not been shown, so isVisible would be false for all its children; isHidden
  // tells whether the label itself was hidden.
  QVERIFY(!f.lErreur->isHidden());
  // L'export refuse une table qui n'est pas valable, avec la même raison.
  {
    EnregistreurBoites boites;
    QTemporaryDir d;
    QVERIFY(!f.Exporte(d.filePath(QStringLiteral("r.json"))));
    QCOMPARE(boites.textes(), QStringList{QStringLiteral("Les réponses automatiques ne sont pas "
                                                         "exportées : Règle 1, ") +
                                          pourquoi});
  }
  Ecrit(f.Table, 0, TFenReponses::ColMotif, QStringLiteral("#01#03*"));
  Ecrit(f.Table, 0, TFenReponses::ColReponse, QStringLiteral("#01#03#02#00#2A"));
  QVERIFY(f.lErreur->isHidden());
  QCOMPARE(r.Regles().size(), 1);
  QCOMPARE(r.Regles()[0].motif, QStringLiteral("#01#03*"));
  QCOMPARE(r.Regles()[0].reponse, QStringLiteral("#01#03#02#00#2A"));
  QVERIFY(r.Regles()[0].active && r.Regles()[0].avecTrailers);
  // Two cells were edited, and the test requires only that at least one change was announced, not
  // one signal per cell.
  QVERIFY(change.size() >= 1);
  // Un « #xy » qui n'est pas un octet : refusé, la règle valable d'avant reste.
  Ecrit(f.Table, 0, TFenReponses::ColMotif, QStringLiteral("#0G*"));
  QVERIFY(f.lErreur->text().startsWith(QStringLiteral("Règle 1, motif : ")));
  QCOMPARE(r.Regles()[0].motif, QStringLiteral("#01#03*"));
  QCOMPARE(f.Table->item(0, TFenReponses::ColMotif)->foreground().color(), QColor(0xC0, 0, 0));
}

// Feeds delaiBorne, which Qt Test finds by the name without the "_data" suffix, so the two must be
// renamed together. Both ends of the range are accepted and the first value beyond each is
// refused.
void TstFenAutomatismes::delaiBorne_data() {
  QTest::addColumn<int>("delai");
  QTest::addColumn<bool>("accepte");
  QTest::newRow("0") << 0 << true;
  QTest::newRow("max") << DelaiReponseMaxMs << true;
  QTest::newRow("max+1") << DelaiReponseMaxMs + 1 << false;
  QTest::newRow("-1") << -1 << false;
}

void TstFenAutomatismes::delaiBorne() {
  QFETCH(int, delai);
  QFETCH(bool, accepte);
  ReponsesAutomatiques r;
  // The starting delay of 5 ms is the value that must survive a refusal: writing -1 leaves 5 in
  // the engine, while writing 0 replaces it.
  QVERIFY(r.Remplace({{QStringLiteral("*"), QStringLiteral("OK"), true, true, 5}}));
  TFenReponses f(r, nullptr);
  Ecrit(f.Table, 0, TFenReponses::ColDelai, delai);
  QCOMPARE(r.Regles()[0].delaiMs, accepte ? delai : 5);
  QCOMPARE(f.lErreur->isHidden(), accepte);
  if (!accepte)
    QCOMPARE(f.lErreur->text(),
             QStringLiteral("Règle 1, délai : attendu de 0 à %1 ms").arg(DelaiReponseMaxMs));
}

void TstFenAutomatismes::coupsAllumageEtOrdre() {
  ReponsesAutomatiques r;
  // A rule lists its pattern, its answer, whether it is active, whether it uses trailers, and its
  // delay in milliseconds. The second differs from the first in the trailers flag, so the check on
  // row 1 shows that the column follows its own rule.
  QVERIFY(r.Remplace({{QStringLiteral("A*"), QStringLiteral("1"), true, true, 0},
                      {QStringLiteral("B*"), QStringLiteral("2"), true, false, 0}}));
  // Switched on before the dialog is built, to check that the constructor takes the engine's state
  // into the check box.
  r.MetEnMarche(true);
  TFenReponses f(r, nullptr);
  QVERIFY(f.SelMarche->isChecked());
  r.Recoit("AX", 0);
  r.Recoit("AY", 1);
  r.Recoit("BX", 2);
  // The engine does not tell the dialog about received frames: the counts reach the table when
  // Actualise is called. AX and AY match "A*" and BX matches "B*", hence 2 and 1.
  f.Actualise();
  QCOMPARE(f.Table->item(0, TFenReponses::ColCoups)->text(), QStringLiteral("2"));
  QCOMPARE(f.Table->item(1, TFenReponses::ColCoups)->text(), QStringLiteral("1"));
  QCOMPARE(f.Table->item(1, TFenReponses::ColTrailers)->checkState(), Qt::Unchecked);
  // Éteindre une règle garde les coups de toutes.
  Coche(f.Table, 0, TFenReponses::ColActive, false);
  QVERIFY(!r.Regles()[0].active);
  QCOMPARE(r.Coups(), (QList<int>{2, 1}));
  // With "A*" off and "B*" not covering AZ, there is no immediate answer.
  QVERIFY(!r.Recoit("AZ", 3).aussitot);
  // Monter la seconde : l'ordre change dans la fenêtre, la première qui
  // couvre répond.
  f.Table->setCurrentCell(1, TFenReponses::ColMotif);
  QVERIFY(!f.btnDescendre->isEnabled());
  f.btnMonter->click();
  QCOMPARE(r.Regles()[0].motif, QStringLiteral("B*"));
  // The selection follows the moved rule from row 1 to row 0; the Delete key pressed below
  // therefore removes "B*" and leaves "A*".
  QCOMPARE(f.Table->currentRow(), 0);
  // Suppr sur la table vaut le bouton.
  f.show();
  // A key press needs a window on screen and the focus in the table, so both come before keyClick.
  QVERIFY(QTest::qWaitForWindowExposed(&f));
  f.Table->setFocus();
  QTest::keyClick(f.Table, Qt::Key_Delete);
  QCOMPARE(r.Regles().size(), 1);
  QCOMPARE(r.Regles()[0].motif, QStringLiteral("A*"));
  // Changées ailleurs (une session rouverte) : la table les reprend.
  QVERIFY(r.Remplace({{QStringLiteral("C"), QStringLiteral("3"), true, true, 0}}));
  f.Actualise();
  QCOMPARE(f.ReglesTable(), r.Regles());
}

void TstFenAutomatismes::marcheEtPause() {
  ReponsesAutomatiques r;
  QVERIFY(r.Remplace({{QStringLiteral("*"), QStringLiteral("OK"), true, true, 0}}));
  TFenReponses f(r, nullptr);
  f.show();
  QVERIFY(!r.EnMarche());
  f.SelMarche->setChecked(true);
  QVERIFY(r.EnMarche());
  // With a ceiling of 2, the third frame matching "*", received at time 2 just after those at 0
  // and 1, puts the answers on pause.
  f.SelPlafond->setValue(2);
  QCOMPARE(r.Plafond(), 2);
  for (int i = 0; i < 3; ++i)
    r.Recoit("x", i);
  QVERIFY(r.EnPause());
  f.Actualise();
  // isVisible is meaningful here because the dialog was shown. The label appears after Actualise,
  // but the resume button must hide it again without another call.
  QVERIFY(f.lPause->isVisible());
  f.btnReprendre->click();
  QVERIFY(!r.EnPause());
  QVERIFY(!f.lPause->isVisible());
}

void TstFenAutomatismes::reglesFichiers() {
  EnregistreurBoites boites;
  QTemporaryDir d;
  const QString chemin = d.filePath(QStringLiteral("regles.json"));
  // Both flags are off and the delay is 20, the opposite of the rule placed in the target below,
  // so a field lost in the file would show in the comparison.
  const QList<RegleReponse> regles{
      {QStringLiteral("#02STATUS#03"), QStringLiteral("#02OK#03"), false, false, 20}};
  ReponsesAutomatiques source;
  QVERIFY(source.Remplace(regles));
  TFenReponses f(source, nullptr);
  QVERIFY(f.Exporte(chemin));

  ReponsesAutomatiques cible;
  QVERIFY(cible.Remplace({{QStringLiteral("X"), QStringLiteral("Y"), true, true, 0}}));
  TFenReponses g(cible, nullptr);
  QSignalSpy change(&g, &TFenReponses::Change);
  QVERIFY(g.Importe(chemin));
  QCOMPARE(cible.Regles(), regles);
  QCOMPARE(g.ReglesTable(), regles);
  // An import refills several cells but must be announced once, as a single change.
  QCOMPARE(change.size(), 1);

  // Une règle mauvaise refuse le fichier entier, avec sa raison.
  QByteArray mauvais = Lit(chemin);
  // The exported JSON holds the pattern as typed, so replacing bytes is enough to plant an invalid
  // one; the rest of the file stays well formed.
  mauvais.replace("#02STATUS#03", "#0G");
  const QString cheminMauvais = d.filePath(QStringLiteral("mauvais.json"));
  QFile m(cheminMauvais);
  QVERIFY(m.open(QIODevice::WriteOnly));
  m.write(mauvais);
  // Closed before the reads below, so that the bytes are on disk and no longer in the buffer.
  m.close();
  QList<RegleReponse> rien;
  QString raison;
  // Reading directly gives the expected reason and opens no message box, so the one recorded
  // afterwards comes from the dialog's Importe.
  QVERIFY(!LitFichierRegles(cheminMauvais, rien, raison));
  QVERIFY(boites.boites.isEmpty());
  QVERIFY(!g.Importe(cheminMauvais));
  QCOMPARE(boites.textes(),
           QStringList{QStringLiteral("Les réponses automatiques de « %1 » ne sont pas "
                                      "importées : %2")
                           .arg(cheminMauvais, raison)});
  QCOMPARE(cible.Regles(), regles);
}

void TstFenAutomatismes::etapesEditees() {
  Sortie s;
  Automatismes a(s);
  TFenSequence f(
      a, [] { return std::int64_t(0); }, nullptr);
  QVERIFY(!f.btnDemarrer->isEnabled()); // rien à dérouler
  Ajout(f, SorteEtape::Envoi)->trigger();
  QVERIFY(f.eTexte->isEnabled());
  QVERIFY(!f.SelDuree->isEnabled());
  f.eTexte->setText(QStringLiteral("#01#03"));
  // setText emits textChanged but not textEdited, which Qt keeps for the user's typing. The signal
  // is sent by hand so that the step takes the text.
  emit f.eTexte->textEdited(f.eTexte->text());
  Ajout(f, SorteEtape::Attente)->trigger();
  QCOMPARE(f.lTexte->text(), QStringLiteral("Motif :"));
  // The duration field is shared between kinds of step, so its upper limit changes with the
  // selected one.
  QCOMPARE(f.SelDuree->maximum(), AttenteMaxMs);
  f.eTexte->setText(QStringLiteral("#01#03*"));
  emit f.eTexte->textEdited(f.eTexte->text());
  f.SelDuree->setValue(250);
  // Un bloc répété vient avec sa fin : la liste reste valable.
  Ajout(f, SorteEtape::Repete)->trigger();
  // After the addition the current row is the opening of the block, not its end, so the count of 3
  // goes to the repetition.
  f.SelFois->setValue(3);
  // Three additions make four rows, since the repetition brings its closing step.
  QCOMPARE(f.Liste->count(), 4);
  QCOMPARE(f.Liste->item(0)->text(), QStringLiteral("1. Envoyer « #01#03 »"));
  QCOMPARE(f.Liste->item(1)->text(), QStringLiteral("2. Attendre « #01#03* » 250 ms"));
  QCOMPARE(f.Liste->item(2)->text(), QStringLiteral("3. Répéter 3 fois"));
  QCOMPARE(f.Liste->item(3)->text(), QStringLiteral("4. Fin de la répétition"));
  QCOMPARE(a.Deroulement.Chargee(), f.SequenceEditee());
  QVERIFY(f.btnDemarrer->isEnabled());

  // L'envoi descendu dans le bloc : décalé d'un cran.
  f.Liste->setCurrentRow(0);
  // The order goes from send, wait, repeat, end to wait, repeat, send, end: the first click passes
  // the wait, the second the opening of the block.
  f.btnDescendre->click();
  f.btnDescendre->click();
  QCOMPARE(f.Liste->item(2)->text(), QStringLiteral("3.     Envoyer « #01#03 »"));

  // La répétition devenue une pause laisse sa fin sans début : refusé, la
  // fenêtre garde la séquence d'avant et ne la démarre pas.
  const Sequence avant = a.Deroulement.Chargee();
  f.Liste->setCurrentRow(1);
  QCOMPARE(f.SelSorte->currentIndex(), int(SorteEtape::Repete));
  // The list becomes wait, pause, send, end, which no longer balances. Deleting row 3, the
  // orphaned end, makes it valid again and passes it to the engine.
  f.SelSorte->setCurrentIndex(int(SorteEtape::Pause));
  QString pourquoi;
  QVERIFY(!SequenceValide(f.SequenceEditee(), &pourquoi));
  QCOMPARE(f.lErreur->text(), pourquoi);
  QVERIFY(!f.lErreur->isHidden());
  QCOMPARE(a.Deroulement.Chargee(), avant);
  QVERIFY(!f.btnDemarrer->isEnabled());
  f.Liste->setCurrentRow(3);
  f.btnSupprimer->click();
  QVERIFY(f.lErreur->isHidden());
  QCOMPARE(a.Deroulement.Chargee(), f.SequenceEditee());
  // Le choix sur un échec va dans la séquence.
  f.SelEchec->FixeItemIndex(1);
  QVERIFY(a.Deroulement.Chargee().continueSurEchec);
}

void TstFenAutomatismes::demarrePauseArrete() {
  Sortie s;
  Automatismes a(s);
  // The dialog reads this variable by reference at each click, while Recu and Tic receive their
  // time as an argument; the test keeps the two in step.
  std::int64_t maintenant = 0;
  Sequence q;
  q.etapes = {{SorteEtape::Envoi, QStringLiteral("#01#03"), true, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#01*"), true, 200, 1},
              {SorteEtape::Envoi, QStringLiteral("#01#04"), true, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#01*"), true, 200, 1}};
  QVERIFY(a.Deroulement.Charge(q));
  TFenSequence f(
      a, [&] { return maintenant; }, nullptr);
  QCOMPARE(f.Liste->count(), 4);
  // Starting sends step 1 within the click and moves straight on to the wait, so the state already
  // shows step 2 and the current step is in bold.
  f.btnDemarrer->click();
  QCOMPARE(s.ecrits, QStringList{QStringLiteral("#01#03")});
  QCOMPARE(f.lEtat->text(), QStringLiteral("En cours : étape 2"));
  QVERIFY(f.Liste->item(1)->font().bold());
  // Pendant le déroulement, rien ne se modifie.
  for (QWidget *w : QList<QWidget *>{f.btnAjouter, f.btnSupprimer, f.btnImporter, f.eTexte,
                                     f.SelSorte, f.SelEchec, f.btnDemarrer})
    QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
  QVERIFY(f.btnPause->isEnabled() && f.btnArreter->isEnabled());

  maintenant = 10 * Ms;
  // The two bytes fit "#01*": step 2 ends, step 3 is sent at once and step 4 starts waiting at 10
  // ms.
  a.Recu("\x01\x03", 0, maintenant);
  f.Actualise();
  QCOMPARE(f.lEtat->text(), QStringLiteral("En cours : étape 4"));
  f.btnPause->click();
  QCOMPARE(a.Deroulement.Etat(), EtatSequence::EnPause);
  QCOMPARE(f.btnDemarrer->text(), QStringLiteral("Reprendre"));
  QVERIFY(f.btnDemarrer->isEnabled() && !f.btnPause->isEnabled());
  // Le temps passé en pause ne compte pas dans le délai.
  maintenant = 5000 * Ms;
  // Counted from 10 ms, the 200 ms wait would have expired at 210 ms; at 5000 ms it must still
  // hold because the sequence is paused.
  a.Tic(maintenant);
  f.btnDemarrer->click();
  QCOMPARE(a.Deroulement.Etat(), EtatSequence::EnCours);
  // Resumed at 5000 ms with its 200 ms intact, the wait lasts until 5200 ms, so at 5100 ms the
  // sequence is still running.
  a.Tic(maintenant + 100 * Ms);
  QCOMPARE(a.Deroulement.Etat(), EtatSequence::EnCours);
  f.btnArreter->click();
  QCOMPARE(a.Deroulement.Etat(), EtatSequence::Finie);
  QCOMPARE(s.rapports.size(), 1);
  QVERIFY(s.rapports[0].interrompue);
  // The two sends and the first wait succeeded. The wait cut short by the stop counts neither as a
  // success nor as a failure.
  QCOMPARE(f.lEtat->text(), QStringLiteral("Finie : 3 réussie(s), 0 échouée(s)"));
  QVERIFY(f.btnAjouter->isEnabled() && f.eTexte->isEnabled() && f.btnDemarrer->isEnabled());
  QVERIFY(!f.btnArreter->isEnabled());
}

void TstFenAutomatismes::sequenceFichiers() {
  EnregistreurBoites boites;
  QTemporaryDir d;
  const QString chemin = d.filePath(QStringLiteral("seq.json"));
  Sortie s;
  Automatismes a(s);
  Sequence q;
  // The choice on failure and the mixed flags, durations and counts below give each field a value
  // that can be told apart after the round trip.
  q.continueSurEchec = true;
  q.etapes = {{SorteEtape::Repete, {}, true, 0, 5},
              {SorteEtape::Envoi, QStringLiteral("#02S#03"), false, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#02*#03"), true, 300, 1},
              {SorteEtape::FinRepete, {}, true, 0, 1}};
  QVERIFY(a.Deroulement.Charge(q));
  TFenSequence f(
      a, [] { return std::int64_t(0); }, nullptr);
  QVERIFY(f.Exporte(chemin));

  Sortie s2;
  Automatismes b(s2);
  TFenSequence g(
      b, [] { return std::int64_t(0); }, nullptr);
  QVERIFY(g.Importe(chemin));
  QCOMPARE(b.Deroulement.Chargee(), q);
  QCOMPARE(g.SequenceEditee(), q);
  QCOMPARE(g.SelEchec->ItemIndex(), 1);

  // Une répétition jamais fermée refuse le fichier entier.
  QJsonObject o = QJsonDocument::fromJson(Lit(chemin)).object();
  QJsonArray etapes = o.value(QStringLiteral("etapes")).toArray();
  // The last step is the end of the repetition. toArray returned a copy, so the shortened array
  // has to be put back into the object.
  etapes.removeLast();
  o.insert(QStringLiteral("etapes"), etapes);
  const QString cheminMauvais = d.filePath(QStringLiteral("mauvaise.json"));
  QFile m(cheminMauvais);
  QVERIFY(m.open(QIODevice::WriteOnly));
  m.write(QJsonDocument(o).toJson());
  m.close();
  Sequence rien;
  QString raison;
  QVERIFY(!LitFichierSequence(cheminMauvais, rien, raison));
  QVERIFY(!g.Importe(cheminMauvais));
  QCOMPARE(boites.textes(),
           QStringList{QStringLiteral("La séquence de « %1 » n'est pas importée : %2")
                           .arg(cheminMauvais, raison)});
  // The refused file must leave the sequence imported earlier in place.
  QCOMPARE(b.Deroulement.Chargee(), q);
}

void TstFenAutomatismes::rapport() {
  const RapportSequence r = RapportEchoue();
  QCOMPARE(r.echouees, 1);
  TFenRapport f(nullptr);
  f.Montre(r);
  // Trimmed so that a final newline does not make the last line empty: the window shows the first
  // line as the outcome and the last as the failure.
  const QStringList texte = r.Texte().trimmed().split(QLatin1Char('\n'));
  QCOMPARE(f.lIssue->text(), texte.first());
  QCOMPARE(f.lEchec->text(), texte.last());
  QVERIFY(f.lEchec->text().contains(QStringLiteral("01 83 02 C0 F1")));
  QCOMPARE(f.Table->model()->rowCount(), int(r.lignes.size()));
  // The sequence stops at the failed wait, so its row is the last one.
  const int echec = int(r.lignes.size()) - 1;
  QCOMPARE(f.TexteCase(echec, 4), QStringLiteral("échouée"));
  QCOMPARE(f.TexteCase(echec, 6), QStringLiteral("#01#03#02* ; 01 83 02 C0 F1"));
  // Row 1 is the first wait: the request left at 0 and the answer came at 12 ms, shown with one
  // decimal.
  QCOMPARE(f.TexteCase(1, 5), QStringLiteral("12.0"));

  EnregistreurBoites boites;
  QTemporaryDir d;
  // The second argument chooses the format: false for text, true for CSV. The files are compared
  // byte for byte, so encoding and line endings count too.
  QVERIFY(f.Enregistre(d.filePath(QStringLiteral("r.txt")), false));
  QCOMPARE(Lit(d.filePath(QStringLiteral("r.txt"))), r.Texte().toUtf8());
  QVERIFY(f.Enregistre(d.filePath(QStringLiteral("r.csv")), true));
  QCOMPARE(Lit(d.filePath(QStringLiteral("r.csv"))), r.Csv());
  // Un dossier n'est pas un fichier : refusé, avec la raison.
  QVERIFY(!f.Enregistre(d.path(), true));
  // A single box in all: the two successful saves opened none.
  QCOMPARE(boites.boites.size(), 1);
  QVERIFY(boites.textes()[0].startsWith(QStringLiteral("Impossible d'enregistrer le rapport")));

  // Le nom sans suffixe prend celui du format ; un suffixe donné reste.
  QCOMPARE(Fabrique::AvecSuffixe(QStringLiteral("/t/rapport"), QStringLiteral("csv")),
           QStringLiteral("/t/rapport.csv"));
  QCOMPARE(Fabrique::AvecSuffixe(QStringLiteral("/t/rapport.txt"), QStringLiteral("csv")),
           QStringLiteral("/t/rapport.txt"));
}

// Les trois fenêtres telles qu'un utilisateur les voit, à leur taille par
// défaut : aucun texte rogné. MARVESTO_CAPTURES=dossier y laisse leurs images.
void TstFenAutomatismes::captures() {
  ReponsesAutomatiques r;
  QVERIFY(
      r.Remplace({{QStringLiteral("#01#03#00#00#00#03*"),
                   QStringLiteral("#01#03#06#00#2A#00#2B#00#2C"), true, true, 0},
                  {QStringLiteral("#02STATUS#03"), QStringLiteral("#02READY#03"), true, false, 50},
                  {QStringLiteral("*#??#??"), QStringLiteral("#15"), false, true, 0}}));
  r.MetEnMarche(true);
  // The frame fits the first pattern, so the window is seen with a count that is not zero.
  r.Recoit(QByteArray::fromHex("010300000003050B"), 0);
  TFenReponses reponses(r, nullptr);
  reponses.Table->setCurrentCell(1, TFenReponses::ColMotif);

  Sortie s;
  Automatismes a(s);
  Sequence q;
  q.etapes = {{SorteEtape::Repete, {}, true, 0, 5},
              {SorteEtape::Envoi, QStringLiteral("#01#03#00#00#00#03"), true, 0, 1},
              {SorteEtape::Attente, QStringLiteral("#01#03#06*"), true, 200, 1},
              {SorteEtape::Pause, {}, true, 100, 1},
              {SorteEtape::FinRepete, {}, true, 0, 1}};
  QVERIFY(a.Deroulement.Charge(q));
  TFenSequence sequence(
      a, [] { return std::int64_t(0); }, nullptr);
  sequence.Liste->setCurrentRow(2);
  // Starting sends step 2 and stops on the wait, so the window is measured in its running state,
  // with the fixed clock keeping it there.
  sequence.btnDemarrer->click();

  TFenRapport rapport(nullptr);
  rapport.Montre(RapportEchoue());

  // Empty when the variable is not set; the widths are then still checked but no image is written.
  const QString dossier = qEnvironmentVariable("MARVESTO_CAPTURES");
  const std::pair<QWidget *, const char *> fenetres[] = {
      {&reponses, "reponses-automatiques"}, {&sequence, "sequences"}, {&rapport, "rapport"}};
  for (const auto &[w, nom] : fenetres) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (QWidget *c : w->findChildren<QWidget *>()) {
      // Hidden widgets may not have been laid out, so their width says nothing.
      if (!c->isVisible())
        continue;
      // A default QSize has a width of -1, so widgets that are neither buttons nor single-line
      // labels pass the check below.
      QSize voulu;
      if (auto *b = qobject_cast<QAbstractButton *>(c))
        voulu = b->sizeHint();
      else if (auto *l = qobject_cast<QLabel *>(c); l && !l->wordWrap())
        voulu = l->minimumSizeHint();
      QVERIFY2(c->width() >= voulu.width(), qPrintable(c->objectName()));
    }
    if (!dossier.isEmpty())
      QVERIFY(
          w->grab().save(dossier + QLatin1Char('/') + QLatin1String(nom) + QStringLiteral(".png")));
  }
}

// Creates the QApplication that the widgets need and runs the slots. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TstFenAutomatismes)
#include "tst_FenAutomatismes.moc"
