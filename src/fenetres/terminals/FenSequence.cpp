/*
 * Edits a working copy of a terminal window's sequence and drives its run. User changes go into
 * editee, Remplit redraws the list from it, and Applique hands it to Deroulement once it is valid
 * and nothing is running. In the other direction, Actualise follows the run and picks up a
 * sequence replaced elsewhere through Recharge. The flag montre keeps the editor's own refilling
 * from being taken for user input, and invalide keeps a faulty draft in the dialog while the
 * window holds on to its former sequence.
 */
#include "FenSequence.h"

#include "Boites.h"
#include "Composants.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int PeriodeActualisation = 100; // ms : l'étape en cours se suit à l'œil

const QString FiltreFichier = QStringLiteral("Séquences (*.json);;Tous (*)");

// La durée qu'une étape prend quand elle devient une attente ou une pause.
int DureeParDefaut(SorteEtape s) { return s == SorteEtape::Attente ? 1000 : 100; }

// A paused sequence counts as running: the list stays locked until it is stopped or finished,
// since resuming goes on with the sequence already loaded.
bool EnDeroulement(EtatSequence e) {
  return e == EtatSequence::EnCours || e == EtatSequence::EnPause;
}
} // namespace

TFenSequence::TFenSequence(Automatismes &a, std::function<std::int64_t()> h, QWidget *parent)
    : TDialogueSuivi(parent, PeriodeActualisation), automatismes(a), horloge(std::move(h)) {
  setObjectName(QStringLiteral("FenSequence"));
  setWindowTitle(QStringLiteral("Séquences"));

  Liste = new QListWidget(this);
  Liste->setObjectName(QStringLiteral("Liste"));

  // L'éditeur de l'étape choisie, sous la liste.
  SelSorte = new QComboBox(this);
  SelSorte->setObjectName(QStringLiteral("SelSorte"));
  // dans l'ordre de SorteEtape
  SelSorte->addItems({QStringLiteral("Envoyer une trame"), QStringLiteral("Attendre une réponse"),
                      QStringLiteral("Pause"), QStringLiteral("Répéter un bloc"),
                      QStringLiteral("Fin de la répétition")});
  lTexte = Fabrique::Libelle(this, QStringLiteral("Trame :"));
  eTexte = Fabrique::Edition(this, "eTexte", QString());
  SelTrailers = Fabrique::Case(this, "SelTrailers", QStringLiteral("Avec les trailers"), true);
  SelDuree = Fabrique::Champ(this, "SelDuree", 1, PauseMaxMs, 1000);
  SelDuree->setSuffix(QStringLiteral(" ms"));
  SelFois = Fabrique::Champ(this, "SelFois", 1, MaxFois, 2);
  SelFois->setSuffix(QStringLiteral(" fois"));
  auto *editeur = new QGridLayout;
  editeur->addWidget(Fabrique::Libelle(this, QStringLiteral("Étape :")), 0, 0);
  editeur->addWidget(SelSorte, 0, 1);
  editeur->addWidget(Fabrique::Libelle(this, QStringLiteral("Délai :")), 0, 2);
  editeur->addWidget(SelDuree, 0, 3);
  editeur->addWidget(SelFois, 0, 4);
  editeur->addWidget(lTexte, 1, 0);
  editeur->addWidget(eTexte, 1, 1, 1, 3);
  editeur->addWidget(SelTrailers, 1, 4);
  editeur->setColumnStretch(1, 1);

  SelEchec = new TGroupeRadio(this, "SelEchec", QStringLiteral("Sur une réponse manquée"),
                              {QStringLiteral("Arrêter la séquence"), QStringLiteral("Continuer")},
                              Qt::Horizontal);
  lErreur = Fabrique::Alerte(this, "lErreur");
  lEtat = Fabrique::Valeur(this, "lEtat", QString());
  lEtat->setWordWrap(true);

  btnAjouter = Fabrique::Bouton(this, "btnAjouter", QStringLiteral("Ajouter"));
  MenuAjout = new QMenu(btnAjouter);
  // The end of a block is not offered here, because Ajoute puts it in along with its Repete.
  const std::pair<SorteEtape, QString> ajouts[] = {
      {SorteEtape::Envoi, QStringLiteral("Envoyer une trame")},
      {SorteEtape::Attente, QStringLiteral("Attendre une réponse")},
      {SorteEtape::Pause, QStringLiteral("Pause")},
      {SorteEtape::Repete, QStringLiteral("Répéter un bloc")}};
  // The kind is copied into the lambda, which runs long after the loop variable is gone.
  for (const auto &[sorte, texte] : ajouts)
    MenuAjout->addAction(texte, this, [this, s = sorte] { Ajoute(s); });
  btnAjouter->setMenu(MenuAjout);
  btnSupprimer = Fabrique::Bouton(this, "btnSupprimer", QStringLiteral("Supprimer"));
  btnMonter = Fabrique::Bouton(this, "btnMonter", QStringLiteral("Monter"));
  btnDescendre = Fabrique::Bouton(this, "btnDescendre", QStringLiteral("Descendre"));
  btnImporter = Fabrique::Bouton(this, "btnImporter", QStringLiteral("Importer..."));
  btnExporter = Fabrique::Bouton(this, "btnExporter", QStringLiteral("Exporter..."));
  btnDemarrer = Fabrique::Bouton(this, "btnDemarrer", QStringLiteral("Démarrer"));
  btnPause = Fabrique::Bouton(this, "btnPause", QStringLiteral("Pause"));
  btnArreter = Fabrique::Bouton(this, "btnArreter", QStringLiteral("Arrêter"));
  btnFermer = Fabrique::Bouton(this, "btnFermer", QStringLiteral("Fermer"));

  auto *edition = new QHBoxLayout;
  for (QPushButton *b : {btnAjouter, btnSupprimer, btnMonter, btnDescendre})
    edition->addWidget(b);
  edition->addStretch();
  edition->addWidget(btnImporter);
  edition->addWidget(btnExporter);
  auto *marche = new QHBoxLayout;
  for (QPushButton *b : {btnDemarrer, btnPause, btnArreter})
    marche->addWidget(b);
  marche->addWidget(lEtat, 1);
  marche->addWidget(btnFermer);
  auto *l = new QVBoxLayout(this);
  l->addWidget(Liste, 1);
  l->addLayout(edition);
  l->addLayout(editeur);
  l->addWidget(lErreur);
  l->addWidget(SelEchec);
  l->addLayout(marche);

  // The order matters: MontreEtape enables the fields that suit the step's kind, then
  // SuitCommandes disables them again if a sequence is running.
  connect(Liste, &QListWidget::currentRowChanged, this, [this] {
    MontreEtape();
    SuitCommandes();
  });
  connect(SelSorte, &QComboBox::currentIndexChanged, this, &TFenSequence::EtapeModifiee);
  // textEdited comes from typing only, not from setText. The toggled, valueChanged and
  // currentIndexChanged signals also fire when the code sets a value, hence the test on montre in
  // EtapeModifiee.
  connect(eTexte, &QLineEdit::textEdited, this, &TFenSequence::EtapeModifiee);
  connect(SelTrailers, &QCheckBox::toggled, this, &TFenSequence::EtapeModifiee);
  connect(SelDuree, &QSpinBox::valueChanged, this, &TFenSequence::EtapeModifiee);
  connect(SelFois, &QSpinBox::valueChanged, this, &TFenSequence::EtapeModifiee);
  connect(SelEchec, &TGroupeRadio::Click, this, [this] {
    if (montre)
      return;
    editee.continueSurEchec = SelEchec->ItemIndex() == 1;
    Applique();
  });
  connect(btnSupprimer, &QPushButton::clicked, this, &TFenSequence::Supprime);
  // With WidgetShortcut the key acts only while the list has the focus, so Delete pressed in
  // eTexte erases a character and not the step.
  auto *suppr = new QShortcut(QKeySequence::Delete, Liste, nullptr, nullptr, Qt::WidgetShortcut);
  connect(suppr, &QShortcut::activated, this, &TFenSequence::Supprime);
  connect(btnMonter, &QPushButton::clicked, this, [this] { Deplace(-1); });
  connect(btnDescendre, &QPushButton::clicked, this, [this] { Deplace(1); });
  connect(btnImporter, &QPushButton::clicked, this, &TFenSequence::DemandeImport);
  connect(btnExporter, &QPushButton::clicked, this, &TFenSequence::DemandeExport);
  connect(btnDemarrer, &QPushButton::clicked, this, &TFenSequence::Demarre);
  connect(btnPause, &QPushButton::clicked, this, &TFenSequence::Pause);
  connect(btnArreter, &QPushButton::clicked, this, &TFenSequence::Arrete);
  connect(btnFermer, &QPushButton::clicked, this, &QDialog::close);

  resize(640, 460);
  // Comes last because it fills the widgets created above and sets the state of the buttons.
  Recharge();
}

