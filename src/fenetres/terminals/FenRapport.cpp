/*
 * Shows the report of a sequence in a dialog and saves it as text or CSV. Montre copies the report
 * into the dialog, splits its text over the labels at the top, then resets a table model that
 * reads the rows straight from that copy. Cells are therefore formatted only when the view asks
 * for them. Saving works from the same copy, so the file matches what is on screen, whatever
 * happens to the caller's report later.
 */
#include "FenRapport.h"

#include "Boites.h"
#include "Composants.h"
#include "FichierSur.h"
#include "Lecteur.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QString Sorte(SorteEtape s) {
  switch (s) {
  case SorteEtape::Envoi:
    return QStringLiteral("Envoi");
  case SorteEtape::Attente:
    return QStringLiteral("Attente");
  case SorteEtape::Pause:
    return QStringLiteral("Pause");
  case SorteEtape::Repete:
    return QStringLiteral("Répétition");
  case SorteEtape::FinRepete:
    return QStringLiteral("Fin de répétition");
  }
  return {};
}

// Ce qui est venu (une attente) ou pourquoi l'envoi n'est pas parti.
QString Detail(const LigneRapport &l) {
  // A reason wins over everything else; without one, only a waiting step has something to tell.
  if (!l.raison.isEmpty())
    return l.raison;
  if (l.sorte != SorteEtape::Attente)
    return {};
  // A negative size means that nothing came, which differs from a reception of zero bytes.
  if (l.tailleRecue < 0)
    return QStringLiteral("rien reçu");
  QString t = HexaEspaces(l.recu);
  // recu may hold just the start of what came: with 64 bytes kept out of 300, the hexadecimal text
  // ends with " … (300 octets)".
  if (l.tailleRecue > l.recu.size())
    t += QStringLiteral(" … (%1 octets)").arg(l.tailleRecue);
  return t;
}

// The order must match the column numbers used in ModeleRapport::data, and the length of this list
// gives the model its column count.
const QStringList Titres{QStringLiteral("N°"),
                         QStringLiteral("Étape"),
                         QStringLiteral("Passage"),
                         QStringLiteral("Sorte"),
                         QStringLiteral("Résultat"),
                         QStringLiteral("Temps (ms)"),
                         QStringLiteral("Attendu, puis reçu ou raison")};
} // namespace

// Read-only table over the dialog's report, with one row per entry of rapport.lignes and no copy
// of its own.
class ModeleRapport : public QAbstractTableModel {
public:
  ModeleRapport(const RapportSequence &r, QObject *parent)
      : QAbstractTableModel(parent), rapport(r) {}
  // To be called after each replacement of the report: the reset makes the view ask again for the
  // row count and the cells.
  void Recharge() {
    beginResetModel();
    endResetModel();
  }
  int rowCount(const QModelIndex &p = {}) const override {
    // A valid parent would be a cell, and the cells of a flat table have no children.
    return p.isValid() ? 0 : int(rapport.lignes.size());
  }
  int columnCount(const QModelIndex &p = {}) const override {
    return p.isValid() ? 0 : int(Titres.size());
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
      return Titres.value(section);
    return {};
  }
  QVariant data(const QModelIndex &i, int role) const override {
    if (!i.isValid() || i.row() >= rapport.lignes.size())
      return {};
    const LigneRapport &l = rapport.lignes[i.row()];
    // Columns 0, 1, 2 and 5 hold numbers and line up on the right; the others keep the default
    // alignment.
    if (role == Qt::TextAlignmentRole)
      return i.column() <= 2 || i.column() == 5 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                : QVariant();
    if (role == Qt::ForegroundRole)
      return i.column() == 4 && !l.reussie ? QVariant(QColor(0xC0, 0, 0)) : QVariant();
    if (role != Qt::DisplayRole)
      return {};
    switch (i.column()) {
    case 0:
      return l.rang;
    case 1:
      return l.etape;
    case 2:
      return l.passage;
    case 3:
      return Sorte(l.sorte);
    case 4:
      return l.reussie ? QStringLiteral("réussie") : QStringLiteral("échouée");
    case 5:
      // A negative time leaves the cell empty; otherwise microseconds become milliseconds with one
      // decimal, so 12345 gives 12.3.
      return l.tempsUs < 0 ? QString() : QString::number(l.tempsUs / 1000.0, 'f', 1);
    default: {
      // The expected frame comes first, then the detail; the separator is added only when both are
      // there.
      QString attendu = l.attendu.isEmpty() ? QString() : TexteLisible(l.attendu);
      const QString detail = Detail(l);
      if (!attendu.isEmpty() && !detail.isEmpty())
        attendu += QStringLiteral(" ; ");
      return attendu + detail;
    }
    }
  }

private:
  // Bound to the member of TFenRapport, so assigning a new report to that member changes what the
  // model reads.
  const RapportSequence &rapport;
};

