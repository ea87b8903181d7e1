/*
 * Edits the automatic reply rules in a table and passes them to the logic held in reponses. The
 * table is a draft: each change is read back whole by ReglesTable, checked by Applique and handed
 * over only when every rule is valid. In the other direction, Actualise runs at each timer tick
 * while the dialog is shown, copies hit counts and state, and reloads the table if the rules
 * changed elsewhere. The flag invalide keeps a refused draft from being overwritten by that
 * reload. Programmatic writes to the table block its signals, otherwise they would come back as
 * user edits.
 */
#include "FenReponses.h"

#include "Boites.h"
#include "Composants.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int PeriodeActualisation = 250; // ms : les coups se lisent sans charger le tic

// Without the editable flag, the cell offers its box to tick and never opens a text editor.
QTableWidgetItem *Coche(bool oui) {
  auto *i = new QTableWidgetItem;
  i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  i->setCheckState(oui ? Qt::Checked : Qt::Unchecked);
  return i;
}

// Storing an int under EditRole makes Qt offer a spin box for editing and lets the value be read
// back as a number.
QTableWidgetItem *Nombre(int n, bool modifiable) {
  auto *i = new QTableWidgetItem;
  i->setData(Qt::EditRole, n);
  i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (!modifiable)
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return i;
}

const QString FiltreFichier = QStringLiteral("Réponses automatiques (*.json);;Tous (*)");
} // namespace