// Drops whatever draft the dialog held, valid or not, and starts again from the loaded sequence.
// As editee then equals Chargee(), the closing Actualise does not call back here.
void TFenSequence::Recharge() {
  editee = automatismes.Deroulement.Chargee();
  invalide = false;
  lErreur->clear();
  lErreur->hide();
  {
    // While montre is true the Click handler returns at once, so showing the loaded choice cannot
    // be applied as if the user had made it.
    const QScopedValueRollback<bool> r(montre, true);
    SelEchec->FixeItemIndex(editee.continueSurEchec ? 1 : 0);
  }
  Remplit();
  Actualise();
}

// Rebuilds every row from editee and keeps the selection by row number, not by step. A caller that
// moves a step must therefore set the row beforehand.
void TFenSequence::Remplit() {
  const int courante = Liste->currentRow();
  {
    // Clearing and refilling would emit currentRowChanged on a half-built list. The signals are
    // held back and the editor is refreshed once, after the block.
    const QSignalBlocker b(Liste);
    Liste->clear();
    int profondeur = 0;
    for (int i = 0; i < editee.etapes.size(); ++i) {
      const EtapeSequence &e = editee.etapes[i];
      // The end of a block steps back before its row is written and Repete steps in after its own,
      // so both line up: Repete, Envoi, FinRepete get 0, 4 and 0 spaces. An end without a
      // beginning stays at depth 0.
      if (e.sorte == SorteEtape::FinRepete && profondeur > 0)
        --profondeur;
      // un bloc se lit décalé, comme dans un programme
      Liste->addItem(QStringLiteral("%1. %2%3")
                         .arg(i + 1)
                         .arg(QString(profondeur * 4, QLatin1Char(' ')), TexteEtape(e)));
      if (e.sorte == SorteEtape::Repete)
        ++profondeur;
    }
    // An empty list is left out because clamp needs a lower bound no greater than the upper one.
    // With three steps and the last removed, row 2 becomes clamp(2, 0, 1) = 1; with no selection,
    // -1 becomes 0.
    if (!editee.etapes.isEmpty())
      Liste->setCurrentRow(std::clamp(courante, 0, int(editee.etapes.size()) - 1));
  }
  // The new items have lost their bold type. -2 is no row number, so the next Actualise sees a
  // difference and marks the current step again.
  etapeMarquee = -2;
  MontreEtape();
  SuitCommandes();
}