TFenRapport::TFenRapport(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FenRapport"));
  setWindowTitle(QStringLiteral("Rapport de la séquence"));
  lIssue = Fabrique::Valeur(this, "lIssue", QString());
  QFont gras = lIssue->font();
  gras.setBold(true);
  lIssue->setFont(gras);
  lResume = Fabrique::Valeur(this, "lResume", QString());
  lResume->setWordWrap(true);
  lEchec = Fabrique::Alerte(this, "lEchec");
  modele = new ModeleRapport(rapport, this);
  Table = new QTableView(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setModel(modele);
  Table->verticalHeader()->hide();
  // une ligne par étape, serrée : on en lit beaucoup d'un coup d'œil
  Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->horizontalHeader()->setStretchLastSection(true);
  // les largeurs se prennent sur les premières lignes, pas sur 10 000
  Table->horizontalHeader()->setResizeContentsPrecision(200);
  lOmises = Fabrique::Valeur(this, "lOmises", QString());
  btnEnregistrer =
      Fabrique::Bouton(this, "btnEnregistrer", QStringLiteral("Enregistrer le rapport..."));
  btnFermer = Fabrique::Bouton(this, "btnFermer", QStringLiteral("Fermer"));
  auto *bas = new QHBoxLayout;
  bas->addWidget(btnEnregistrer);
  bas->addStretch();
  bas->addWidget(btnFermer);
  auto *l = new QVBoxLayout(this);
  l->addWidget(lIssue);
  l->addWidget(lResume);
  l->addWidget(lEchec);
  l->addWidget(Table, 1);
  l->addWidget(lOmises);
  l->addLayout(bas);
  connect(btnEnregistrer, &QPushButton::clicked, this, &TFenRapport::DemandeEnregistrement);
  connect(btnFermer, &QPushButton::clicked, this, &QDialog::close);
  resize(700, 420);
}

void TFenRapport::Montre(const RapportSequence &r) {
  rapport = r;
  // Le texte du rapport, tel qu'il s'enregistre : l'issue, les comptes et les
  // temps, puis le premier échec (ou son absence) en dernière ligne.
  QStringList lignes = r.Texte().trimmed().split(QLatin1Char('\n'));
  lIssue->setText(lignes.value(0));
  // With four lines, the first goes to lIssue, the last to lEchec and the middle two to lResume. A
  // single line stays the outcome and leaves lEchec empty. split() returns at least one element,
  // so removeFirst() below has something to remove.
  const QString echec = lignes.size() > 1 ? lignes.takeLast() : QString();
  lignes.removeFirst();
  lResume->setText(lignes.join(QLatin1Char('\n')));
  lEchec->setText(echec);
  QPalette p = lEchec->palette();
  p.setColor(QPalette::WindowText, r.premierEchec ? QColor(0xC0, 0, 0) : QColor(0, 0x80, 0));
  lEchec->setPalette(p);

  // The reset has to come before the column sizing and the scrolling, since the view learns its
  // new rows from it.
  modele->Recharge();
  Table->resizeColumnsToContents();
  lOmises->setText(r.lignesOmises > 0
                       ? QStringLiteral("%1 étapes de plus, non détaillées").arg(r.lignesOmises)
                       : QString());
  lOmises->setVisible(r.lignesOmises > 0);
  // La première ligne échouée sous les yeux.
  for (int i = 0; i < r.lignes.size(); ++i)
    if (!r.lignes[i].reussie) {
      // Only detailed rows are searched: a failure among the omitted steps shows in the labels but
      // moves nothing here.
      Table->scrollTo(modele->index(i, 0));
      break;
    }
}

QString TFenRapport::TexteCase(int ligne, int colonne) const {
  return modele->index(ligne, colonne).data().toString();
}

bool TFenRapport::Enregistre(const QString &chemin, bool csv) {
  QString erreur;
  // Both formats are built from the stored report, not from the table, so neither column widths
  // nor selection matter.
  if (EcritFichierSur(chemin, csv ? rapport.Csv() : rapport.Texte().toUtf8(), erreur))
    return true;
  ErreurApplication(QStringLiteral("Impossible d'enregistrer le rapport dans « %1 » : %2")
                        .arg(QDir::toNativeSeparators(chemin), erreur));
  return false;
}

void TFenRapport::DemandeEnregistrement() {
  // The file dialog runs its own event loop, during which this window may be destroyed; moi then
  // becomes null and no member may be touched.
  QPointer<TFenRapport> moi(this);
  QString filtre;
  const QString chemin = QFileDialog::getSaveFileName(
      this, QStringLiteral("Enregistrer le rapport"), Fabrique::DossierDepart(),
      QStringLiteral("Texte (*.txt);;CSV, pour un tableur (*.csv)"), &filtre);
  if (!moi || chemin.isEmpty())
    return;
  // Either the chosen filter or a typed .csv ending selects CSV, so "essai.csv" under the text
  // filter is still written as CSV.
  const bool csv = filtre.startsWith(QLatin1String("CSV")) ||
                   chemin.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
  Enregistre(Fabrique::AvecSuffixe(chemin, csv ? QStringLiteral("csv") : QStringLiteral("txt")),
             csv);
}