// The logic is held by reference and not owned: it must outlive this dialog.
TFenReponses::TFenReponses(ReponsesAutomatiques &r, QWidget *parent)
    : TDialogueSuivi(parent, PeriodeActualisation), reponses(r) {
  setObjectName(QStringLiteral("FenReponses"));
  setWindowTitle(QStringLiteral("Réponses automatiques"));

  SelMarche = Fabrique::Case(this, "SelMarche", QStringLiteral("Répondre aux réceptions"));
  SelPlafond = Fabrique::Champ(this, "SelPlafond", 1, PlafondReponsesMax, r.Plafond());
  SelPlafond->setToolTip(QStringLiteral("Au-delà, les règles se mettent en pause"));
  lPause = Fabrique::Alerte(this, "lPause");
  lPause->setText(
      QStringLiteral("Réponses automatiques en pause : plafond atteint (voir la trace)"));
  btnReprendre = Fabrique::Bouton(this, "btnReprendre", QStringLiteral("Reprendre"));

  Table = new QTableWidget(0, NbColonnes, this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setHorizontalHeaderLabels({QStringLiteral("Allumée"), QStringLiteral("Motif"),
                                    QStringLiteral("Réponse"), QStringLiteral("Trailers"),
                                    QStringLiteral("Délai (ms)"), QStringLiteral("Coups")});
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  QHeaderView *h = Table->horizontalHeader();
  for (int c : {ColActive, ColTrailers, ColDelai, ColCoups})
    h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  h->setSectionResizeMode(ColMotif, QHeaderView::Stretch);
  h->setSectionResizeMode(ColReponse, QHeaderView::Stretch);

  lErreur = Fabrique::Alerte(this, "lErreur");
  auto *aide = Fabrique::Libelle(
      this, QStringLiteral("Motif et réponse dans la notation des trames ; dans le motif, #?? "
                           "vaut un octet quelconque et * une suite quelconque (#2A pour un *). "
                           "La première règle allumée qui couvre la réception répond."));
  aide->setWordWrap(true);

  btnAjouter = Fabrique::Bouton(this, "btnAjouter", QStringLiteral("Ajouter"));
  btnSupprimer = Fabrique::Bouton(this, "btnSupprimer", QStringLiteral("Supprimer"));
  btnMonter = Fabrique::Bouton(this, "btnMonter", QStringLiteral("Monter"));
  btnDescendre = Fabrique::Bouton(this, "btnDescendre", QStringLiteral("Descendre"));
  btnImporter = Fabrique::Bouton(this, "btnImporter", QStringLiteral("Importer..."));
  btnExporter = Fabrique::Bouton(this, "btnExporter", QStringLiteral("Exporter..."));
  btnFermer = Fabrique::Bouton(this, "btnFermer", QStringLiteral("Fermer"));

  auto *haut = new QHBoxLayout;
  haut->addWidget(SelMarche);
  haut->addStretch();
  haut->addWidget(Fabrique::Libelle(this, QStringLiteral("Au plus")));
  haut->addWidget(SelPlafond);
  haut->addWidget(Fabrique::Libelle(this, QStringLiteral("réponses par seconde")));
  auto *pause = new QHBoxLayout;
  pause->addWidget(lPause, 1);
  pause->addWidget(btnReprendre);
  auto *bas = new QHBoxLayout;
  for (QPushButton *b : {btnAjouter, btnSupprimer, btnMonter, btnDescendre})
    bas->addWidget(b);
  bas->addStretch();
  for (QPushButton *b : {btnImporter, btnExporter, btnFermer})
    bas->addWidget(b);
  auto *l = new QVBoxLayout(this);
  l->addLayout(haut);
  l->addLayout(pause);
  l->addWidget(Table, 1);
  l->addWidget(lErreur);
  l->addWidget(aide);
  l->addLayout(bas);

  connect(SelMarche, &QCheckBox::toggled, this, [this](bool oui) {
    reponses.MetEnMarche(oui);
    Actualise();
    emit Change();
  });
  // Change is emitted only if the logic reports that it took the new ceiling.
  connect(SelPlafond, &QSpinBox::valueChanged, this, [this](int n) {
    if (reponses.ChangePlafond(n))
      emit Change();
  });
  connect(btnReprendre, &QPushButton::clicked, this, [this] {
    reponses.Reprend();
    Actualise();
  });
  // Raised by any change to an item, colour and hit count included, not just by typing. Code that
  // writes to the table must therefore hold a QSignalBlocker, or it would re-enter Applique.
  connect(Table, &QTableWidget::itemChanged, this, [this] { Applique(); });
  connect(Table, &QTableWidget::currentCellChanged, this, [this] { SuitBoutons(); });
  connect(btnAjouter, &QPushButton::clicked, this, &TFenReponses::Ajoute);
  connect(btnSupprimer, &QPushButton::clicked, this, &TFenReponses::Supprime);
  // Suppr sur la table comme le bouton ; dans une case qu'on écrit, il reste à l'écriture.
  auto *suppr = new QShortcut(QKeySequence::Delete, Table, nullptr, nullptr, Qt::WidgetShortcut);
  connect(suppr, &QShortcut::activated, this, &TFenReponses::Supprime);
  connect(btnMonter, &QPushButton::clicked, this, [this] { Deplace(-1); });
  connect(btnDescendre, &QPushButton::clicked, this, [this] { Deplace(1); });
  connect(btnImporter, &QPushButton::clicked, this, &TFenReponses::DemandeImport);
  connect(btnExporter, &QPushButton::clicked, this, &TFenReponses::DemandeExport);
  connect(btnFermer, &QPushButton::clicked, this, &QDialog::close);

  resize(760, 400);
  // Comes last because it uses all the widgets created above.
  Recharge();
}

// Reads the whole table as a list of rules, valid or not. Each cell read here must have an item,
// which Remplit guarantees by filling every row it creates.
QList<RegleReponse> TFenReponses::ReglesTable() const {
  QList<RegleReponse> t;
  for (int i = 0; i < Table->rowCount(); ++i) {
    RegleReponse r;
    r.active = Table->item(i, ColActive)->checkState() == Qt::Checked;
    r.motif = Table->item(i, ColMotif)->text();
    r.reponse = Table->item(i, ColReponse)->text();
    r.avecTrailers = Table->item(i, ColTrailers)->checkState() == Qt::Checked;
    bool ok = false;
    r.delaiMs = Table->item(i, ColDelai)->data(Qt::EditRole).toInt(&ok);
    if (!ok)
      r.delaiMs = -1; // refusé avec le texte de la logique
    t.append(r);
  }
  return t;
}

// Rebuilds every row from the given list. Since the table's signals are blocked, the buttons are
// not updated either: callers follow with Applique or with SuitBoutons.
void TFenReponses::Remplit(const QList<RegleReponse> &regles) {
  const QSignalBlocker b(Table);
  // Les coups ne valent que pour les règles de la fenêtre.
  const bool siennes = regles == reponses.Regles();
  // Rows added by this call have no items until the loop fills them; an itemChanged let through in
  // between would make ReglesTable read a null item.
  Table->setRowCount(int(regles.size()));
  for (int i = 0; i < regles.size(); ++i) {
    const RegleReponse &r = regles[i];
    Table->setItem(i, ColActive, Coche(r.active));
    Table->setItem(i, ColMotif, new QTableWidgetItem(r.motif));
    Table->setItem(i, ColReponse, new QTableWidgetItem(r.reponse));
    Table->setItem(i, ColTrailers, Coche(r.avecTrailers));
    Table->setItem(i, ColDelai, Nombre(r.delaiMs, true));
    // The count column is read-only, and value(i) gives 0 if the list of counts is shorter than
    // the rules.
    Table->setItem(i, ColCoups, Nombre(siennes ? reponses.Coups().value(i) : 0, false));
  }
}

// Drops the draft and shows the rules of the logic. invalide must be cleared before Actualise,
// which skips the hit counts while it is set.
void TFenReponses::Recharge() {
  Remplit(reponses.Regles());
  invalide = false;
  lErreur->clear();
  lErreur->hide();
  Actualise();
  SuitBoutons();
}

// Checks the draft and, if it is valid, gives it to the logic by the gentlest means. A refused
// draft stays in the table with its faulty rows in red, while the logic goes on with its last
// accepted rules.
void TFenReponses::Applique() {
  const QList<RegleReponse> t = ReglesTable();
  QString premiere;
  {
    // Changing the foreground raises itemChanged, which would call this method again from inside
    // its own loop.
    const QSignalBlocker b(Table);
    for (int i = 0; i < t.size(); ++i) {
      QString pourquoi;
      const bool ok = RegleValide(t[i], &pourquoi);
      // All the rows are coloured, but only the first refusal is worded, with a rank counted from
      // 1 for the reader.
      if (!ok && premiere.isEmpty())
        premiere = QStringLiteral("Règle %1, %2").arg(i + 1).arg(pourquoi);
      for (int c = ColMotif; c <= ColDelai; ++c)
        Table->item(i, c)->setData(Qt::ForegroundRole,
                                   ok ? QVariant() : QVariant(QColor(0xC0, 0, 0)));
    }
  }
  invalide = !premiere.isEmpty();
  lErreur->setText(premiere);
  lErreur->setVisible(invalide);
  SuitBoutons();
  if (invalide)
    return;
  // Allumer ou éteindre garde les coups ; le reste remplace les règles.
  const QList<RegleReponse> avant = reponses.Regles();
  // Each old rule takes the new on/off state and is then compared with the draft; equality means
  // that nothing else differs. Turning rule 2 off among three keeps this true, whereas editing its
  // delay or adding a rule makes it false and leads to Remplace.
  bool allumages = t.size() == avant.size();
  for (int i = 0; allumages && i < t.size(); ++i) {
    RegleReponse a = avant[i];
    a.active = t[i].active;
    allumages = a == t[i];
  }
  if (allumages) {
    // avant is a copy, so it still holds the former states while Allume changes the logic.
    for (int i = 0; i < t.size(); ++i)
      if (avant[i].active != t[i].active)
        reponses.Allume(i, t[i].active);
  } else {
    QString erreur;
    // A refusal by the logic itself is treated like an invalid rule: the draft stays and Change is
    // not emitted.
    if (!reponses.Remplace(t, &erreur)) {
      invalide = true;
      lErreur->setText(erreur);
      lErreur->show();
      return;
    }
  }
  // Refreshes the hit counts before listeners are told, after a possible replacement of the rules.
  Actualise();
  emit Change();
}

// Brings the dialog into line with the logic without disturbing what the user is doing. Called on
// showing, at each tick and after local changes, so it writes only the values that differ.
void TFenReponses::Actualise() {
  // A draft under correction is left alone, or the next tick would erase it. Recharge calls back
  // here, and the recursion stops because the table then equals the rules: any field that
  // RegleReponse compares must survive the trip through the table, or the two methods would call
  // each other without end.
  if (!invalide && ReglesTable() != reponses.Regles()) {
    Recharge(); // changées ailleurs : une session rouverte, un import
    return;
  }
  if (!invalide) {
    // Without the blocker, each new hit would pass for an edit, run Applique and emit Change.
    const QSignalBlocker b(Table);
    const QList<int> &coups = reponses.Coups();
    for (int i = 0; i < Table->rowCount() && i < coups.size(); ++i) {
      QTableWidgetItem *c = Table->item(i, ColCoups);
      if (c->data(Qt::EditRole).toInt() != coups[i])
        c->setData(Qt::EditRole, coups[i]);
    }
  }
  if (SelMarche->isChecked() != reponses.EnMarche()) {
    // The state comes from the logic, so toggled must not send it back nor emit Change.
    const QSignalBlocker b(SelMarche);
    SelMarche->setChecked(reponses.EnMarche());
  }
  // While the field has the focus, its value may be half typed and is not replaced.
  if (!SelPlafond->hasFocus() && SelPlafond->value() != reponses.Plafond()) {
    const QSignalBlocker b(SelPlafond);
    SelPlafond->setValue(reponses.Plafond());
  }
  // A pause matters only while replies are running; when they are off, the warning and its button
  // stay hidden.
  const bool pause = reponses.EnMarche() && reponses.EnPause();
  lPause->setVisible(pause);
  btnReprendre->setVisible(pause);
}

// currentRow() is -1 when no cell is current. With three rows and the last one current, i is 2:
// Monter is enabled and Descendre is not.
void TFenReponses::SuitBoutons() {
  const int i = Table->currentRow();
  const int n = Table->rowCount();
  btnAjouter->setEnabled(n < MaxRegles);
  btnSupprimer->setEnabled(i >= 0);
  btnMonter->setEnabled(i > 0);
  btnDescendre->setEnabled(i >= 0 && i + 1 < n);
}

void TFenReponses::Ajoute() {
  QList<RegleReponse> t = ReglesTable();
  if (t.size() >= MaxRegles)
    return;
  // The new rule goes just after the current one, or at the end when there is none: with three
  // rows, current row 0 gives index 1 and no current row gives 3.
  const int i = Table->currentRow() < 0 ? int(t.size()) : Table->currentRow() + 1;
  t.insert(i, RegleReponse{});
  Remplit(t);
  // Remplit does not move the current cell to the new rule, so it is set here, ahead of Applique,
  // which updates the buttons from it.
  Table->setCurrentCell(i, ColMotif);
  Applique();
  // La règle neuve n'a pas de motif : on l'écrit tout de suite.
  if (Table->isVisible())
    Table->editItem(Table->item(i, ColMotif));
}

void TFenReponses::Supprime() {
  const int i = Table->currentRow();
  // Works on the draft, so a faulty rule can be removed and the others are then applied.
  QList<RegleReponse> t = ReglesTable();
  if (i < 0 || i >= t.size())
    return;
  t.removeAt(i);
  Remplit(t);
  // The selection stays at the same index, or on the new last row: deleting index 2 of three rows
  // gives min(2, 1), hence 1.
  if (!t.isEmpty())
    Table->setCurrentCell(std::min(i, int(t.size()) - 1), ColMotif);
  Applique();
}

// sens is -1 to go up and 1 to go down. A move past either end is ignored. Order matters, as the
// first matching rule is the one that replies.
void TFenReponses::Deplace(int sens) {
  const int i = Table->currentRow();
  const int vers = i + sens;
  QList<RegleReponse> t = ReglesTable();
  if (i < 0 || vers < 0 || vers >= t.size())
    return;
  t.move(i, vers);
  // Saved so that the cursor follows the moved rule in the same column; with no current column, 0
  // is used.
  const int colonne = std::max(0, Table->currentColumn());
  Remplit(t);
  Table->setCurrentCell(vers, colonne);
  Applique();
}

// Replaces the rules with those of a file. If reading fails, Remplace is not called and erreur
// keeps the reading error. On success, Recharge also discards any refused draft still in the
// table.
bool TFenReponses::Importe(const QString &chemin) {
  QList<RegleReponse> lues;
  QString erreur;
  // Tout ou rien : une règle refusée n'en laisse entrer aucune.
  if (!LitFichierRegles(chemin, lues, erreur) || !reponses.Remplace(lues, &erreur)) {
    ErreurApplication(
        QStringLiteral("Les réponses automatiques de « %1 » ne sont pas importées : ").arg(chemin) +
        erreur);
    return false;
  }
  Recharge();
  emit Change();
  return true;
}

bool TFenReponses::Exporte(const QString &chemin) {
  // Starts with the message of the refused draft, which is the reason shown when invalide stops
  // the export before any writing.
  QString erreur = lErreur->text();
  // The rules written are those of the logic; they match the table only when the draft has been
  // accepted, hence the refusal while it is invalid.
  if (invalide || !EcritFichierRegles(chemin, reponses.Regles(), erreur)) {
    ErreurApplication(QStringLiteral("Les réponses automatiques ne sont pas exportées : ") +
                      erreur);
    return false;
  }
  return true;
}

void TFenReponses::DemandeImport() {
  // The dialog may be destroyed while the file chooser runs its event loop; moi is then null and
  // Importe must not be called.
  QPointer<TFenReponses> moi(this);
  const QString chemin =
      QFileDialog::getOpenFileName(this, QStringLiteral("Importer des réponses automatiques"),
                                   Fabrique::DossierDepart(), FiltreFichier);
  if (moi && !chemin.isEmpty())
    Importe(chemin);
}

void TFenReponses::DemandeExport() {
  // Same precaution as for the import, before Exporte reads the members.
  QPointer<TFenReponses> moi(this);
  const QString chemin =
      QFileDialog::getSaveFileName(this, QStringLiteral("Exporter les réponses automatiques"),
                                   Fabrique::DossierDepart(), FiltreFichier);
  if (moi && !chemin.isEmpty())
    Exporte(Fabrique::AvecSuffixe(chemin, QStringLiteral("json")));
}