// Shows the selected step in the editor and enables only the fields its kind uses. Without a
// selection, a default step fills the fields and all of them are disabled.
void TFenSequence::MontreEtape() {
  const QScopedValueRollback<bool> r(montre, true);
  const int i = Liste->currentRow();
  const bool une = i >= 0 && i < editee.etapes.size();
  const EtapeSequence e = une ? editee.etapes[i] : EtapeSequence{};
  SelSorte->setCurrentIndex(int(e.sorte));
  const bool texte = une && (e.sorte == SorteEtape::Envoi || e.sorte == SorteEtape::Attente);
  lTexte->setText(e.sorte == SorteEtape::Attente ? QStringLiteral("Motif :")
                                                 : QStringLiteral("Trame :"));
  // Each keystroke comes back here through EtapeModifiee and Remplit. Setting the same text again
  // would send the cursor to the end while the user types in the middle.
  if (eTexte->text() != e.texte)
    eTexte->setText(e.texte);
  eTexte->setEnabled(texte);
  SelTrailers->setChecked(e.avecTrailers);
  SelTrailers->setEnabled(une && e.sorte == SorteEtape::Envoi);
  const bool duree = une && (e.sorte == SorteEtape::Attente || e.sorte == SorteEtape::Pause);
  // The range goes before the value: a spin box clamps to its current limits, so a long wait would
  // be cut if the limits of a pause were still in place.
  SelDuree->setRange(1, e.sorte == SorteEtape::Attente ? AttenteMaxMs : PauseMaxMs);
  SelDuree->setValue(duree ? e.dureeMs : DureeParDefaut(e.sorte));
  SelDuree->setEnabled(duree);
  SelFois->setValue(e.fois);
  SelFois->setEnabled(une && e.sorte == SorteEtape::Repete);
  SelSorte->setEnabled(une);
}

// One slot serves all the editor's fields: it reads them back into the selected step, whichever of
// them changed.
void TFenSequence::EtapeModifiee() {
  const int i = Liste->currentRow();
  if (montre || i < 0 || i >= editee.etapes.size())
    return;
  EtapeSequence &e = editee.etapes[i];
  const SorteEtape sorte = SorteEtape(SelSorte->currentIndex());
  // On a change of kind the fields still show the former kind, so they are not read. A pause of
  // 100 ms turned into a wait takes 1000 ms, and the text stays in the step should the user switch
  // back.
  if (sorte != e.sorte) {
    e.sorte = sorte;
    if (sorte == SorteEtape::Attente || sorte == SorteEtape::Pause)
      e.dureeMs = DureeParDefaut(sorte);
  } else {
    e.texte = eTexte->text();
    e.avecTrailers = SelTrailers->isChecked();
    if (sorte == SorteEtape::Attente || sorte == SorteEtape::Pause)
      e.dureeMs = SelDuree->value();
    if (sorte == SorteEtape::Repete)
      e.fois = SelFois->value();
  }
  // Remplit runs while invalide still describes the previous list. Applique must follow, as it
  // checks the new one and sets the buttons again.
  Remplit();
  Applique();
}

// The gate between the draft and the window. An invalid list only shows its error; a valid one is
// loaded, and Change emitted, only if it differs from the loaded sequence and nothing is running.
void TFenSequence::Applique() {
  QString erreur;
  invalide = !SequenceValide(editee, &erreur);
  lErreur->setText(erreur);
  lErreur->setVisible(invalide);
  if (!invalide && !EnDeroulement(automatismes.Deroulement.Etat()) &&
      editee != automatismes.Deroulement.Chargee()) {
    automatismes.Deroulement.Charge(editee);
    emit Change();
  }
  SuitCommandes();
}

// Derives every enabled state from the run, the selection and the draft, so it has to be called
// after a change to any of the three.
void TFenSequence::SuitCommandes() {
  const EtatSequence etat = automatismes.Deroulement.Etat();
  const bool tourne = EnDeroulement(etat);
  const int i = Liste->currentRow();
  const int n = int(editee.etapes.size());
  btnAjouter->setEnabled(!tourne && n < MaxEtapes);
  btnSupprimer->setEnabled(!tourne && i >= 0);
  btnMonter->setEnabled(!tourne && i > 0);
  btnDescendre->setEnabled(!tourne && i >= 0 && i + 1 < n);
  btnImporter->setEnabled(!tourne);
  btnExporter->setEnabled(!invalide);
  SelEchec->setEnabled(!tourne);
  // pendant le déroulement, la liste se regarde sans se modifier
  if (tourne) {
    const QList<QWidget *> editeur{SelSorte, eTexte, SelTrailers, SelDuree, SelFois};
    for (QWidget *w : editeur)
      w->setEnabled(false);
  } else {
    // Gives the fields back after a run, according to the step's kind. MontreEtape does not call
    // SuitCommandes, so there is no loop.
    MontreEtape();
  }
  btnDemarrer->setText(etat == EtatSequence::EnPause ? QStringLiteral("Reprendre")
                                                     : QStringLiteral("Démarrer"));
  // A start requires the draft to equal the loaded sequence, so that what runs is what the list
  // shows. A resume has no such condition.
  btnDemarrer->setEnabled(
      etat == EtatSequence::EnPause ||
      (!tourne && !invalide && n > 0 && editee == automatismes.Deroulement.Chargee()));
  btnPause->setEnabled(etat == EtatSequence::EnCours);
  btnArreter->setEnabled(tourne);
}

void TFenSequence::Actualise() {
  const DeroulementSequence &d = automatismes.Deroulement;
  const EtatSequence etat = d.Etat();
  // An invalid draft necessarily stays apart from the loaded sequence; without the test on
  // invalide, the next refresh would wipe out what the user is correcting.
  if (!EnDeroulement(etat) && !invalide && d.Chargee() != editee) {
    Recharge(); // changée ailleurs : une session rouverte
    return;
  }
  const int etape = d.Etape();
  // Done only when the step changes; otherwise each refresh would pull the list back while the
  // user scrolls through it.
  if (etape != etapeMarquee) {
    // l'étape en cours en gras, et sous les yeux
    for (int i = 0; i < Liste->count(); ++i) {
      QFont f = Liste->item(i)->font();
      f.setBold(i == etape);
      Liste->item(i)->setFont(f);
    }
    if (etape >= 0 && etape < Liste->count())
      Liste->scrollToItem(Liste->item(etape));
    etapeMarquee = etape;
  }
  QString texte;
  switch (etat) {
  case EtatSequence::Arretee:
    texte = QStringLiteral("À l'arrêt");
    break;
  case EtatSequence::EnCours:
    // Steps count from 0 in the run and from 1 on screen, as in the list: step 0 reads "étape 1".
    texte = QStringLiteral("En cours : étape %1").arg(etape + 1);
    break;
  case EtatSequence::EnPause:
    texte = QStringLiteral("En pause à l'étape %1").arg(etape + 1);
    break;
  case EtatSequence::Finie:
    texte = QStringLiteral("Finie : %1 réussie(s), %2 échouée(s)")
                .arg(d.Rapport().reussies)
                .arg(d.Rapport().echouees);
    break;
  }
  if (lEtat->text() != texte)
    lEtat->setText(texte);
  // Not done at each refresh, since SuitCommandes also refills the editor and would disturb an
  // entry in progress.
  if (etat != etatMontre) {
    etatMontre = etat;
    SuitCommandes();
  }
}

void TFenSequence::Ajoute(SorteEtape sorte) {
  if (EnDeroulement(automatismes.Deroulement.Etat()) || editee.etapes.size() >= MaxEtapes)
    return;
  // The new step goes after the selected one, or at the end without a selection: with row 1
  // selected, it becomes row 2.
  const int i = Liste->currentRow() < 0 ? int(editee.etapes.size()) : Liste->currentRow() + 1;
  EtapeSequence e;
  e.sorte = sorte;
  if (sorte == SorteEtape::Attente || sorte == SorteEtape::Pause)
    e.dureeMs = DureeParDefaut(sorte);
  if (sorte == SorteEtape::Repete)
    e.fois = 2;
  editee.etapes.insert(i, e);
  // un bloc vient entier : la liste reste valable
  if (sorte == SorteEtape::Repete && editee.etapes.size() < MaxEtapes)
    editee.etapes.insert(i + 1, EtapeSequence{SorteEtape::FinRepete, {}, true, 0, 1});
  {
    const QSignalBlocker b(Liste);
    Liste->setCurrentRow(-1);
  }
  Remplit();
  // Signals are live here, so the change of row shows the new step in the editor. In a list that
  // was empty, i is 0 and Remplit has already selected and shown it.
  Liste->setCurrentRow(i);
  Applique();
  if (eTexte->isEnabled() && isVisible())
    eTexte->setFocus();
}

// Removes the selected row alone: the beginning and the end of a block are separate steps. The row
// number is kept, so the following step becomes the selected one.
void TFenSequence::Supprime() {
  const int i = Liste->currentRow();
  if (EnDeroulement(automatismes.Deroulement.Etat()) || i < 0 || i >= editee.etapes.size())
    return;
  editee.etapes.removeAt(i);
  Remplit();
  Applique();
}

// sens is -1 to go up and 1 to go down; a move past either end does nothing.
void TFenSequence::Deplace(int sens) {
  const int i = Liste->currentRow();
  const int vers = i + sens;
  if (EnDeroulement(automatismes.Deroulement.Etat()) || i < 0 || vers < 0 ||
      vers >= editee.etapes.size())
    return;
  editee.etapes.move(i, vers);
  {
    // The selection moves before Remplit, which reads it to restore it; otherwise it would stay on
    // the old row and a second click would move another step. The signal is blocked because the
    // rows still show the old order.
    const QSignalBlocker b(Liste);
    Liste->setCurrentRow(vers);
  }
  Remplit();
  Applique();
}

bool TFenSequence::Importe(const QString &chemin) {
  Sequence lue;
  QString erreur;
  // Tout ou rien, et jamais sous une séquence qui tourne.
  if (EnDeroulement(automatismes.Deroulement.Etat()))
    erreur = QStringLiteral("une séquence est en cours");
  else if (LitFichierSequence(chemin, lue, erreur) &&
           automatismes.Deroulement.Charge(lue, &erreur)) {
    // Recharge comes before the signal, so whoever receives Change finds the dialog already on the
    // imported sequence, with any invalid draft gone.
    Recharge();
    emit Change();
    return true;
  }
  ErreurApplication(QStringLiteral("La séquence de « %1 » n'est pas importée : ").arg(chemin) +
                    erreur);
  return false;
}

bool TFenSequence::Exporte(const QString &chemin) {
  // Starts from the displayed error: when invalide cuts the test short, nothing is written and the
  // box still gives the reason.
  QString erreur = lErreur->text();
  if (invalide || !EcritFichierSequence(chemin, editee, erreur)) {
    ErreurApplication(QStringLiteral("La séquence n'est pas exportée : ") + erreur);
    return false;
  }
  return true;
}

void TFenSequence::Demarre() {
  if (automatismes.Deroulement.Etat() == EtatSequence::EnPause)
    automatismes.ReprendSequence(horloge());
  else if (!invalide)
    automatismes.DemarreSequence(horloge());
  Actualise();
  // Actualise adjusts the buttons only if the state differs from the last one shown. This call
  // covers a start after which the state is the same as before.
  SuitCommandes();
}

// Refreshes at once so that the label and buttons do not wait for the next period.
void TFenSequence::Pause() {
  automatismes.Deroulement.Pause(horloge());
  Actualise();
}

void TFenSequence::Arrete() {
  automatismes.ArreteSequence(horloge());
  Actualise();
}

void TFenSequence::DemandeImport() {
  // The file dialog runs its own event loop, during which the terminal window can close and delete
  // this dialog, as its closeEvent does. The pointer then becomes null and nothing more is
  // touched.
  QPointer<TFenSequence> moi(this);
  const QString chemin = QFileDialog::getOpenFileName(this, QStringLiteral("Importer une séquence"),
                                                      Fabrique::DossierDepart(), FiltreFichier);
  if (moi && !chemin.isEmpty())
    Importe(chemin);
}

void TFenSequence::DemandeExport() {
  // Same precaution as in DemandeImport; an empty path means the user cancelled.
  QPointer<TFenSequence> moi(this);
  const QString chemin = QFileDialog::getSaveFileName(this, QStringLiteral("Exporter la séquence"),
                                                      Fabrique::DossierDepart(), FiltreFichier);
  if (moi && !chemin.isEmpty())
    Exporte(Fabrique::AvecSuffixe(chemin, QStringLiteral("json")));
}
